#include "engine/render/text_layout.hpp"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <string>

namespace reef {
namespace {

std::string repeated(std::string const& piece, std::size_t times)
{
    std::string s;
    s.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        s += piece;
    return s;
}

// Texts taller or longer than any surface can hold are cut to the label caps
// and drawn, never handed to the drawing as a failed surface.
TEST(TextLayout, OversizedTextsAreCutToTheCapsAndStillDrawn)
{
    TextRasterizer raster;
    int const line = raster.rasterize("回调内容", {24}).layout_height;
    ASSERT_GT(line, 0);
    struct Case {
        char const* name;
        std::string text;
        int wrap_width;
    } const cases[] = {
        {"2000 trace lines", repeated("\r\n回调内容：登陆成功=100001,玩家", 2000), -1},
        {"one long line wrapped narrow", repeated("回调内容", 1000), 30},
        {"a 20 MB name", repeated("名", 20 * 1024 * 1024 / 3), 340},
        {"a 20 MB name without wrapping", repeated("n", 20 * 1024 * 1024), -1},
    };
    for (auto const& c : cases) {
        TextBitmap b = raster.rasterize(c.text, {24, FontWeight::regular, HorizontalAlign::left, c.wrap_width});
        EXPECT_TRUE(b.error.empty()) << c.name << ": " << b.error;
        EXPECT_TRUE(b.cut) << c.name;
        EXPECT_GT(b.image.width, 0) << c.name;
        EXPECT_LE(b.image.width, TextRasterizer::max_bitmap_side) << c.name;
        EXPECT_LE(b.image.height, TextRasterizer::max_bitmap_side) << c.name;
        EXPECT_LE(b.layout_height, (TextRasterizer::max_label_lines + 1) * line * 3 / 2) << c.name;
    }
}

TEST(TextLayout, TextsWithinTheCapsAreWhole)
{
    TextRasterizer raster;
    std::string const lines = repeated("第\n", TextRasterizer::max_label_lines - 1) + "末";
    TextBitmap whole = raster.rasterize(lines, {20});
    EXPECT_FALSE(whole.cut);
    TextBitmap more = raster.rasterize(lines + "\n多", {20});
    EXPECT_TRUE(more.cut);
    // The cut one ends in "…" on its last kept line, so it is no taller.
    EXPECT_EQ(more.layout_height, whole.layout_height);
    EXPECT_FALSE(raster.rasterize(repeated("字", TextRasterizer::max_label_chars), {20}).cut);
}

// Fontconfig sees the game's font folders alone, and fallback across them
// still covers every script the game writes.
TEST(TextLayout, TheGamesOwnFontsAloneDrawChineseLatinAndThai)
{
    TextRasterizer raster;
    TextBitmap b = raster.rasterize("捕鱼 Facebook 登录 ภาษาไทย 100.00", {28, FontWeight::bold});
    EXPECT_EQ(b.unknown_glyphs, 0);
    EXPECT_GT(b.image.width, 0);
    // The desktop's configuration was never read: no file of it is loaded.
    FcStrList* files = FcConfigGetConfigFiles(FcConfigGetCurrent());
    ASSERT_NE(files, nullptr);
    FcChar8 const* loaded = FcStrListNext(files);
    EXPECT_EQ(loaded, nullptr) << reinterpret_cast<char const*>(loaded);
    FcStrListDone(files);
    FcFontSet* fonts = FcConfigGetFonts(FcConfigGetCurrent(), FcSetSystem);
    ASSERT_NE(fonts, nullptr);
    ASSERT_GT(fonts->nfont, 0);
    for (int i = 0; i < fonts->nfont; ++i) {
        FcChar8* file = nullptr;
        ASSERT_EQ(FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file), FcResultMatch);
        std::string const path = reinterpret_cast<char const*>(file);
        EXPECT_TRUE(path.starts_with("/usr/share/fonts/opentype/noto/") ||
                    path.starts_with("/usr/share/fonts/opentype/tlwg/") ||
                    path.starts_with("/usr/share/fonts/truetype/dejavu/"))
            << path;
    }
}

void expect_same(TextBitmap const& a, TextBitmap const& b, char const* what)
{
    EXPECT_EQ(a.image.width, b.image.width) << what;
    EXPECT_EQ(a.image.height, b.image.height) << what;
    EXPECT_TRUE(a.image.pixels == b.image.pixels) << what;
    EXPECT_EQ(a.offset_x, b.offset_x) << what;
    EXPECT_EQ(a.offset_y, b.offset_y) << what;
    EXPECT_EQ(a.layout_width, b.layout_width) << what;
    EXPECT_EQ(a.layout_height, b.layout_height) << what;
}

// The warm-up runs once a process, so this one test covers it: the first
// rasteriser to draw takes its bitmaps, which are what a layout on the spot
// gives, each used once and only for its exact text and style.
TEST(TextLayout, TextsLaidOutAheadAreTheSameAsWhenDrawnAndServeOnlyTheirOwnStyle)
{
    TextStyle const title{120, FontWeight::bold, HorizontalAlign::center, -1};
    TextStyle const wrapped{30, FontWeight::regular, HorizontalAlign::center, 90};
    start_text_warm_up({{"捕鱼", title}, {"版本 100.00 ภาษาไทย", wrapped}, {"进入大厅", title}});
    TextRasterizer warmed;
    TextBitmap const ahead = warmed.rasterize("捕鱼", title);
    EXPECT_EQ(warmed.warmed_texts_used(), 1);
    EXPECT_EQ(warmed.warmed_texts_left(), 2u);

    TextRasterizer fresh; // the warm-up is taken: lays out on the spot
    ASSERT_GT(ahead.image.width, 0);
    expect_same(ahead, fresh.rasterize("捕鱼", title), "bold title");
    expect_same(warmed.rasterize("版本 100.00 ภาษาไทย", wrapped), fresh.rasterize("版本 100.00 ภาษาไทย", wrapped),
                "wrapped, Thai");
    EXPECT_EQ(warmed.warmed_texts_used(), 2);

    // Again, or in another style: laid out, the same as the fresh one.
    expect_same(warmed.rasterize("捕鱼", title), ahead, "drawn again");
    TextStyle smaller = title;
    smaller.font_size = 34;
    expect_same(warmed.rasterize("进入大厅", smaller), fresh.rasterize("进入大厅", smaller), "other size");
    EXPECT_EQ(warmed.warmed_texts_used(), 2);
    EXPECT_EQ(warmed.warmed_texts_left(), 1u);

    // Once a process: a second warm-up does nothing.
    start_text_warm_up({{"退出", title}});
    TextRasterizer later;
    later.rasterize("退出", title);
    EXPECT_EQ(later.warmed_texts_used(), 0);
}

} // namespace
} // namespace reef
