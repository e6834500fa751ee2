/*
 * Exercises the PNG writer and decoder with real files in temporary folders. The write test
 * provokes failures one after another and compares the whole error text, then checks what is left
 * in the folder. The decode tests take their input from write_kind, which drives libpng directly
 * and so does not lean on the writer under test. simplified_read supplies the pixels the decoder
 * has to match, and damaged inputs are made by changing or cutting the bytes of one good file.
 */
#include "engine/render/png_file.hpp"

#include "engine/base/temp_dir_for_tests.hpp"

#include <gtest/gtest.h>

#include <png.h>
#include <signal.h>
#include <sys/resource.h>

#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace reef {
namespace {

namespace fs = std::filesystem;

// Three bytes a pixel; the cast comes first so that the product is worked out in std::size_t, not
// int. 8x8 gives 192 bytes.
RgbImage grey(int w, int h) { return {w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 3, 0x80)}; }

// Past this many bytes a write fails with EFBIG, as on a full disk.
class FileSizeLimit {
public:
    // The limit holds for the whole process, so keep the object's scope down to the write it is
    // meant for.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // Crossing the limit raises SIGXFSZ, which by default ends the process; once ignored, the
        // write returns an error that the code under test can report.
        m_old_handler = ::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. The hard one keeps its old value, so the destructor can
        // raise the soft one again without privileges.
        rlimit lim = m_old;
        lim.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    // The limit is lifted before the handler comes back, so no write can meet the low limit with
    // the default action in force.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        ::signal(SIGXFSZ, m_old_handler);
    }

private:
    rlimit m_old{};
    sighandler_t m_old_handler;
};

// Each failure says its own reason and leaves neither the file nor its
// temporary behind.
TEST(PngFile, FailedWritesSayWhyAndLeaveNoTemporaryFile)
{
    test::TempDir dir("reef-png");
    fs::create_directories(dir.path() / "a_folder");
    // Shared by the calls below and compared whole, so each failure has to replace the text of the
    // one before.
    std::string error;

    EXPECT_FALSE(try_write_png(grey(8, 8), dir.path() / "a_folder", error));
    EXPECT_EQ(error, "cannot write " + dir.file("a_folder") + ": it is a directory");

    EXPECT_FALSE(try_write_png(grey(8, 8), dir.path() / "missing/shot.png", error));
    EXPECT_EQ(error, "cannot write " + dir.file("missing/shot.png") + ": No such file or directory");

    {
        // A PNG's signature and header chunk alone take 33 bytes, so 16 cannot hold any picture.
        // The block lifts the limit before the later write.
        FileSizeLimit full(16);
        EXPECT_FALSE(try_write_png(grey(64, 64), dir.path() / "shot.png", error));
    }
    EXPECT_EQ(error, "cannot write " + dir.file("shot.png") + ": File too large");
    std::vector<std::string> left;
    for (auto const& e : fs::directory_iterator(dir.path()))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"a_folder"});

    // The path that just failed is used again: the failure must leave nothing that blocks a later
    // write.
    EXPECT_TRUE(try_write_png(grey(64, 64), dir.path() / "shot.png", error)) << error;
    EXPECT_FALSE(fs::exists(dir.file("shot.png.tmp")));
}

enum class Kind { rgba, rgb, grey, palette, rgba_with_gamma, rgb_16_bit };

