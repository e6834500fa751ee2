#pragma once
// PNG bytes to straight-alpha 0xAARRGGBB pixels through libpng. Any thread.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace reef {

// Larger pictures are refused before their pixels are allocated.
inline constexpr int max_texture_side = 8192;

struct DecodedPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

bool try_decode_png(std::span<std::uint8_t const> bytes, DecodedPicture& out, std::string& error);
// Only the header: the size, refused as above; no pixels are decoded.
bool try_read_png_size(std::span<std::uint8_t const> bytes, int& width, int& height, std::string& error);

} // namespace reef
