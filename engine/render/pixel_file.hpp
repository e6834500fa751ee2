#pragma once
// A large sprite's pixels stored as they sit in a texture, beside its PNG
// (<name>.pix next to <name>.png; tools/sprites writes them): reading one is
// a copy, where decoding a full-screen PNG took about 3 ms of a start. The
// file names the PNG it was made from (its size and its last bytes, which
// hold the compressed stream's checksum of every pixel), so a PNG changed
// since is decoded instead. Any thread; no shared state.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace reef {

// Header, little-endian: magic, version, flags, the PNG's size and last
// bytes, width, height; then height rows of width 0xAARRGGBB words
// (straight alpha), no padding.
inline constexpr std::array<char, 4> pixel_file_magic{'R', 'F', 'P', 'X'};
inline constexpr std::uint8_t pixel_file_version = 1;
inline constexpr std::uint8_t pixel_file_opaque = 1; // flag: every alpha is 255
inline constexpr std::size_t pixel_file_png_tail = 20;
inline constexpr std::size_t pixel_file_header_size = 4 + 1 + 1 + 2 + 8 + pixel_file_png_tail + 4 + 4;
// Smaller pictures decode fast enough from their PNG.
inline constexpr long long pixel_file_min_pixels = 512 * 512;

inline std::filesystem::path pixel_file_of(std::filesystem::path png) { return png.replace_extension(".pix"); }

struct PixelFile {
    std::filesystem::path path;
    int width = 0;
    int height = 0;
    bool opaque = false;
};

// The pixel file of this PNG when there is one made from it as it is now.
std::optional<PixelFile> find_pixel_file(std::filesystem::path const& png);
// Its pixels into rows pitch bytes apart; false with error naming the file.
bool read_pixel_file(PixelFile const& file, std::uint32_t* rows, int pitch, std::string& error);

} // namespace reef
