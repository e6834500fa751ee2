// reef-fast-png FILE...: writes each PNG again, in place, so that it decodes
// quickly: rows without a filter, deflate at its fastest level. The
// sprites are drawn from vector art and mostly flat, so they stay small
// (Login's background 189 KB instead of 133 KB), while the adaptive filters
// were most of a full-screen picture's decoding time at start-up (8.6 ms
// against 3.4 ms for Login's). The pixels stay exactly the same: each new
// file is read back and compared before it replaces the old one. A
// picture of pixel_file_min_pixels or more also gets its pixels stored
// beside it as they sit in a texture (engine/render/pixel_file.hpp), made
// from the new file, so it is read with a copy at a scene's start.
#include "engine/render/pixel_file.hpp"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Pixels {
    png_uint_32 width = 0, height = 0;
    png_uint_32 format = 0;
    std::vector<unsigned char> bytes;
};

bool read(char const* path, Pixels& out, std::string& error)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
        error = image.message;
        return false;
    }
    // Eight bits a channel, alpha kept when the file has it.
    image.format = (image.format & PNG_FORMAT_FLAG_ALPHA) ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    out.width = image.width;
    out.height = image.height;
    out.format = image.format;
    out.bytes.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.bytes.data(), 0, nullptr)) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

bool write(std::string const& path, Pixels const& p, std::string& error)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = std::string("cannot create it: ") + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        error = "libpng could not write it";
        return false;
    }
    png_init_io(png, f);
    bool const alpha = p.format & PNG_FORMAT_FLAG_ALPHA;
    png_set_IHDR(png, info, p.width, p.height, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    std::size_t const stride = static_cast<std::size_t>(p.width) * (alpha ? 4 : 3);
    for (png_uint_32 y = 0; y < p.height; ++y)
        png_write_row(png, p.bytes.data() + y * stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0) {
        error = std::string("cannot write it: ") + std::strerror(errno);
        return false;
    }
    return true;
}

void put32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(v >> (8 * i) & 0xff));
}

// The pixel file of the PNG at path (whose pixels are p), or none for a
// small picture; false with error set when it cannot be written.
bool write_pixel_file(std::string const& path, Pixels const& p, std::string& error)
{
    std::string const pix = reef::pixel_file_of(path).string();
    if (static_cast<long long>(p.width) * p.height < reef::pixel_file_min_pixels) {
        std::remove(pix.c_str()); // one left from larger art would not match anyway
        return true;
    }
    FILE* png = std::fopen(path.c_str(), "rb");
    std::string tail(reef::pixel_file_png_tail, '\0');
    long size = -1;
    if (png && std::fseek(png, 0, SEEK_END) == 0)
        size = std::ftell(png);
    bool const tail_read = png && size >= static_cast<long>(tail.size()) &&
                           std::fseek(png, size - static_cast<long>(tail.size()), SEEK_SET) == 0 &&
                           std::fread(tail.data(), 1, tail.size(), png) == tail.size();
    if (png)
        std::fclose(png);
    if (!tail_read) {
        error = "cannot read its end again";
        return false;
    }
    bool const alpha = p.format & PNG_FORMAT_FLAG_ALPHA;
    bool opaque = true;
    std::string out(reef::pixel_file_magic.begin(), reef::pixel_file_magic.end());
    out.push_back(static_cast<char>(reef::pixel_file_version));
    std::size_t const flags_at = out.size();
    out.append(3, '\0');
    put32(out, static_cast<std::uint32_t>(size));
    put32(out, static_cast<std::uint32_t>(static_cast<unsigned long long>(size) >> 32));
    out += tail;
    put32(out, p.width);
    put32(out, p.height);
    std::size_t const n = static_cast<std::size_t>(p.width) * p.height;
    out.reserve(out.size() + n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char const* c = p.bytes.data() + i * (alpha ? 4 : 3);
        std::uint32_t const a = alpha ? c[3] : 255;
        opaque = opaque && a == 255;
        put32(out, a << 24 | std::uint32_t{c[0]} << 16 | std::uint32_t{c[1]} << 8 | c[2]);
    }
    out[flags_at] = static_cast<char>(opaque ? reef::pixel_file_opaque : 0);
    std::string const tmp = pix + ".fast";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    bool ok = f && std::fwrite(out.data(), 1, out.size(), f) == out.size();
    if (f && std::fclose(f) != 0)
        ok = false;
    if (!ok || std::rename(tmp.c_str(), pix.c_str()) != 0) {
        error = std::string("cannot write ") + pix + ": " + std::strerror(errno);
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: reef-fast-png FILE...\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        std::string const path = argv[i];
        std::string const tmp = path + ".fast";
        Pixels before, after;
        std::string error;
        if (!read(path.c_str(), before, error)) {
            std::fprintf(stderr, "reef-fast-png: %s: cannot read it: %s\n", path.c_str(), error.c_str());
            return 1;
        }
        if (!write(tmp, before, error) || !read(tmp.c_str(), after, error)) {
            std::fprintf(stderr, "reef-fast-png: %s: %s\n", tmp.c_str(), error.c_str());
            std::remove(tmp.c_str());
            return 1;
        }
        if (after.width != before.width || after.height != before.height || after.format != before.format ||
            after.bytes != before.bytes) {
            std::fprintf(stderr, "reef-fast-png: %s: the new file's pixels differ; kept the old one\n", path.c_str());
            std::remove(tmp.c_str());
            return 1;
        }
        if (std::rename(tmp.c_str(), path.c_str()) != 0) {
            std::fprintf(stderr, "reef-fast-png: %s: cannot replace it: %s\n", path.c_str(), std::strerror(errno));
            std::remove(tmp.c_str());
            return 1;
        }
        if (!write_pixel_file(path, after, error)) {
            std::fprintf(stderr, "reef-fast-png: %s: %s\n", path.c_str(), error.c_str());
            return 1;
        }
    }
    return 0;
}
