#include "engine/render/text_layout.hpp"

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

} // namespace
} // namespace reef
