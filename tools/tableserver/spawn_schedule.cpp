#include "tools/tableserver/spawn_schedule.hpp"

#include <cmath>

#include "tools/tableserver/rules.hpp"

namespace reef::tableserver {

SpawnSchedule::SpawnSchedule(table::FishCatalog const& catalog, std::uint64_t seed, double first_phoenix)
    : m_catalog(catalog), m_random(seed), m_first_phoenix(first_phoenix)
{
    for (auto const& s : catalog.all_species()) {
        if (s.bh == phoenix_bh)
            m_phoenix = s.bh;
        else if (s.boss)
            m_bosses.push_back(s.bh);
        else if (s.multiple < 10)
            m_small.push_back(s.bh);
        else
            m_middle.push_back(s.bh);
    }
    // A catalogue without some kind falls back on what it has.
    if (m_small.empty())
        m_small.push_back(catalog.default_species().bh);
    if (m_middle.empty())
        m_middle = m_small;
    if (m_bosses.empty())
        m_bosses = m_middle;
}

int SpawnSchedule::pick(std::vector<int> const& pool)
{
    return pool[static_cast<std::size_t>(m_random.pick(0, static_cast<int>(pool.size()) - 1))];
}

int SpawnSchedule::any_route()
{
    auto const& routes = m_catalog.all_routes();
    return routes[static_cast<std::size_t>(m_random.pick(0, static_cast<int>(routes.size()) - 1))].xl();
}

SpawnOrder SpawnSchedule::single_fish(double due)
{
    SpawnOrder o;
    o.kind = SpawnOrder::Kind::single;
    o.bh = m_random.unit() < 0.75 ? pick(m_small) : pick(m_middle);
    o.xl = any_route();
    // A single fish goes out as one 产生新鱼, whose date-time keeps whole seconds only.
    o.start = std::floor(due) + 1;
    return o;
}

std::vector<SpawnOrder> SpawnSchedule::start(double now)
{
    std::vector<SpawnOrder> opening;
    for (int i = 0; i < 8; ++i) {
        SpawnOrder o;
        o.kind = SpawnOrder::Kind::opening;
        o.bh = m_random.unit() < 0.75 ? pick(m_small) : pick(m_middle);
        o.xl = any_route();
        auto const& s = *m_catalog.species(o.bh);
        auto const& r = *m_catalog.route(o.xl);
        // Somewhere along the first two thirds of its way, so the water is not empty.
        o.start = now - m_random.between(0.1, 0.66) * table::FishCatalog::swim_seconds(s, r);
        opening.push_back(o);
    }
    m_next_single = now + m_random.between(0.8, 1.6);
    m_next_group = now + m_random.between(10, 14);
    m_next_boss = now + m_random.between(40, 60);
    m_next_phoenix = now + m_random.between(90, 120);
    if (m_first_phoenix > 0)
        m_next_phoenix = now + m_first_phoenix;
    return opening;
}

void SpawnSchedule::take_due(double now, bool phoenix_in_water, std::vector<SpawnOrder>& out)
{
    // One order at a time, the earliest due first: each draws from the one
    // generator, so drawing them kind by kind would make a seed's fish depend
    // on where the table's ticks fall.
    for (;;) {
        double* const kinds[] = {&m_next_single, &m_next_group, &m_next_boss, m_phoenix ? &m_next_phoenix : nullptr};
        double* next = nullptr;
        for (double* due : kinds)
            if (due && (!next || *due < *next))
                next = due;
        if (*next > now)
            return;
        if (next == &m_next_single) {
            out.push_back(single_fish(m_next_single));
            m_next_single += m_random.between(0.8, 1.6);
        } else if (next == &m_next_group) {
            SpawnOrder o;
            o.kind = SpawnOrder::Kind::group;
            o.bh = pick(m_small);
            o.xl = any_route();
            o.count = m_random.pick(5, 8);
            o.spacing = 0.6;
            o.start = m_next_group + 1;
            out.push_back(o);
            m_next_group += m_random.between(10, 14);
        } else if (next == &m_next_boss) {
            SpawnOrder o;
            o.kind = SpawnOrder::Kind::boss;
            o.bh = pick(m_bosses);
            o.xl = any_route();
            o.start = std::floor(m_next_boss) + 1;
            out.push_back(o);
            m_next_boss += m_random.between(40, 60);
        } else if (phoenix_in_water) {
            // Looked at again shortly; one phoenix at a time.
            m_next_phoenix += 5;
        } else {
            SpawnOrder o;
            o.kind = SpawnOrder::Kind::phoenix;
            o.bh = m_phoenix;
            o.xl = any_route();
            o.start = std::floor(m_next_phoenix) + 1;
            out.push_back(o);
            m_next_phoenix += m_random.between(90, 120);
        }
    }
}

} // namespace reef::tableserver
