// Stored pixels stand in for a PNG only while they are that PNG's.
#include "engine/render/pixel_file.hpp"

#include "engine/base/temp_dir_for_tests.hpp"
#include "engine/render/png_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace reef {
namespace {

namespace fs = std::filesystem;

fs::path const sprites = fs::path(REEF_BINARY_DIR) / "assets/sprites";

// The pitch equals the row length, so this takes read_pixel_file's single-read branch. A failed
// read fails the test without stopping it.
std::vector<std::uint32_t> stored_pixels(PixelFile const& file)
{
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(file.width) * file.height);
    std::string error;
    EXPECT_TRUE(read_pixel_file(file, pixels.data(), file.width * 4, error)) << error;
    return pixels;
}

// What the build wrote: every large sprite has one, with its PNG's pixels.
TEST(PixelFile, TheBuildsLargeSpritesHoldTheirPngsPixels)
{
    int checked = 0;
    for (auto const& item : fs::directory_iterator(sprites)) {
        if (item.path().extension() != ".png")
            continue;
        DecodedPng png;
        std::string error;
        ASSERT_TRUE(try_decode_png(item.path(), png, error)) << error;
        auto const stored = find_pixel_file(item.path());
        // The threshold is on area, not side: 1024 x 256 is 262144 pixels and must have a pixel
        // file, while 511 x 512 is 261632 and must have none.
        if (static_cast<long long>(png.width()) * png.height() < pixel_file_min_pixels) {
            EXPECT_FALSE(stored) << item.path();
            continue;
        }
        ASSERT_TRUE(stored) << item.path();
        ASSERT_EQ(stored->width, png.width());
        ASSERT_EQ(stored->height, png.height());
        auto const pixels = stored_pixels(*stored);
        EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), png.pixels())) << item.path();
        // The flag is checked both ways: set when every alpha is 255, clear when even one is not.
        bool const all_solid =
            std::all_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p >> 24 == 255; });
        EXPECT_EQ(stored->opaque, all_solid) << item.path();
        ++checked;
    }
    // Without this, a folder holding only small sprites would pass with nothing compared.
    EXPECT_GE(checked, 1) << "no large sprite in " << sprites;
}

TEST(PixelFile, OneThatIsNotItsPngsAsItIsNowIsNotUsed)
{
    test::TempDir dir("reef-pixel-file");
    fs::path const png = dir.path() / "login_bg.png", pix = dir.path() / "login_bg.pix";
    // Both files are copied again before each change, so a case starts from a matching pair even
    // after the one before it cut or removed a file.
    auto const reset = [&] {
        fs::copy_file(sprites / "login_bg.png", png, fs::copy_options::overwrite_existing);
        fs::copy_file(sprites / "login_bg.pix", pix, fs::copy_options::overwrite_existing);
    };
    reset();
    ASSERT_TRUE(find_pixel_file(png));
    std::vector<std::pair<char const*, std::function<void()>>> const changes{
        {"png grown", [&] { std::ofstream(png, std::ios::app | std::ios::binary) << 'x'; }},
        {"png's end changed",
         [&] {
             // Overwriting the byte 14 from the end keeps the size but falls inside the 20-byte
             // tail, so it is the tail comparison that has to notice.
             std::fstream f(png, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(-14, std::ios::end);
             f.put('\x55');
         }},
        {"pixels cut short", [&] { fs::resize_file(pix, fs::file_size(pix) - 4); }},
        {"not a pixel file",
         [&] {
             // Opening for both in and out keeps the contents: only the first magic byte changes,
             // and the length check would still pass.
             std::fstream f(pix, std::ios::in | std::ios::out | std::ios::binary);
             f.put('X');
         }},
        {"no png", [&] { fs::remove(png); }},
    };
    for (auto const& [what, change] : changes) {
        reset();
        change();
        EXPECT_FALSE(find_pixel_file(png)) << what;
    }
}

} // namespace
} // namespace reef
