/*
 * Checks whether the stored pixels beside a PNG still belong to it, and copies them into a
 * caller's rows. Finding validates the header, the exact file length and the PNG's size and tail,
 * then hands back the path, size and opacity. Reading opens the path again and relies on those
 * values without checking the header, so a PixelFile should come from a successful find.
 */
#include "engine/render/pixel_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace reef {
namespace {

// The bounds the PNG decoder keeps, so a header cannot ask for more.
constexpr std::uint32_t max_side = 8192;

std::uint32_t le32(unsigned char const* b)
{
    return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
}

std::uint64_t le64(unsigned char const* b) { return le32(b) | std::uint64_t{le32(b + 4)} << 32; }

struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Each pread carries its own offset, so a short read continues where it stopped. End of file
// returns false without setting errno, which read_pixel_file uses to tell a short file from a
// failed call.
bool read_exactly(int fd, void* into, std::size_t size, off_t at)
{
    auto* p = static_cast<char*>(into);
    while (size > 0) {
        ssize_t const n = ::pread(fd, p, size, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::optional<PixelFile> find_pixel_file(std::filesystem::path const& png)
{
    auto const path = pixel_file_of(png);
    Fd pix{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (pix.fd < 0)
        return std::nullopt;
    unsigned char h[pixel_file_header_size];
    struct stat st {};
    if (!read_exactly(pix.fd, h, sizeof h, 0) || ::fstat(pix.fd, &st) != 0 ||
        std::memcmp(h, pixel_file_magic.data(), 4) != 0 || h[4] != pixel_file_version)
        return std::nullopt;
    std::uint32_t const w = le32(h + 16 + pixel_file_png_tail), ht = le32(h + 20 + pixel_file_png_tail);
    // The length must match exactly: 1024 x 768 needs 44 + 3145728 = 3145772 bytes. The side bound
    // and the 64-bit product keep the sum from overflowing.
    if (w < 1 || ht < 1 || w > max_side || ht > max_side ||
        static_cast<std::uint64_t>(st.st_size) != pixel_file_header_size + std::uint64_t{w} * ht * 4)
        return std::nullopt;
    // Made from this PNG: the same size and the same last bytes.
    Fd source{::open(png.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat png_st {};
    unsigned char tail[pixel_file_png_tail];
    // The minimum length is tested before the read, as a PNG under 20 bytes would give a negative
    // offset.
    if (source.fd < 0 || ::fstat(source.fd, &png_st) != 0 ||
        static_cast<std::uint64_t>(png_st.st_size) != le64(h + 8) || png_st.st_size < static_cast<off_t>(sizeof tail) ||
        !read_exactly(source.fd, tail, sizeof tail, png_st.st_size - static_cast<off_t>(sizeof tail)) ||
        std::memcmp(tail, h + 16, sizeof tail) != 0)
        return std::nullopt;
    return PixelFile{path, static_cast<int>(w), static_cast<int>(ht), (h[5] & pixel_file_opaque) != 0};
}

bool read_pixel_file(PixelFile const& file, std::uint32_t* rows, int pitch, std::string& error)
{
    errno = 0;
    Fd pix{::open(file.path.c_str(), O_RDONLY | O_CLOEXEC)};
    std::size_t const row = static_cast<std::size_t>(file.width) * 4;
    bool ok = pix.fd >= 0;
    if (ok && static_cast<std::size_t>(pitch) == row) {
        ok = read_exactly(pix.fd, rows, row * static_cast<std::size_t>(file.height), pixel_file_header_size);
    } else {
        // Row y starts at 44 + row * y in the file but at y * pitch in memory, so padding between
        // rows stays untouched.
        for (int y = 0; ok && y < file.height; ++y)
            ok = read_exactly(pix.fd, reinterpret_cast<char*>(rows) + static_cast<std::ptrdiff_t>(y) * pitch, row,
                              static_cast<off_t>(pixel_file_header_size + row * static_cast<std::size_t>(y)));
    }
    if (!ok)
        error = "cannot read " + file.path.string() + ": " + (errno ? std::strerror(errno) : "it ended early");
    return ok;
}

} // namespace reef
