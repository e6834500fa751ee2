#pragma once
// PNG files: decoding a sprite into straight-alpha pixels with libpng,
// encoding an RGB image through Cairo's writer. Any thread; no
// shared state. Failures come back as false with a reason naming the file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace reef {

// 0xAARRGGBB per pixel, not premultiplied, rows without padding.
struct PixelImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// Three bytes per pixel (R, G, B), rows without padding, top row first.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// A decoded PNG in the decoder's own buffer, straight alpha, rows pitch bytes
// apart: a large picture is not copied on its way to a texture.
class DecodedPng {
public:
    int width() const { return m_width; }
    int height() const { return m_height; }
    int pitch() const { return m_width * 4; }
    std::uint32_t const* pixels() const { return m_pixels.get(); }

private:
    friend bool try_decode_png(std::filesystem::path const&, DecodedPng&, std::string&);
    std::unique_ptr<std::uint32_t[]> m_pixels; // not zeroed first: the decoder writes every pixel
    int m_width = 0, m_height = 0;
};

bool try_decode_png(std::filesystem::path const& path, DecodedPng& out, std::string& error);

// Decodes the file straight into memory the caller hands out once the size
// is known (a locked texture, say): target(width, height, pitch) returns the
// first row, pitch in bytes, or null with error set to refuse.
using PngTarget = std::function<std::uint32_t*(int width, int height, int& pitch, std::string& error)>;
// opaque (when given) tells whether the file has no alpha channel at all.
bool try_decode_png_into(std::filesystem::path const& path, PngTarget const& target, std::string& error,
                         bool* opaque = nullptr);
// The picture's size from its header alone; false for a file that does not
// begin as a PNG of at most the decoder's side.
bool try_read_png_size(std::filesystem::path const& path, int& width, int& height);
bool try_load_png(std::filesystem::path const& path, PixelImage& out, std::string& error);
bool try_encode_png(RgbImage const& image, std::vector<std::uint8_t>& out, std::string& error);
// Written to a temporary file beside it and renamed over the old one.
bool try_write_png(RgbImage const& image, std::filesystem::path const& path, std::string& error);

} // namespace reef
