// The tolerance of the golden comparison, shown on a committed golden: what
// a player would notice (a moved button, a missing label, a glyph drawn as a
// box, a colour change) fails it; noise of the kind font rendering makes on
// another machine passes.
#include "tools/goldens/golden_compare.hpp"

#include "engine/render/text_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace reef::goldens {
namespace {

// One committed golden as the ground the perturbations are drawn on.
RgbImage some_golden()
{
    fs::path dir = fs::path(REEF_SOURCE_DIR) / "tests/golden";
    std::vector<fs::path> pngs;
    for (auto const& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".png")
            pngs.push_back(e.path());
    // Directory iteration has no set order, so sorting makes pngs.front() the same golden on each
    // run over the same folder.
    std::sort(pngs.begin(), pngs.end());
    RgbImage img;
    std::string error;
    if (pngs.empty())
        ADD_FAILURE() << "no golden in " << dir;
    else if (!try_load_rgb(pngs.front(), img, error))
        ADD_FAILURE() << error;
    // After a failure this returns the empty image, since ADD_FAILURE does not leave the function.
    // Callers must check the picture before drawing on it.
    return img;
}

// Channels are ints so that arithmetic such as color.r - 32 cannot wrap. fill narrows them to
// bytes, so values must be in 0..255 by then.
struct Rgb {
    int r, g, b;
};

// Covers x0..x0+w-1 and y0..y0+h-1 without clipping, so the caller must keep the rectangle inside
// the picture.
void fill(RgbImage& img, int x0, int y0, int w, int h, Rgb c)
{
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            // Rows lie one after another with three bytes a pixel: in a picture 40 wide, (5, 5)
            // starts at byte (5 * 40 + 5) * 3 = 615.
            auto* p = &img.rgb[(static_cast<std::size_t>(y) * img.width + x) * 3];
            p[0] = static_cast<std::uint8_t>(c.r), p[1] = static_cast<std::uint8_t>(c.g),
            p[2] = static_cast<std::uint8_t>(c.b);
        }
}

// Draws white text with its coverage raised to `gamma` (another
// rasteriser's antialiasing), its top-left at (x, y).
void draw_text(RgbImage& img, TextBitmap const& t, int x, int y, double gamma = 1)
{
    for (int ty = 0; ty < t.image.height; ++ty)
        for (int tx = 0; tx < t.image.width; ++tx) {
            // The top byte of a text pixel is its coverage. A gamma below 1 raises only partial
            // coverage: 128/255 at gamma 0.8 goes from 0.50 to about 0.58, while 0 and 1 stay put,
            // so only the glyph edges change.
            double a = std::pow((t.image.pixels[static_cast<std::size_t>(ty) * t.image.width + tx] >> 24) / 255.0,
                                gamma);
            // Blends the ground towards white by the coverage: a channel of 196 at a = 0.5 becomes
            // 225.5, rounded to 226. Like fill, it does not clip.
            auto* p = &img.rgb[(static_cast<std::size_t>(y + ty) * img.width + x + tx) * 3];
            for (int i = 0; i < 3; ++i)
                p[i] = static_cast<std::uint8_t>(std::lround(p[i] * (1 - a) + 255 * a));
        }
}

// The defaults are the reference button. With the 300x80 size set in with_button it spans x
// 200..499 and y 300..379, and each test case changes one thing about it.
struct Button {
    int x = 200, y = 300;
    Rgb color{196, 140, 40};
    std::string label = "商店 设备统计";
    int font_size = 28;
    bool with_label = true;
    double gamma = 1;
    int label_dx = 0;
};

// Takes the picture by value, so the caller's ground stays untouched and each case starts from the
// same pixels. unknown_glyphs is written only when a label is drawn, so the caller must initialise
// it.
RgbImage with_button(RgbImage img, Button const& b, TextRasterizer& raster, int* unknown_glyphs = nullptr)
{
    fill(img, b.x, b.y, 300, 80, b.color);
    if (b.with_label) {
        TextBitmap t = raster.rasterize(b.label, {b.font_size});
        if (unknown_glyphs)
            *unknown_glyphs = t.unknown_glyphs;
        // label_dx shifts the text alone; the button's rectangle stays where it is.
        draw_text(img, t, b.x + 20 + b.label_dx, b.y + 20, b.gamma);
    }
    return img;
}

