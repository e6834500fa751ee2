#pragma once
// A table's spawn schedule: what enters the water and when, drawn from the
// table's own generator, so a seed gives the same fish in the same order.
// Times are the server clock in seconds; the table turns orders into fish.
#include <cstdint>
#include <vector>

#include "table/fish_catalog.hpp"
#include "tools/tableserver/random.hpp"

namespace reef::tableserver {

struct SpawnOrder {
    enum class Kind : std::uint8_t { opening, single, group, boss, phoenix, flood };
    Kind kind = Kind::single;
    int bh = 0;
    int xl = 0;
    // When the (first) fish is at its route's start.
    double start = 0;
    int count = 1;
    double spacing = 0;
};

class SpawnSchedule {
public:
    // first_phoenix > 0: the first phoenix is due that many seconds after
    // the table opens, instead of 90-120 (to see one without waiting).
    SpawnSchedule(table::FishCatalog const& catalog, std::uint64_t seed, double first_phoenix = 0);

    // The table got its first player at now: the opening fish (already on
    // their way, as one batch) and the first due times.
    std::vector<SpawnOrder> start(double now);
    // Orders due at or before now, oldest first.
    void take_due(double now, bool phoenix_in_water, std::vector<SpawnOrder>& out);

private:
    int pick(std::vector<int> const& pool);
    int any_route();
    SpawnOrder single_fish(double due);

    table::FishCatalog const& m_catalog;
    Random m_random;
    std::vector<int> m_small, m_middle, m_bosses;
    int m_phoenix = 0;
    double m_first_phoenix = 0;
    double m_next_single = 0;
    double m_next_group = 0;
    double m_next_boss = 0;
    double m_next_phoenix = 0;
};

} // namespace reef::tableserver
