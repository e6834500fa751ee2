/*
 * Turns PNG files into straight-alpha 0xAARRGGBB pixels and RGB images into PNG files. Decoding
 * tries a direct row reader first and falls back to libpng's simplified reader for other kinds of
 * file; both ask the caller's target for memory once the size is known and bounded. try_load_png
 * builds on try_decode_png, which builds on try_decode_png_into. Writing encodes the whole image
 * in memory before it touches the disk, then replaces the destination by a rename.
 */
#include "engine/render/png_file.hpp"

#include <cairo.h>
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <algorithm>
#include <memory>
#include <system_error>

namespace reef {
namespace {

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// The bound pictures out of bundles have too (max_texture_side): a header
// cannot ask for gigabytes before a pixel is read.
constexpr unsigned max_png_side = 8192;

// The error handler hands libpng's message back through the jump buffer.
struct PlainRead {
    std::jmp_buf jump;
    char message[128] = "";
};

// libpng requires that an error handler does not return, hence the jump back to the setjmp in
// try_decode_plain_png. The message is copied first, cut to 127 characters if longer.
[[noreturn]] void plain_read_error(png_structp png, png_const_charp message)
{
    auto* read = static_cast<PlainRead*>(png_get_error_ptr(png));
    std::snprintf(read->message, sizeof read->message, "%s", message);
    std::longjmp(read->jump, 1);
}

// Replaces libpng's default handler, which would print warnings to stderr.
void plain_read_warning(png_structp, png_const_charp) {}

// Only other_kind sends the caller on to the simplified reader; failed is final and has its error
// text set.
enum class Plain { decoded, failed, other_kind };

// The build stores every sprite as 8-bit RGB or RGBA without colour chunks
// (tools/sprites); such a file's rows are the pixels as they are, so they are
// read straight. Its deflate stream's Adler-32 is not computed again: it
// took more of the decode than inflating the rows, and the IDAT chunks' CRCs
// still catch a damaged file. Any other kind of file is left to libpng's
// simplified reader, whose colour handling it needs.
Plain try_decode_plain_png(std::FILE* file, std::filesystem::path const& path, PngTarget const& target,
                           std::string& error, bool* opaque)
{
    PlainRead read;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, plain_read_error, plain_read_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        // Failing to set up the reader says nothing about the file, so the simplified reader still
        // gets its turn.
        png_destroy_read_struct(&png, nullptr, nullptr);
        return Plain::other_kind;
    }
    // Errors raised by the libpng calls below land here. png and info are set before the setjmp
    // and keep their values across the jump. A local with a destructor must not be alive at a
    // libpng call below, since longjmp would skip its cleanup.
    if (setjmp(read.jump)) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = "cannot decode PNG " + path.string() + ": " + read.message;
        return Plain::failed;
    }
    png_init_io(png, file);
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    png_read_info(png, info);
    png_uint_32 const width = png_get_image_width(png, info);
    png_uint_32 const height = png_get_image_height(png, info);
    int const type = png_get_color_type(png, info);
    constexpr png_uint_32 colour_chunks =
        PNG_INFO_gAMA | PNG_INFO_sRGB | PNG_INFO_iCCP | PNG_INFO_cHRM | PNG_INFO_sBIT | PNG_INFO_tRNS;
    // An oversized file also leaves as other_kind, and the simplified path then refuses it with
    // the size in its message: 9000 x 100 ends up there as "at most 8192 a side".
    if (png_get_bit_depth(png, info) != 8 || (type != PNG_COLOR_TYPE_RGB && type != PNG_COLOR_TYPE_RGB_ALPHA) ||
        png_get_interlace_type(png, info) != PNG_INTERLACE_NONE || png_get_valid(png, info, colour_chunks) != 0 ||
        width < 1 || height < 1 || width > max_png_side || height > max_png_side) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Plain::other_kind;
    }
    // In memory, B G R A bytes are the little-endian word 0xAARRGGBB.
    if constexpr (std::endian::native == std::endian::little)
        png_set_bgr(png);
    else
        png_set_swap_alpha(png);
    // RGB has no alpha byte, so a solid one is added on the side where the word's top byte lies.
    // On little-endian, R 0x12, G 0x34, B 0x56 is stored as 56 34 12 ff and reads as 0xff123456.
    if (type == PNG_COLOR_TYPE_RGB)
        png_set_filler(png, 0xff, std::endian::native == std::endian::little ? PNG_FILLER_AFTER : PNG_FILLER_BEFORE);
    png_read_update_info(png, info);
    int pitch = 0;
    // The bounds above make the casts to int fit. A null return is the target's refusal with its
    // own error text, and returning failed keeps it from being asked a second time.
    std::uint32_t* pixels = target(static_cast<int>(width), static_cast<int>(height), pitch, error);
    if (!pixels) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Plain::failed;
    }
    // Rows are stepped in bytes because the pitch may exceed width * 4. An error partway jumps out
    // and leaves the target's memory partly written.
    for (png_uint_32 y = 0; y < height; ++y)
        png_read_row(png, reinterpret_cast<png_bytep>(pixels) + static_cast<std::ptrdiff_t>(y) * pitch, nullptr);
    // Reads on through the end chunk, so a file cut off after its last row still fails.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    // Transparency chunks were turned away above, so RGB here means no alpha at all. The flag is
    // written only on success.
    if (opaque)
        *opaque = type == PNG_COLOR_TYPE_RGB;
    return Plain::decoded;
}

