/*
 * Checks the catalogue against the shipped fish table and against small broken JSON texts. The
 * first two tests load the shipped file through one helper, then look at its contents, at where
 * its routes end and at poses along a single route. The last test passes try_parse texts that each
 * break one rule and looks for a fragment of the message in the error it sets.
 */
#include "table/fish_catalog.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include <glm/geometric.hpp>

using reef::table::FishCatalog;

namespace {

// Reads the file afresh on each call and returns it by value. The caller's local owns the species
// and routes, so references into it last as long as that local.
FishCatalog shipped()
{
    std::string error;
    auto c = FishCatalog::try_load(REEF_FISH_TABLE_SOURCE, error);
    EXPECT_TRUE(c) << error;
    return *c;
}

} // namespace

TEST(FishCatalog, ShippedFileHasTheSpeciesAndRoutesTheTableNeeds)
{
    auto const c = shipped();
    EXPECT_GE(c.all_species().size(), 8u);
    // ASSERT stops the test here, because the next line dereferences the pointer.
    ASSERT_NE(c.species(10), nullptr);
    EXPECT_EQ(c.species(10)->name, "凤凰");
    EXPECT_EQ(c.species(99), nullptr);
    EXPECT_EQ(c.route(300), nullptr);
    // Every route starts and ends off the 720 x 1280 field, so fish enter and leave unseen.
    auto const off_field = [](glm::vec2 p) { return std::abs(p.x) > 360 + 20 || std::abs(p.y) > 640 + 20; };
    // Either axis is enough: an end at (-400, 0) passes on x alone, since 400 is more than 380.
    for (auto const& r : c.all_routes()) {
        EXPECT_TRUE(off_field(r.at(0).position)) << "route " << r.xl();
        EXPECT_TRUE(off_field(r.at(1).position)) << "route " << r.xl();
    }
}

TEST(FishCatalog, PoseWalksTheRouteAtConstantSpeedAndOnlyWhileInTheWater)
{
    auto const c = shipped();
    auto const& s = *c.species(1);
    auto const& r = *c.route(0);
    double const total = FishCatalog::swim_seconds(s, r);
    EXPECT_NEAR(total, r.duration() / s.speed, 1e-9);
    EXPECT_FALSE(FishCatalog::pose(s, r, -0.01));
    EXPECT_FALSE(FishCatalog::pose(s, r, total + 0.01));
    // NaN compares false with every bound, so a plain "before 0 or after total" check would let it
    // through.
    EXPECT_FALSE(FishCatalog::pose(s, r, std::nan("")));
    // Equal steps in time cover equal lengths of the route.
    float const step = r.length() / 10;
    // The ten steps run from the start to the end of the swim, so both ends must still count as in
    // the water.
    for (int i = 0; i < 10; ++i) {
        auto const a = FishCatalog::pose(s, r, total * i / 10);
        auto const b = FishCatalog::pose(s, r, total * (i + 1) / 10);
        ASSERT_TRUE(a && b);
        float const chord = glm::length(b->position - a->position);
        // A chord cannot be longer than the arc it spans, and a bend makes it shorter. For a route
        // 1000 long the step is 100, and each chord must lie above 80 and at most at 100.5.
        EXPECT_LE(chord, step + 0.5f);
        EXPECT_GT(chord, step * 0.8f);
    }
    // The heading points the way the fish moves.
    auto const p = *FishCatalog::pose(s, r, total * 0.5);
    auto const q = *FishCatalog::pose(s, r, total * 0.5 + 0.05);
    glm::vec2 const d = q.position - p.position;
    float const heading = std::atan2(d.y, d.x) * 180.0f / 3.14159265f;
    // remainder folds the difference into -180 to 180, so headings of 359 and -1 degrees differ by
    // 0, not 360.
    EXPECT_NEAR(std::remainder(heading - p.heading_degrees, 360.0f), 0.0f, 5.0f);
}

TEST(FishCatalog, RefusesMalformedFilesNamingTheFault)
{
    struct Case {
        char const* json;
        char const* says;
    };
    // The cases about routes carry one valid species, so that parsing gets as far as the routes.
    Case const cases[] = {
        {"[]", "not a JSON object"},
        {R"({"version": 2})", "version"},
        {R"({"version": 1, "species": []})", "no species"},
        {R"({"version": 1, "species": [{"bh": 1}]})", "species 0"},
        {R"({"version": 1, "species": [{"bh": 1, "multiple": 0, "radius": 1, "speed": 1, "sprite": "a", "frames": 1, "size": [1, 1]}]})",
         "out of range"},
        {R"({"version": 1, "species": [{"bh": 1, "multiple": 2, "radius": 1, "speed": 1, "sprite": "a", "frames": 1, "size": [1, 1]},
             {"bh": 1, "multiple": 2, "radius": 1, "speed": 1, "sprite": "a", "frames": 1, "size": [1, 1]}]})",
         "twice"},
        {R"({"version": 1, "species": [{"bh": 1, "multiple": 2, "radius": 1, "speed": 1, "sprite": "a", "frames": 1, "size": [1, 1]}],
             "routes": [{"xl": 0, "duration": 5, "points": [[0, 0]]}]})",
         "route 0"},
        {R"({"version": 1, "species": [{"bh": 1, "multiple": 2, "radius": 1, "speed": 1, "sprite": "a", "frames": 1, "size": [1, 1]}],
             "routes": [{"xl": 0, "duration": 5, "points": [[0, 0], [0, 0]]}]})",
         "do not go anywhere"},
    };
    for (auto const& c : cases) {
        // Fresh for each case, so a message left by an earlier case cannot satisfy the search.
        std::string error;
        EXPECT_FALSE(FishCatalog::try_parse(c.json, error)) << c.json;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}
