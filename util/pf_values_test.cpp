/*
 * Tests for the value helpers, run against the real shared generator instead of a fixed seed.
 * Checks on random results therefore rely on properties that hold for any draw, or on so many
 * draws that a miss is practically impossible. Tests that count draws first set pf::random_i
 * themselves, since earlier tests leave it at some other value. The property test builds a small
 * class hierarchy with kept, skipped and computed properties.
 */
#include "util/pf_values.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(PfValues, RandomDrawsStayInTheirRange)
{
    // One counter for each of the values -2 to 3, shifted by 2 to index 0 to 5. With 2000 draws an
    // unseen value is practically impossible, and the generator is replaced at least once on the
    // way.
    std::array<int, 6> seen{};
    for (int i = 0; i < 2000; ++i) {
        int const v = pf::f_get_random(-2, 4);
        ASSERT_GE(v, -2);
        ASSERT_LT(v, 4);
        ++seen[static_cast<std::size_t>(v + 2)];
    }
    for (int count : seen)
        EXPECT_GT(count, 0);
    EXPECT_EQ(pf::f_get_random(7, 7), 7);
    EXPECT_EQ(pf::f_get_random(7, 8), 7);
    // The lowest possible range: the inclusive upper end is INT_MIN + 1 - 1, which must not
    // overflow.
    EXPECT_EQ(pf::f_get_random(INT_MIN, INT_MIN + 1), INT_MIN);
    EXPECT_THROW(pf::f_get_random(5, 4), std::invalid_argument);
}

TEST(PfValues, GeneratorIsReplacedEvery1001Draws)
{
    // The counter is shared by the whole program, so the count starts from a known value.
    pf::random_i = 0;
    for (int i = 0; i < 1000; ++i)
        pf::f_get_random(0, 10);
    EXPECT_EQ(pf::random_i, 1000);
    // Draw 1001 raises the counter to 1001, which is above 1000, so the generator is replaced and
    // the counter returns to 0.
    pf::f_get_random(0, 10);
    EXPECT_EQ(pf::random_i, 0);
    // A failing draw still counts.
    EXPECT_THROW(pf::f_get_random(1, 0), std::invalid_argument);
    EXPECT_EQ(pf::random_i, 1);
}

TEST(PfValues, SplitTakesTheFirstExactFit)
{
    // Any attempt drawing 10 for slot 0 is exact: no later slot fits.
    int money = 10;
    // Slot 1 starts at 20, so nothing can follow the 10. Each attempt has a one in six chance of
    // drawing it, and there are up to 1000 attempts.
    EXPECT_EQ(pf::f_mdy_arr(money), (std::array<int, 6>{10, 0, 0, 0, 0, 0}));
    EXPECT_EQ(money, 10);

    // The smallest table value is 10, so no filling fits these budgets and money comes back as 0,
    // even from -5.
    for (int budget : {9, 1, -5}) {
        money = budget;
        EXPECT_EQ(pf::f_mdy_arr(money), (std::array<int, 6>{}));
        EXPECT_EQ(money, 0);
    }

    pf::random_i = 0;
    money = 0;
    EXPECT_EQ(pf::f_mdy_arr(money), (std::array<int, 6>{}));
    // That single attempt draws once for slot 0, finds the value too large and stops.
    EXPECT_EQ(pf::random_i, 1) << "a budget of 0 ends after one attempt";
}

TEST(PfValues, SplitRespectsTheTables)
{
    // The largest possible sum is 50 + 100 + 150 + 200 + 250 + 300 = 1050, so 1049 lies just below
    // it and 5000 is never reached.
    for (int budget : {25, 60, 137, 400, 1049, 5000}) {
        SCOPED_TRACE(budget);
        int money = budget;
        auto const split = pf::f_mdy_arr(money);
        EXPECT_EQ(std::accumulate(split.begin(), split.end(), 0), money);
        EXPECT_LE(money, budget);
        EXPECT_GT(money, 0);
        // Turns false at the first empty slot; from then on a filled slot is an error, because an
        // attempt ends at the first value that does not fit. No table holds 0, so 0 can only mean
        // empty.
        bool filling = true;
        for (std::size_t slot = 0; slot < 6; ++slot) {
            auto const& table = pf::mdy_arr[slot];
            if (split[slot] == 0) {
                filling = false;
                continue;
            }
            EXPECT_TRUE(filling) << "slot " << slot << " filled after an empty one";
            EXPECT_NE(std::find(table.begin(), table.end(), split[slot]), table.end());
        }
    }
    // Every filling fits a budget above the largest possible sum.
    int money = 5000;
    auto const split = pf::f_mdy_arr(money);
    EXPECT_TRUE(std::none_of(split.begin(), split.end(), [](int v) { return v == 0; }));
}