// unique_ptr does not call its deleter for null, so a failed fopen needs no check here.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

// libpng's own straight-alpha output: Cairo's reader premultiplies, which
// costs a pass to undo and loses the colour of faint pixels.
bool try_decode_png_into(std::filesystem::path const& path, PngTarget const& target, std::string& error,
                         bool* opaque)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = "no sprite file " + path.string();
        return false;
    }
    // The file is closed again before the simplified reader opens the path itself. If fopen fails,
    // control falls through and that reader reports why.
    if (std::unique_ptr<std::FILE, FileCloser> file{std::fopen(path.c_str(), "rb")}) {
        if (auto const plain = try_decode_plain_png(file.get(), path, target, error, opaque);
            plain != Plain::other_kind)
            return plain == Plain::decoded;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = "cannot decode PNG " + path.string() + ": " + image.message;
        return false;
    }
    bool const had_alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0; // the file's, before ours is set
    if (image.width < 1 || image.height < 1 || image.width > max_png_side || image.height > max_png_side) {
        png_image_free(&image);
        error = "cannot decode PNG " + path.string() + ": " + std::to_string(image.width) + " x " +
                std::to_string(image.height) + " pixels (at most " + std::to_string(max_png_side) + " a side)";
        return false;
    }
    // In memory, B G R A bytes are the little-endian word 0xAARRGGBB.
    image.format = std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    int pitch = 0;
    std::uint32_t* pixels = target(static_cast<int>(image.width), static_cast<int>(image.height), pitch, error);
    if (!pixels) {
        png_image_free(&image);
        return false;
    }
    // One byte a component, so the row stride in components is the pitch.
    if (!png_image_finish_read(&image, nullptr, pixels, pitch, nullptr)) {
        error = "cannot decode PNG " + path.string() + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    if (opaque)
        *opaque = !had_alpha;
    return true;
}

// Reads just 24 bytes: the signature at 0, length at 8, type at 12, width at 16 and height at 20.
// No checksum is verified, so success does not mean the file decodes. width and height stay as
// they were on false.
bool try_read_png_size(std::filesystem::path const& path, int& width, int& height)
{
    // The signature, then the IHDR chunk's length, type, width and height.
    unsigned char head[24];
    std::unique_ptr<std::FILE, FileCloser> file{std::fopen(path.c_str(), "rb")};
    if (!file || std::fread(head, 1, sizeof head, file.get()) != sizeof head || png_sig_cmp(head, 0, 8) != 0 ||
        std::memcmp(head + 12, "IHDR", 4) != 0)
        return false;
    // PNG stores integers most significant byte first: 00 00 04 00 is 1024.
    auto const be32 = [](unsigned char const* b) {
        return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
    };
    std::uint32_t const w = be32(head + 16), h = be32(head + 20);
    if (w < 1 || h < 1 || w > max_png_side || h > max_png_side)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// Supplies a target that allocates the buffer at the decoded size. The result moves into out only
// after success, so a failed decode leaves out as it was.
bool try_decode_png(std::filesystem::path const& path, DecodedPng& out, std::string& error)
{
    std::unique_ptr<std::uint32_t[]> buffer;
    int width = 0, height = 0;
    bool const ok = try_decode_png_into(
        path,
        [&](int w, int h, int& pitch, std::string&) {
            buffer.reset(new std::uint32_t[static_cast<std::size_t>(w) * h]);
            width = w;
            height = h;
            // Has to agree with DecodedPng::pitch(), which recomputes this value from the width
            // instead of storing it.
            pitch = w * 4;
            return buffer.get();
        },
        error);
    if (!ok)
        return false;
    out.m_pixels = std::move(buffer);
    out.m_width = width;
    out.m_height = height;
    return true;
}

// Copies the decoded rows into a vector, so both buffers exist at once for a moment;
// try_decode_png avoids that second copy.
bool try_load_png(std::filesystem::path const& path, PixelImage& out, std::string& error)
{
    DecodedPng png;
    if (!try_decode_png(path, png, error))
        return false;
    out.width = png.width();
    out.height = png.height();
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y) {
        auto const* row = reinterpret_cast<std::uint32_t const*>(reinterpret_cast<unsigned char const*>(png.pixels()) +
                                                                 static_cast<std::ptrdiff_t>(y) * png.pitch());
        std::copy(row, row + out.width, out.pixels.begin() + static_cast<std::ptrdiff_t>(y) * out.width);
    }
    return true;
}