// A small picture of the kind, written with libpng's full writer (the
// simplified one adds colour chunks).
void write_kind(fs::path const& file, Kind kind, int w, int h)
{
    // ASSERT_NE needs a function returning void, and on failure it leaves only this function, not
    // the test that called it.
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    int const type = kind == Kind::rgba || kind == Kind::rgba_with_gamma ? PNG_COLOR_TYPE_RGB_ALPHA
                     : kind == Kind::rgb || kind == Kind::rgb_16_bit     ? PNG_COLOR_TYPE_RGB
                     : kind == Kind::grey                                ? PNG_COLOR_TYPE_GRAY
                                                                         : PNG_COLOR_TYPE_PALETTE;
    int const depth = kind == Kind::rgb_16_bit ? 16 : 8;
    png_set_IHDR(png, info, w, h, depth, type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (kind == Kind::palette) {
        // Four entries, because the palette rows below hold indices taken modulo 4.
        png_color colours[4] = {{10, 200, 30}, {250, 0, 99}, {0, 0, 0}, {128, 64, 255}};
        png_set_PLTE(png, info, colours, 4);
    }
    // A gamma of 1.0 declares the samples linear, so a decoder that ignored it would differ from
    // the simplified reader.
    if (kind == Kind::rgba_with_gamma)
        png_set_gAMA(png, info, 1.0);
    // Writes the chunks that stand before the picture data, so the palette and gamma must be set
    // by now.
    png_write_info(png, info);
    int const channels = type == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : type == PNG_COLOR_TYPE_RGB ? 3 : 1;
    // For a width of 13: 52 bytes as rgba, 39 as rgb, 78 as 16-bit rgb and 13 as grey or palette.
    std::vector<png_byte> row(std::size_t(w) * channels * depth / 8);
    for (int y = 0; y < h; ++y) {
        // Values differ between neighbouring channels and rows, so swapped channels or shifted
        // rows show up. The first rgba pixel is 0, 37, 74, 111; the one below it is 11, 48, 85,
        // 122.
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<png_byte>(kind == Kind::palette ? (i + y) % 4 : (i * 37 + y * 11) % 256);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// libpng's simplified reader, which every kind decoded through before.
std::vector<std::uint32_t> simplified_read(fs::path const& file)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_file(&image, file.c_str())) << image.message;
    // Either byte order makes a pixel read as the number 0xAARRGGBB: alpha 111, red 0, green 37,
    // blue 74 is 0x6F00254A.
    image.format = std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    std::vector<std::uint32_t> pixels(std::size_t(image.width) * image.height);
    // A row stride of 0 means rows without padding, so pixel x of row y is at y * width + x.
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
    return pixels;
}

TEST(PngFile, EveryKindDecodesToTheSimplifiedReadersPixels)
{
    test::TempDir dir("reef-png");
    struct Case {
        char const* name;
        Kind kind;
    } const cases[] = {{"rgba", Kind::rgba},
                       {"rgb", Kind::rgb},
                       {"grey", Kind::grey},
                       {"palette", Kind::palette},
                       {"gamma", Kind::rgba_with_gamma},
                       {"16 bit", Kind::rgb_16_bit}};
    for (auto const& c : cases) {
        fs::path const file = dir.path() / "p.png";
        write_kind(file, c.kind, 13, 7);
        auto const expected = simplified_read(file);
        // Rows padded past the width: the pitch is the target's.
        std::vector<std::uint32_t> got(16 * 7, 0xdeadbeef);
        std::string error;
        ASSERT_TRUE(try_decode_png_into(
            file,
            [&](int w, int h, int& pitch, std::string&) {
                EXPECT_EQ(w, 13);
                EXPECT_EQ(h, 7);
                // The pitch is in bytes: 16 pixels of 4 bytes, of which the picture fills 13.
                pitch = 16 * 4;
                return got.data();
            },
            error))
            << c.name << ": " << error;
        // Row 2, for example, compares expected[26..38] with got[32..44], and got[45] must still
        // hold the filler.
        for (int y = 0; y < 7; ++y) {
            EXPECT_TRUE(std::equal(expected.begin() + y * 13, expected.begin() + y * 13 + 13, got.begin() + y * 16))
                << c.name << ", row " << y;
            EXPECT_EQ(got[std::size_t(y) * 16 + 13], 0xdeadbeef) << c.name << ": wrote past the row";
        }
    }
}

TEST(PngFile, DamagedOrCutFilesAreRefusedWithWhy)
{
    test::TempDir dir("reef-png");
    fs::path const file = dir.path() / "p.png";
    write_kind(file, Kind::rgba, 64, 64);
    std::string const whole = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    std::string flipped = whole;
    // Turns over one bit and keeps the length, so only the contents can give the damage away.
    flipped[whole.find("IDAT") + 40] ^= 0x10;
    // Twenty bytes hold the 8-byte signature, the length and name of the first chunk and the
    // width; that file stops before the height.
    struct Case {
        char const* name;
        std::string bytes;
    } const cases[] = {{"a byte of the rows changed", flipped},
                       {"cut in its rows", whole.substr(0, whole.size() / 2)},
                       {"cut in its header", whole.substr(0, 20)}};
    for (auto const& c : cases) {
        // The unnamed stream closes at the end of the statement, so the bytes are in the file
        // before it is decoded.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        // Room for the full picture, since rows may be written before the damage is found.
        std::vector<std::uint32_t> pixels(64 * 64);
        std::string error;
        EXPECT_FALSE(try_decode_png_into(
            file,
            [&](int, int, int& pitch, std::string&) {
                pitch = 64 * 4;
                return pixels.data();
            },
            error))
            << c.name;
        // Searching backwards from position 0 can only match at the start, so this checks the
        // prefix and leaves the reason after it open.
        EXPECT_EQ(error.rfind("cannot decode PNG " + file.string() + ": ", 0), 0u) << c.name << ": " << error;
    }
}

} // namespace
} // namespace reef