TEST(GoldenCompare, WhatAPlayerWouldNoticeFailsAndRenderingNoisePasses)
{
    RgbImage ground = some_golden();
    // These two checks stop the test on an empty picture and leave room for the button, whose
    // right edge reaches x = 501 when moved by 2.
    ASSERT_GT(ground.width, 600);
    ASSERT_GT(ground.height, 500);
    TextRasterizer raster;
    Button const base;

    auto moved = base;
    moved.x += 2;
    auto unlabelled = base;
    unlabelled.with_label = false;
    auto recoloured = base;
    recoloured.color = {60, 150, 70};
    auto darker = base;
    // A step of 32 lies beyond the default channel tolerance of 24, and the smallest channel, 40,
    // still stays above zero.
    darker.color = {base.color.r - 32, base.color.g - 32, base.color.b - 32};
    // A character no font has, in the largest and in the smallest size the
    // screens use.
    auto tofu = base;
    // Only the character before the last is replaced; the rest of the label keeps its text.
    tofu.label = "商店 设备\xf4\x8f\xbf\xbd计";
    auto small = base;
    small.font_size = 15;
    // Compared with small rather than base, so the font size is the same on both sides and only
    // the glyph differs.
    auto small_tofu = small;
    small_tofu.label = tofu.label;
    auto lighter = base;
    lighter.gamma = 0.8;
    auto nudged = base;
    nudged.label_dx = 1;

    struct Case {
        char const* what;
        Button reference, actual;
        bool matches;
    } const cases[] = {
        {"identical", base, base, true},
        {"antialiasing a little heavier", base, lighter, true},
        {"label one pixel over", base, nudged, true},
        {"button moved 2 px", base, moved, false},
        {"label missing", base, unlabelled, false},
        {"a glyph drawn as a box", base, tofu, false},
        {"a small glyph drawn as a box", small, small_tofu, false},
        {"button colour changed", base, recoloured, false},
        {"button a shade darker (32 of 255)", base, darker, false},
    };
    Tolerance const t;
    for (auto const& c : cases) {
        int unknown = 0;
        RgbImage reference = with_button(ground, c.reference, raster);
        RgbImage actual = with_button(ground, c.actual, raster, &unknown);
        // If some installed font did have the character, the case would compare two ordinary
        // glyphs and no longer show a box, so the test stops here.
        if (c.actual.label == tofu.label) {
            ASSERT_GT(unknown, 0) << "the rasteriser found a glyph for the character meant to have none";
        }
        auto result = compare(reference, actual, t);
        EXPECT_EQ(result.matches(t), c.matches) << c.what << ": " << result.describe(t);
    }
}

TEST(GoldenCompare, PixelNoiseAndAFewStrayPixelsPass)
{
    RgbImage golden = some_golden();
    ASSERT_FALSE(golden.rgb.empty());
    Tolerance const t;
    RgbImage noisy = golden;
    // A fixed seed gives the same noise on every run.
    unsigned seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    // The remainder 0..12 less 6 shifts each channel by -6..6, well under the tolerance of 24. The
    // clamp keeps 252 + 6 at 255 instead of wrapping to a dark value.
    for (auto& v : noisy.rgb)
        v = static_cast<std::uint8_t>(std::clamp(int(v) + int(next() % 13) - 6, 0, 255));
    EXPECT_TRUE(compare(golden, noisy, t).matches(t)) << compare(golden, noisy, t).describe(t);

    // Stray pixels far apart on a flat picture, each inverted: up to the
    // allowed count passes, one more fails.
    RgbImage flat{600, 500, std::vector<std::uint8_t>(600 * 500 * 3, 70)};
    RgbImage stray = flat;
    // The steps of 29 and 23 keep the 3x3 neighbourhoods apart, and the last index used, 16, lands
    // at (501, 409), still inside 600x500.
    auto invert = [&](int i) {
        int x = 37 + i * 29, y = 41 + i * 23;
        auto* p = &stray.rgb[(static_cast<std::size_t>(y) * stray.width + x) * 3];
        for (int k = 0; k < 3; ++k)
            p[k] = static_cast<std::uint8_t>(p[k] < 128 ? 255 : 0);
    };
    for (int i = 0; i < t.max_differing; ++i)
        invert(i);
    auto result = compare(flat, stray, t);
    EXPECT_EQ(result.differing, t.max_differing);
    EXPECT_TRUE(result.matches(t));
    // Indexes 0..15 are already inverted, so this adds the seventeenth stray pixel.
    invert(t.max_differing);
    result = compare(flat, stray, t);
    EXPECT_FALSE(result.matches(t)) << result.describe(t);
    // The diff marks them and the box holds them.
    EXPECT_EQ(result.min_x, 37);
    // The box's bounds are inclusive: index 0 sets min_x, and the extra pixel, index 16, sets
    // max_y to 41 + 16 * 23 = 409.
    EXPECT_EQ(result.max_y, 41 + t.max_differing * 23);
    auto const* p = &result.diff.rgb[(static_cast<std::size_t>(41) * flat.width + 37) * 3];
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 255);
}

