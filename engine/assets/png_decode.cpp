/*
 * Reads PNG pictures from memory through libpng's simplified API, either the size alone or all the
 * pixels. Both functions start a read, refuse a side outside 1 to max_texture_side, and set their
 * results only on success; a failure changes nothing but error.
 */
#include "engine/assets/png_decode.hpp"

#include <png.h>

#include <bit>

namespace reef {

bool try_read_png_size(std::span<std::uint8_t const> bytes, int& width, int& height, std::string& error)
{
    png_image image{};
    // libpng refuses an image struct whose version is not set.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        error = std::string("not a PNG picture: ") + image.message;
        return false;
    }
    // Releases what libpng allocated for the read; width and height are plain fields and stay
    // readable.
    png_image_free(&image);
    if (image.width < 1 || image.height < 1 || image.width > max_texture_side || image.height > max_texture_side) {
        error = "a picture of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                " pixels (at most " + std::to_string(max_texture_side) + " a side)";
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}

bool try_decode_png(std::span<std::uint8_t const> bytes, DecodedPicture& out, std::string& error)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        error = std::string("not a PNG picture: ") + image.message;
        return false;
    }
    // Must come before the pixel buffer is made: it caps that buffer at 8192 x 8192 x 4 bytes,
    // which is 256 MiB.
    if (image.width < 1 || image.height < 1 || image.width > max_texture_side || image.height > max_texture_side) {
        png_image_free(&image);
        error = "a picture of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                " pixels (at most " + std::to_string(max_texture_side) + " a side)";
        return false;
    }
    // In memory, B G R A bytes are the little-endian word 0xAARRGGBB.
    image.format = std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(image.width) * image.height);
    // A row stride of 0 means rows without padding, which matches a buffer of exactly width x
    // height words.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        error = std::string("broken PNG picture: ") + image.message;
        png_image_free(&image);
        return false;
    }
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels = std::move(pixels);
    return true;
}

} // namespace reef
