// The spawn schedule alone: a seed gives the same fish however the ticks fall.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "table/fish_catalog.hpp"
#include "tools/tableserver/spawn_schedule.hpp"

using reef::table::FishCatalog;
using reef::tableserver::SpawnOrder;
using reef::tableserver::SpawnSchedule;

namespace {

std::string describe(SpawnOrder const& o)
{
    return std::to_string(static_cast<int>(o.kind)) + " bh " + std::to_string(o.bh) + " xl " + std::to_string(o.xl) +
           " at " + std::to_string(o.start) + " x" + std::to_string(o.count);
}

// Five minutes of a table ticked every `step` seconds. The phoenix is never
// in the water: whether it is depends on the tick by nature.
std::vector<std::string> orders(FishCatalog const& catalog, double step)
{
    SpawnSchedule schedule(catalog, 42, 30);
    std::vector<std::string> seen;
    double const open = 1000;
    for (auto const& o : schedule.start(open))
        seen.push_back(describe(o));
    std::vector<SpawnOrder> due;
    for (double now = open; now < open + 300 + step; now += step) {
        due.clear();
        schedule.take_due(std::min(now, open + 300), false, due);
        for (auto const& o : due)
            seen.push_back(describe(o));
    }
    return seen;
}

TEST(SpawnSchedule, ASeedGivesTheSameOrdersWhateverTheTickLength)
{
    std::string error;
    auto catalog = FishCatalog::try_load(REEF_FISH_TABLE_SOURCE, error);
    ASSERT_TRUE(catalog) << error;
    auto const fine = orders(*catalog, 0.05);
    ASSERT_GT(fine.size(), 150u);
    for (double step : {0.37, 1.3, 4.9})
        EXPECT_EQ(orders(*catalog, step), fine) << "ticks of " << step << " s";
}

} // namespace
