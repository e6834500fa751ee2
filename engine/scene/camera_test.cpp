/*
 * Checks the camera's conversions in both directions against known points, and that main_camera()
 * finds a camera only while its object is active.
 */
#include "engine/scene/camera.hpp"
#include "engine/scene/engine.hpp"

#include <gtest/gtest.h>

using namespace reef;

TEST(Camera, ScreenAndWorldConvertBothWaysAroundTheCamera)
{
    Engine e;
    e.set_screen_size({720, 1280});
    EXPECT_EQ(main_camera(e), nullptr);
    auto& o = e.create_object("Main Camera");
    // Away from the origin, so a conversion that forgot the camera's position would fail.
    o.local_position = {10, -2, -10};
    auto& cam = o.add_component<Camera>();
    cam.orthographic_size = 6.4f; // 1280 px tall -> 100 px per unit
    EXPECT_EQ(main_camera(e), &cam);

    struct Case {
        glm::vec2 screen;
        glm::vec2 world;
    } cases[] = {
        {{360, 640}, {10, -2}},     // centre
        {{460, 640}, {11, -2}},     // right
        {{360, 540}, {10, -1}},     // up is y+
        {{0, 1280}, {6.4f, -8.4f}}, // bottom-left corner
    };
    // The corner lies 360 pixels left of and 640 below the centre: 10 - 3.6 = 6.4 and -2 - 6.4 =
    // -8.4.
    for (auto const& c : cases) {
        auto w = cam.screen_to_world(c.screen);
        EXPECT_NEAR(w.x, c.world.x, 1e-4) << c.screen.x << "," << c.screen.y;
        EXPECT_NEAR(w.y, c.world.y, 1e-4);
        auto s = cam.world_to_screen({c.world.x, c.world.y, 0});
        EXPECT_NEAR(s.x, c.screen.x, 1e-3);
        EXPECT_NEAR(s.y, c.screen.y, 1e-3);
    }
    // The component itself stays enabled; its inactive object is enough to hide it.
    o.set_active(false);
    EXPECT_EQ(main_camera(e), nullptr);
}
