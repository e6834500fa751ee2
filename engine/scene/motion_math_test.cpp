/*
 * Pins down the results of the scalar, angle and vector motion helpers, mostly with exact numbers
 * worked out by hand. Single-call helpers go through a table. The damping helpers are stepped at
 * 60 frames a second, because they carry a velocity from call to call and only their path over
 * time can be judged.
 */
#include "engine/scene/motion_math.hpp"

#include <gtest/gtest.h>

#include <limits>

using namespace reef;

namespace {

TEST(MotionMath, ScalarSteps)
{
    // The calls run while the table is being built, so the loop only compares. Two entries worked
    // through: smooth step at 0.25 is 3 * 0.0625 - 2 * 0.015625 = 0.15625, and ping pong of 6.5
    // over 3 has a period of 6, which leaves 0.5.
    struct Case {
        char const* what;
        float got, want;
    } const cases[] = {
        {"lerp clamps below", lerp_clamped(10, 100, -1), 10},
        {"lerp clamps above", lerp_clamped(10, 100, 2), 100},
        {"lerp halfway", lerp_clamped(10, 100, 0.5f), 55},
        {"smooth step ends", smooth_step(10, 100, 1.5f), 100},
        {"smooth step middle", smooth_step(0, 180, 0.5f), 90},
        {"smooth step eases in", smooth_step(0, 1, 0.25f), 0.15625f},
        {"move towards caps", move_towards(10, 100, 0.5f), 10.5f},
        {"move towards backwards", move_towards(10, 0, 3), 7},
        {"move towards never passes", move_towards(99.8f, 100, 1), 100},
        {"repeat folds", repeat(7.5f, 3), 1.5f},
        {"repeat of negatives", repeat(-1, 3), 2},
        {"ping pong rises", ping_pong(1, 3), 1},
        {"ping pong falls", ping_pong(4, 3), 2},
        {"ping pong at the top", ping_pong(3, 3), 3},
        {"ping pong again", ping_pong(6.5f, 3), 0.5f},
        {"delta angle short way", delta_angle(350, 10), 20},
        {"delta angle back", delta_angle(10, 350), -20},
        {"delta angle half turn", delta_angle(0, 180), 180},
        {"lerp angle across 360", lerp_angle(350, 10, 0.5f), 360},
        {"move towards angle caps", move_towards_angle(0, 180, 1), 1},
        {"move towards angle the short way", move_towards_angle(0, 270, 5), -5},
        {"move towards angle arrives", move_towards_angle(178, 180, 5), 180},
    };
    for (auto const& c : cases)
        EXPECT_NEAR(c.got, c.want, 1e-4f) << c.what;
}

TEST(MotionMath, VectorMoveTowardsKeepsTheDirection)
{
    // The distance is 5, so a step of 1 covers a fifth of each axis: 0.6 and 0.8.
    glm::vec3 const p = move_towards(glm::vec3(0, 0, 0), glm::vec3(3, 4, 0), 1);
    EXPECT_NEAR(p.x, 0.6f, 1e-5f);
    EXPECT_NEAR(p.y, 0.8f, 1e-5f);
    // The target is 0.5 away and the step is 1, so the result must be the target exactly, not
    // something near it.
    EXPECT_EQ(move_towards(glm::vec3(1, 1, 1), glm::vec3(1, 1, 1.5f), 1), glm::vec3(1, 1, 1.5f));
    // With start and target equal the direction has no length; a division by it would give NaN,
    // which fails this comparison.
    EXPECT_EQ(move_towards(glm::vec3(2, 2, 2), glm::vec3(2, 2, 2), 1), glm::vec3(2, 2, 2));
}

TEST(MotionMath, SmoothDampApproachesWithoutOvershoot)
{
    float const inf = std::numeric_limits<float>::infinity();
    float x = 0, v = 0, last = 0;
    for (int i = 0; i < 300; ++i) {
        // v is both read and written, so the same variable has to be passed on every step.
        x = smooth_damp(x, 100, v, 1, inf, 1.0f / 60);
        ASSERT_GE(x, last) << "step " << i;
        ASSERT_LE(x, 100) << "step " << i;
        last = x;
        if (i == 59) { // one smooth time: most of the way, not there
            EXPECT_GT(x, 50);
            EXPECT_LT(x, 99);
        }
    }
    // 300 steps of 1/60 are 5 seconds, or five smooth times.
    EXPECT_NEAR(x, 100, 0.5f);

    // A speed limit caps the step.
    float y = 0, w = 0;
    // At most 10 units a second for 0.1 seconds allows a step of 1.
    y = smooth_damp(y, 100, w, 0.1f, 10, 0.1f);
    EXPECT_LE(y, 1.0f + 1e-4f);

    // Nothing moves in a frame of no time (a time scale of 0).
    float z = 5, u = 0;
    // Compared exactly, since dividing by the zero time would show up as NaN.
    EXPECT_EQ(smooth_damp(z, 100, u, 1, inf, 0), 5);
}

TEST(MotionMath, SmoothDampAngleTakesTheShortWay)
{
    float const inf = std::numeric_limits<float>::infinity();
    // The result is not folded back into 0 to 360: from 350 the short way to 10 is +20, so the
    // angle settles at 370.
    float a = 350, v = 0;
    for (int i = 0; i < 600; ++i)
        a = smooth_damp_angle(a, 10, v, 1, inf, 1.0f / 60);
    // 350 → 370, not back down through 180.
    EXPECT_NEAR(a, 370, 0.5f);
}

} // namespace
