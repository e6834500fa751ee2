/*
 * Checks that a seed repeats its draws and that thousands of draws keep to their bounds.
 */
#include "engine/base/random.hpp"

#include <gtest/gtest.h>

#include <array>

using namespace reef;

TEST(GameRandom, SeededDrawsRepeatAndStayInTheirRanges)
{
    game_random::set_seed(42);
    float first = game_random::range(-2.28f, 2.28f);
    // Seeding again restarts the sequence, so the same first draw must return.
    game_random::set_seed(42);
    EXPECT_EQ(game_random::range(-2.28f, 2.28f), first);

    std::array<int, 2> counts{};
    for (int i = 0; i < 4000; ++i) {
        int k = game_random::range(0, 2);
        ASSERT_TRUE(k == 0 || k == 1) << "the upper end is never drawn";
        ++counts[static_cast<std::size_t>(k)];
        float x = game_random::range(-2.28f, 2.28f);
        ASSERT_TRUE(x >= -2.28f && x <= 2.28f);
        ASSERT_LE(glm::length(game_random::inside_unit_circle()), 1.0f);
        ASSERT_NEAR(glm::length(game_random::rotation()), 1.0f, 1e-4f);
    }
    // About 2000 are expected on each side with a deviation near 32, so 1800 leaves ample room.
    EXPECT_GT(counts[0], 1800);
    EXPECT_GT(counts[1], 1800);
    EXPECT_EQ(game_random::range(5, 5), 5);
}