TEST(GoldenCompare, APictureOfAnotherSizeNeverMatches)
{
    // Both pictures have the same flat colour, so only the size can make them fail.
    RgbImage a{4, 4, std::vector<std::uint8_t>(48, 10)};
    RgbImage b{4, 3, std::vector<std::uint8_t>(36, 10)};
    auto result = compare(a, b);
    EXPECT_FALSE(result.matches({}));
    EXPECT_NE(result.describe({}).find("4x3"), std::string::npos) << result.describe({});
}

// The command names each failing screen with its actual and diff pictures,
// and a screen on one side only fails too.
TEST(GoldenCompareCommand, NamesTheActualAndDiffPicturesOfAFailure)
{
    // The process id keeps test processes running at the same time out of each other's folders.
    fs::path dir = fs::temp_directory_path() / ("reef_golden_cmd_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "golden");
    fs::create_directories(dir / "actual");
    RgbImage flat{40, 30, std::vector<std::uint8_t>(40 * 30 * 3, 90)};
    RgbImage changed = flat;
    // The 10x10 square gives the 100 differing pixels expected below: the flat pixels around it
    // still find 90 in their neighbourhood and do not count.
    fill(changed, 5, 5, 10, 10, {250, 250, 250});
    std::string error;
    ASSERT_TRUE(try_write_png(flat, dir / "golden/same.png", error)) << error;
    ASSERT_TRUE(try_write_png(flat, dir / "actual/same.png", error)) << error;
    ASSERT_TRUE(try_write_png(flat, dir / "golden/changed.png", error)) << error;
    ASSERT_TRUE(try_write_png(changed, dir / "actual/changed.png", error)) << error;
    ASSERT_TRUE(try_write_png(flat, dir / "golden/gone.png", error)) << error;
    ASSERT_TRUE(try_write_png(flat, dir / "actual/new.png", error)) << error;

    // Runs the command through the shell, captures its standard output in out.txt, and returns its
    // exit code, or -1 when it did not exit normally.
    auto run = [&](char const* mode, std::string& out) {
        std::string cmd = std::string(REEF_GOLDEN_EXE) + " " + mode + " " + (dir / "golden").string() + " " +
                          (dir / "actual").string() + " > " + (dir / "out.txt").string();
        int status = std::system(cmd.c_str());
        std::ifstream in(dir / "out.txt");
        out.assign(std::istreambuf_iterator<char>(in), {});
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::string out;
    EXPECT_EQ(run("compare", out), 1);
    EXPECT_NE(out.find("ok   same"), std::string::npos) << out;
    EXPECT_NE(out.find("FAIL changed: 100 pixels differ"), std::string::npos) << out;
    EXPECT_NE(out.find((dir / "actual/changed.png").string()), std::string::npos) << out;
    EXPECT_NE(out.find((dir / "actual/changed.diff.png").string()), std::string::npos) << out;
    EXPECT_NE(out.find("FAIL gone: no screenshot"), std::string::npos) << out;
    EXPECT_NE(out.find("FAIL new: no golden"), std::string::npos) << out;
    // The count is the union of both folders: same, changed, gone and new.
    EXPECT_NE(out.find("4 screens, 3 failed"), std::string::npos) << out;
    RgbImage diff;
    ASSERT_TRUE(try_load_rgb(dir / "actual/changed.diff.png", diff, error)) << error;
    // The + 1 picks green, which is 0 in magenta but would be 90 / 4 = 22 in the dimmed golden.
    EXPECT_EQ(diff.rgb[(7 * 40 + 7) * 3 + 1], 0); // magenta inside the square
    EXPECT_EQ(diff.rgb[(20 * 40 + 30) * 3], 90 / 4); // dimmed outside
    EXPECT_FALSE(fs::exists(dir / "actual/same.diff.png"));

    // The update takes the changed and the new screen, drops the left-over
    // golden and leaves the matching one alone; then all match.
    fs::remove(dir / "actual/changed.diff.png");
    // Taken before the update, so that a rewrite of the matching golden would show as a new time.
    auto const same_written = fs::last_write_time(dir / "golden/same.png");
    EXPECT_EQ(run("update", out), 0) << out;
    RgbImage updated;
    ASSERT_TRUE(try_load_rgb(dir / "golden/changed.png", updated, error)) << error;
    // Compares the exact bytes, since a match within the tolerance would not prove that the
    // picture was copied.
    EXPECT_EQ(updated.rgb, changed.rgb);
    EXPECT_TRUE(fs::exists(dir / "golden/new.png"));
    EXPECT_FALSE(fs::exists(dir / "golden/gone.png"));
    EXPECT_EQ(fs::last_write_time(dir / "golden/same.png"), same_written);
    EXPECT_EQ(run("compare", out), 0) << out;
    fs::remove_all(dir);
}

} // namespace
} // namespace reef::goldens