TEST(PfValues, PixelChannels)
{
    // 2 x 2 pixels, rows packed.
    std::vector<std::uint8_t> const img{1, 2, 3, 4, 5, 6, 7, 8, 9, 250, 251, 252};
    struct Case {
        int x, y, channel, value;
    };
    Case const cases[] = {
        {0, 0, 0, 1},   {0, 0, 2, 3}, {1, 0, 1, 5},  {0, 1, 0, 7},
        {1, 1, 2, 252}, {1, 1, 3, 0}, {1, 1, -1, 0}, {50, 50, 3, 0},
    };
    for (auto const& c : cases)
        EXPECT_EQ(pf::getRGB(img, 2, c.x, c.y, c.channel), c.value) << c.x << "," << c.y << " channel " << c.channel;
    // Row 2 starts at byte (2 * 2 + 0) * 3 = 12, exactly one past the last of the 12 bytes.
    EXPECT_THROW(pf::getRGB(img, 2, 0, 2, 0), std::out_of_range);
    EXPECT_THROW(pf::getRGB(img, 2, -1, 0, 0), std::out_of_range);
    // The offset is far beyond the int range, so this passes only with 64-bit arithmetic.
    EXPECT_THROW(pf::getRGB(img, 2, INT_MAX, INT_MAX, 0), std::out_of_range);
    std::vector<std::uint8_t> const truncated{1, 2, 3, 4, 5};
    // The check is made per byte, not per pixel: channel 1 is byte 4, the last one present, while
    // channel 2 of the same pixel is byte 5 and throws.
    EXPECT_EQ(pf::getRGB(truncated, 2, 1, 0, 1), 5);
    EXPECT_THROW(pf::getRGB(truncated, 2, 1, 0, 2), std::out_of_range);
}

TEST(PfValues, RotationAboutZ)
{
    struct Case {
        float degrees;
        float z, w;
    };
    float const h = std::sqrt(0.5f);
    // The values are the sine and cosine of half the angle. A full turn gives w = -1, not 1, which
    // stands for the same rotation as no turn.
    Case const cases[] = {{0, 0, 1}, {180, 1, 0}, {90, h, h}, {-90, -h, h}, {360, 0, -1}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.degrees);
        glm::quat const q = pf::f_rz_to_Quaternion(c.degrees);
        // x and y are compared exactly because they are set to 0 and not computed.
        EXPECT_EQ(q.x, 0.0f);
        EXPECT_EQ(q.y, 0.0f);
        EXPECT_NEAR(q.z, c.z, 1e-6f);
        EXPECT_NEAR(q.w, c.w, 1e-6f);
    }
}

struct Builder {
    std::string text;
};

} // namespace

// Stands outside the unnamed namespace, since a specialisation must be declared in a scope that
// encloses reef. It must also come before Player, whose property list uses it. The type is no
// value type, so it is kept for its name alone.
template <> struct reef::PropertyTraits<Builder> {
    static constexpr PropertyType type{"StringBuilder", false};
};

namespace {

enum class Seat { left, right };

struct Player : reef::PropertySource {
    int id = 7;
    std::string name = "ann";
    std::vector<int> items{1, 2};
    Seat seat = Seat::right;
    Builder note{"x"};
    // Counts getter runs. It is mutable because the getters are created in a const method and see
    // a const object.
    mutable int reads = 0;

    std::vector<reef::Property> properties() const override
    {
        // The field readers hold references into this object, so the list must not outlive it.
        // Both vector properties are described as "Object" and are filtered out.
        return {
            reef::property("id", id),
            reef::property("items", items),
            reef::property("name", name),
            reef::property("seat", seat),
            reef::property("note", note),
            reef::property("reads", [this] { return ++reads; }),
            reef::property("lazy_items",
                           [this] {
                               ++reads;
                               return items;
                           }),
        };
    }
};

struct Champion : Player {
    double score = 2.5;

    std::vector<reef::Property> properties() const override
    {
        auto list = Player::properties();
        list.push_back(reef::property("score", score));
        return list;
    }
};

TEST(PfValues, PropertiesOfValueAndTextTypes)
{
    EXPECT_TRUE(pf::f_getProperties(nullptr).empty());

    Champion c;
    // Passed through the base type to show that the virtual call still finds the derived list with
    // score at its end.
    reef::PropertySource const* as_base = &c;
    auto const props = pf::f_getProperties(as_base);
    std::vector<std::string> names;
    for (auto const& kv : props)
        names.push_back(kv.first);
    EXPECT_EQ(names, (std::vector<std::string>{"id", "name", "seat", "note", "reads", "score"}));
    EXPECT_EQ(std::any_cast<int>(props[0].second), 7);
    EXPECT_EQ(std::any_cast<std::string>(props[1].second), "ann");
    EXPECT_EQ(std::any_cast<Seat>(props[2].second), Seat::right);
    EXPECT_EQ(std::any_cast<Builder>(props[3].second).text, "x");
    EXPECT_EQ(std::any_cast<double>(props[5].second), 2.5);
    // The skipped computed property was read as well.
    EXPECT_EQ(c.reads, 2);
}

} // namespace
