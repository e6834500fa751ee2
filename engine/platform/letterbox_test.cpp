#include "engine/platform/letterbox.hpp"

#include <gtest/gtest.h>

namespace reef {
namespace {

TEST(Letterbox, FitsThePictureWholeAndCentresIt)
{
    struct Case {
        int ww, wh;
        Letterbox want;
    } const cases[] = {
        {720, 1280, {0, 0, 720, 1280}},    // the screen's own size
        {360, 640, {0, 0, 360, 640}},      // half, same shape
        {1000, 1280, {140, 0, 720, 1280}}, // wider: bars left and right
        {720, 1600, {0, 160, 720, 1280}},  // taller: bars above and below
        {1440, 1000, {438, 0, 563, 1000}}, // landscape window
    };
    for (auto const& c : cases) {
        Letterbox const b = letterbox(c.ww, c.wh, 720, 1280);
        EXPECT_EQ(b.x, c.want.x) << c.ww << "x" << c.wh;
        EXPECT_EQ(b.y, c.want.y) << c.ww << "x" << c.wh;
        EXPECT_EQ(b.w, c.want.w) << c.ww << "x" << c.wh;
        EXPECT_EQ(b.h, c.want.h) << c.ww << "x" << c.wh;
    }
    Letterbox const none = letterbox(0, 100, 720, 1280);
    EXPECT_EQ(none.w, 0);
}

TEST(Letterbox, MapsWindowPointsBackOntoTheScreen)
{
    Letterbox const b = letterbox(1000, 640, 720, 1280); // picture 360x640 at x 320
    EXPECT_EQ(b.to_screen_x(320, 720), 0);
    EXPECT_EQ(b.to_screen_x(320 + 180, 720), 360);
    EXPECT_EQ(b.to_screen_y(320, 1280), 640);
    EXPECT_EQ(b.to_screen_x(679, 720), 718);
    // On a bar: the nearest edge, never outside the screen.
    EXPECT_EQ(b.to_screen_x(10, 720), 0);
    EXPECT_EQ(b.to_screen_x(990, 720), 719);
    EXPECT_EQ(b.to_screen_y(700, 1280), 1279);
}

} // namespace
} // namespace reef