bool try_encode_png(RgbImage const& image, std::vector<std::uint8_t>& out, std::string& error)
{
    // The loop below trusts this length when it walks rgb: a 2 x 2 image must hold exactly 12
    // bytes.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != static_cast<std::size_t>(image.width) * image.height * 3) {
        error = "cannot encode PNG: the image is empty or its size does not match its pixels";
        return false;
    }
    Surface s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height));
    // Cairo reports a failed creation through the surface's status, not by returning null.
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) {
        error = std::string("cannot encode PNG: ") + cairo_status_to_string(cairo_surface_status(s.get()));
        return false;
    }
    // Cairo wants a flush before its pixels are touched directly and a mark_dirty afterwards, so
    // the writes between the two are seen.
    cairo_surface_flush(s.get());
    unsigned char* data = cairo_image_surface_get_data(s.get());
    int const stride = cairo_image_surface_get_stride(s.get());
    for (int y = 0; y < image.height; ++y) {
        // Cairo chooses the stride, which can be wider than the row, while the source rows are
        // packed at width * 3 bytes.
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        std::uint8_t const* src = image.rgb.data() + static_cast<std::size_t>(y) * image.width * 3;
        for (int x = 0; x < image.width; ++x, src += 3)
            row[x] = 0xff000000u | std::uint32_t(src[0]) << 16 | std::uint32_t(src[1]) << 8 | src[2];
    }
    cairo_surface_mark_dirty(s.get());
    // Cleared because the writer appends. An earlier failure leaves out alone, but one during the
    // stream may leave partial bytes in it.
    out.clear();
    // Captures nothing so that it converts to the plain function pointer Cairo takes; the vector
    // travels through closure instead.
    auto write = [](void* closure, unsigned char const* bytes, unsigned int length) {
        auto* v = static_cast<std::vector<std::uint8_t>*>(closure);
        v->insert(v->end(), bytes, bytes + length);
        return CAIRO_STATUS_SUCCESS;
    };
    if (auto st = cairo_surface_write_to_png_stream(s.get(), write, &out); st != CAIRO_STATUS_SUCCESS) {
        error = std::string("cannot encode PNG: ") + cairo_status_to_string(st);
        return false;
    }
    return true;
}

bool try_write_png(RgbImage const& image, std::filesystem::path const& path, std::string& error)
{
    std::vector<std::uint8_t> bytes;
    if (!try_encode_png(image, bytes, error))
        return false;
    // Each failure keeps its own errno text, and no temporary file outlives it.
    auto fail = [&](std::string const& why) {
        error = "cannot write " + path.string() + ": " + why;
        return false;
    };
    // Asked first, so a directory gets a clear reason before a temporary file is created.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return fail("it is a directory");
    std::filesystem::path tmp = path;
    // Appended, not swapped for the extension: a.png becomes a.png.tmp. Staying in the same
    // directory lets the rename replace the old file in one step.
    tmp += ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail(std::strerror(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take less than it was given: if 65536 of 100000 bytes go out, the next turn
        // offers the remaining 34464.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The text is taken before close and unlink, which may change errno.
            std::string const why = n < 0 ? std::strerror(errno) : "nothing written";
            ::close(fd);
            ::unlink(tmp.c_str());
            return fail(why);
        }
        done += static_cast<std::size_t>(n);
    }
    // close can still report a write error that was held back, so the rename waits for it. The
    // descriptor is not closed again on failure.
    if (::close(fd) != 0) {
        std::string const why = std::strerror(errno);
        ::unlink(tmp.c_str());
        return fail(why);
    }
    // Until this succeeds the old file at path is untouched.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        std::string const why = std::strerror(errno);
        ::unlink(tmp.c_str());
        return fail(why);
    }
    return true;
}

} // namespace reef
