/*
 * Runs one table: its seats, robots, fish, shots and payouts. Seating the first player activates
 * it and losing the last one deactivates it; in between, tick drives the timed work. fire takes
 * the stake and records a bullet in the seat; hit or robot_hit later finds that record and passes
 * it to resolve, which decides the kill and pays. Results go out as frames to the connected
 * clients of the table. Jackpots are indexed by room, not by table.
 */
#include "tools/tableserver/table.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tools/tableserver/server_clock.hpp"

namespace reef::tableserver {
namespace {

// Indexed by seat: seat 0 is at (-180, -590), seat 2 diagonally opposite at (180, 590). Robot
// shots take their angle from here.
constexpr float cannon_x[seats_per_table] = {-180, 180, 180, -180};
constexpr float cannon_y[seats_per_table] = {-590, -590, 590, 590};
constexpr float field_half_width = 360;
constexpr float field_half_height = 640;

// Seconds to wire ticks; whole seconds and milliseconds stay exact, which a
// double multiplied by 1e7 does not at today's dates.
std::int64_t wire_ticks(double seconds)
{
    // 1000.25 splits into 1000 whole seconds and 250 ms. A fraction of 0.9996 rounds to 1000 ms,
    // which the sum carries into the next second.
    double const whole = std::floor(seconds);
    auto const ms = static_cast<std::int64_t>(std::llround((seconds - whole) * 1000));
    return static_cast<std::int64_t>(whole) * DateTime::ticks_per_second + ms * DateTime::ticks_per_millisecond;
}

// Distinct per table while desk stays under 64: room 1, desk 2 gives 66.
std::uint64_t table_key(int room, int desk) { return static_cast<std::uint64_t>(room * 64 + desk); }

// The limit is tested before multiplying, so n cannot overflow: the largest n let through,
// 214748363, gives at most 2147483639. A larger number, a non-digit or an empty uid gives 0.
std::int32_t uid_number(std::string const& uid)
{
    std::int32_t n = 0;
    for (char c : uid) {
        if (c < '0' || c > '9' || n > 214748363)
            return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

} // namespace

// The robots have a generator of their own, so their draws, which depend on ticks and on the fish
// in view, do not shift the fish schedule.
Table::Table(TableContext const& context, int room, int desk)
    : m_ctx(context), m_room(room), m_desk(desk),
      m_schedule(*context.catalog, mix64(context.seed) ^ mix64(table_key(room, desk)), context.first_phoenix),
      m_robot_random(mix64(context.seed + 0x51ED) ^ mix64(table_key(room, desk) + 7))
{
}

std::string Table::lobby_code() const
{
    std::string code(seats_per_table, '-');
    for (int th = 0; th < seats_per_table; ++th)
        code[th] = m_seats[th].kind == SeatKind::player ? 'P' : m_seats[th].kind == SeatKind::robot ? 'R' : '-';
    return code;
}

// The lowest seat with a connected player; robot_hit takes reports from this seat alone. -1 while
// no player is connected, for instance when the only one is in the grace period.
int Table::reporter() const
{
    for (int th = 0; th < seats_per_table; ++th)
        if (m_seats[th].kind == SeatKind::player && m_seats[th].client)
            return th;
    return -1;
}

std::int64_t Table::money(int th) const
{
    auto const& s = m_seats[th];
    if (s.kind == SeatKind::player)
        return s.user->money;
    return s.kind == SeatKind::robot ? s.robot_money : 0;
}

void Table::add_money(int th, std::int64_t delta)
{
    auto& s = m_seats[th];
    if (s.kind == SeatKind::player)
        m_ctx.store->set_money(*s.user, s.user->money + delta);
    else if (s.kind == SeatKind::robot)
        s.robot_money += delta;
    // Only marks the change; tick sends the balances later, so many shots share one frame.
    m_balances_changed = true;
}

void Table::send_to_table(std::string const& frame)
{
    for (auto& s : m_seats)
        if (s.client)
            s.client->send(frame);
}

// A player returning to a seat still held keeps it; any other occupant is cleared out first.
// Either way the bullets start afresh. The new client hears its login and seat number first, then
// the seats with robots already filled in, then the fish.
void Table::seat_player(int th, Client& client, User& user, double now)
{
    auto& s = m_seats[th];
    bool const returning = s.kind == SeatKind::player && s.uid == client.uid;
    if (!returning) {
        clear_seat(th);
        s.kind = SeatKind::player;
        s.uid = client.uid;
        s.name = "玩家" + client.uid;
    }
    s.user = &user;
    s.client = &client;
    s.grace_until = 0;
    // Ordinals count from the login, as the client's own count of its bullets does.
    s.next_ordinal = 1;
    s.bullets.clear();
    s.fire_tokens = bullets_per_second;
    s.tokens_at = now;
    client.table = this;
    client.seat = th;
    // Must come before water_frame below, which is how the player gets the opening fish.
    if (!m_active)
        activate(now);
    fill_robots(now);
    auto const& r = rule();
    client.send(json_frame({{"exe", "登陆成功"},
                            {"uid", s.uid},
                            {"name", s.name},
                            {"scenes_i", std::to_string(m_room + 1)},
                            {"desk_i", std::to_string(m_desk + 1)},
                            {"th", std::to_string(th)},
                            {"money", std::to_string(user.money)},
                            {"min_bs", std::to_string(r.min_multiple)},
                            {"max_bs", std::to_string(r.max_multiple)}}));
    send_seats();
    client.send(water_frame(now));
}

// The client is unhooked first, so it keeps no pointer to this table. The uid is copied because
// the reset wipes it, and on_player_gone runs last, when the seat already reads as empty.
void Table::clear_seat(int th)
{
    auto& s = m_seats[th];
    if (s.client) {
        s.client->table = nullptr;
        s.client->seat = -1;
    }
    std::string const uid = s.kind == SeatKind::player ? s.uid : std::string();
    s = Seat{};
    if (!uid.empty() && m_ctx.on_player_gone)
        m_ctx.on_player_gone(uid);
}

void Table::leave(int th, double now)
{
    if (m_seats[th].kind != SeatKind::player)
        return;
    clear_seat(th);
    bool const anyone =
        std::any_of(std::begin(m_seats), std::end(m_seats), [](Seat const& s) { return s.kind == SeatKind::player; });
    if (!anyone) {
        deactivate();
        return;
    }
    fill_robots(now);
    send_seats();
}

// The seat stays the player's for grace_seconds; seat_player takes them back until tick finds the
// time over and calls leave.
void Table::drop_connection(int th, double now)
{
    auto& s = m_seats[th];
    if (s.kind != SeatKind::player || !s.client)
        return;
    s.client = nullptr;
    s.grace_until = now + m_ctx.grace_seconds;
    // The reporter may have changed.
    send_seats();
}

std::optional<double> Table::next_grace_end() const
{
    std::optional<double> end;
    for (auto const& s : m_seats)
        if (s.kind == SeatKind::player && !s.client && (!end || s.grace_until < *end))
            end = s.grace_until;
    return end;
}

// Runs whenever a closed table gets a player, not once per table. The schedule's generator is not
// reseeded, so a reopened table draws on from where it stood.
void Table::activate(double now)
{
    m_active = true;
    m_fish.clear();
    for (auto const& order : m_schedule.start(now))
        spawn(order, now);
    m_next_flood = now;
}

void Table::deactivate()
{
    for (int th = 0; th < seats_per_table; ++th)
        clear_seat(th);
    // A table without players forgets its fish.
    m_fish.clear();
    m_active = false;
    m_balances_changed = false;
}

void Table::fill_robots(double now)
{
    if (!m_ctx.robots)
        return;
    for (int th = 0; th < seats_per_table; ++th)
        if (m_seats[th].kind == SeatKind::empty)
            make_robot(th, now);
}

void Table::make_robot(int th, double now)
{
    auto& s = m_seats[th];
    s = Seat{};
    s.kind = SeatKind::robot;
    s.name = "机器人" + std::to_string(th + 1);
    s.robot_money = 1000 * static_cast<std::int64_t>(rule().max_multiple);
    s.next_robot_shot = now + m_robot_random.between(0.5, 1.5);
}

std::string Table::seats_frame() const
{
    Dict f{{"exe", "座位"}};
    for (int th = 0; th < seats_per_table; ++th) {
        auto const& s = m_seats[th];
        std::string const k = "s" + std::to_string(th) + "_";
        f.append_new(k + "kind", std::string(1, lobby_code()[th]));
        f.append_new(k + "name", s.name);
        f.append_new(k + "money", std::to_string(money(th)));
    }
    f.append_new("reporter", std::to_string(reporter()));
    return json_frame(f);
}

void Table::send_seats() { send_to_table(seats_frame()); }

std::string Table::water_frame(double now) const
{
    std::vector<产生新鱼> fish;
    fish.reserve(m_fish.size());
    // Fish past their end may still be in m_fish for late hits but are left out here; fish that
    // have yet to start are included.
    for (auto const& [id, f] : m_fish)
        if (f.end > now)
            fish.push_back(f.wire);
    return fish_batch_frame(fish);
}

// An unknown species or route falls back on the default. The wire fields are taken from what was
// found, not from the arguments, so the client is told of the same fish the server keeps.
Table::Fish& Table::add_fish(int bh, int xl, double start, bool flood)
{
    auto const& catalog = *m_ctx.catalog;
    Fish f;
    f.species = catalog.species(bh) ? catalog.species(bh) : &catalog.default_species();
    f.route = catalog.route(xl) ? catalog.route(xl) : &catalog.default_route();
    // Milliseconds are what a batch carries; both sides then hold the same start.
    f.start = std::round(start * 1000) / 1000;
    f.end = f.start + table::FishCatalog::swim_seconds(*f.species, *f.route);
    f.flood = flood;
    f.wire.id = m_next_fish_id++;
    f.wire.bh = static_cast<std::uint16_t>(f.species->bh);
    f.wire.xl = static_cast<std::uint8_t>(f.route->xl());
    f.wire.bs = static_cast<std::uint16_t>(f.species->multiple);
    f.wire.start_time = ServerClock::wire(wire_ticks(f.start));
    auto const id = f.wire.id;
    return m_fish.insert_or_assign(id, std::move(f)).first->second;
}

void Table::spawn(SpawnOrder const& order, double now)
{
    (void)now;
    using Kind = SpawnOrder::Kind;
    // A start of 100 with spacing 0.6 gives 100, 100.6, 101.2 and so on. The group is cut short
    // when the table reaches fish_per_table, and what fits goes out as one batch.
    if (order.kind == Kind::group) {
        std::vector<产生新鱼> batch;
        for (int i = 0; i < order.count && m_fish.size() < fish_per_table; ++i)
            batch.push_back(add_fish(order.bh, order.xl, order.start + i * order.spacing, false).wire);
        if (!batch.empty())
            send_to_table(fish_batch_frame(batch));
        return;
    }
    if (m_fish.size() >= fish_per_table)
        return;
    auto const& f = add_fish(order.bh, order.xl, order.start, false);
    // Opening fish reach the player in seat_player's water frame; sending them here as well would
    // deliver them twice.
    if (order.kind != Kind::opening)
        send_to_table(binary_frame(f.wire));
}

// Ordinals are unique among a seat's records, so the first match settles it: a spent or too old
// bullet gives null.
Table::Bullet* Table::find_bullet(Seat& seat, std::uint32_t ordinal, double now)
{
    for (auto& b : seat.bullets)
        if (b.ordinal == ordinal)
            return !b.spent && now - b.fired_at <= bullet_hit_window_seconds ? &b : nullptr;
    return nullptr;
}

// Refusals come before anything is charged or recorded. Once a shot is accepted, the stake leaves
// the balance, a share goes to the room's jackpot, and the bullet is recorded with its stake, from
// which a later hit is paid.
std::optional<Refusal> Table::fire(int th, 新建子弹 const& m, double now)
{
    auto& s = m_seats[th];
    auto const& r = rule();
    float const bs = m.zd_bs;
    // isfinite comes first so that NaN and infinity never reach the cast to int; the floor test
    // turns down fractions such as 2.5.
    if (!std::isfinite(bs) || bs != std::floor(bs) || bs < static_cast<float>(r.min_multiple) ||
        bs > static_cast<float>(r.max_multiple))
        return Refusal::bad_multiple;
    auto const multiple = static_cast<int>(bs);
    std::size_t live = 0;
    for (auto const& b : s.bullets)
        live += !b.spent && now - b.fired_at < bullet_live_seconds;
    // Tokens grow with the time since the last refill, up to one second's worth, and a shot takes
    // one. At a rate of 10, say, 0.2 s adds 2.
    s.fire_tokens = std::min(bullets_per_second, s.fire_tokens + (now - s.tokens_at) * bullets_per_second);
    s.tokens_at = now;
    if (live >= live_bullets_server || s.fire_tokens < 1)
        return Refusal::too_many_bullets;
    if (money(th) < multiple)
        return Refusal::balance_short;
    s.fire_tokens -= 1;
    add_money(th, -multiple);
    (*m_ctx.jackpots)[static_cast<std::size_t>(m_room)] += multiple * jackpot_share;
    std::uint32_t const ordinal = s.next_ordinal++;
    s.bullets.push_back({ordinal, multiple, now, false});
    // Records are in firing order, so the oldest is at the front and trimming can stop at the
    // first one worth keeping.
    while (s.bullets.size() > bullet_records_per_seat ||
           (!s.bullets.empty() && now - s.bullets.front().fired_at > bullet_hit_window_seconds))
        s.bullets.pop_front();
    ++m_ctx.counters->bullets;
    float rotation = std::fmod(m.rotation_z, 360.0f);
    新子弹成功 out;
    out.rotation_z = rotation;
    out.th = static_cast<std::uint8_t>(th);
    // Only the low byte of the ordinal fits: ordinal 300 goes out as 44.
    out.is_kp_state = static_cast<std::uint8_t>(ordinal & 0xFF);
    send_to_table(binary_frame(out));
    return std::nullopt;
}

void Table::hit(int th, 子弹击中 const& m, double now)
{
    ++m_ctx.counters->hits;
    // A player's hit names the full ordinal, and those start at 1, so zero or less matches no
    // bullet.
    if (m.client_zd_id <= 0) {
        ++m_ctx.counters->hits_ignored;
        return;
    }
    Bullet* b = find_bullet(m_seats[th], static_cast<std::uint32_t>(m.client_zd_id), now);
    if (!b) {
        ++m_ctx.counters->hits_ignored;
        return;
    }
    resolve(th, *b, m.yu_id, m.zd_bs, now);
}

void Table::robot_hit(int th, 子弹机器人击中 const& m, double now)
{
    ++m_ctx.counters->hits;
    if (reporter() != th) {
        ++m_ctx.counters->robot_reports_ignored;
        return;
    }
    int const robot = m.th;
    // Zero is allowed here, unlike in hit: the id is a low byte, and ordinal 256 has low byte 0.
    if (robot >= seats_per_table || m_seats[robot].kind != SeatKind::robot || m.client_zd_id < 0 ||
        m.client_zd_id > 0xFF) {
        ++m_ctx.counters->hits_ignored;
        return;
    }
    // The newest bullet with that low byte: within the window a robot fires
    // far fewer than 256, so it names one bullet.
    auto& bullets = m_seats[robot].bullets;
    Bullet* b = nullptr;
    for (auto it = bullets.rbegin(); it != bullets.rend(); ++it)
        if ((it->ordinal & 0xFF) == static_cast<std::uint32_t>(m.client_zd_id)) {
            if (!it->spent && now - it->fired_at <= bullet_hit_window_seconds)
                b = &*it;
            break;
        }
    if (!b) {
        ++m_ctx.counters->hits_ignored;
        return;
    }
    resolve(robot, *b, m.yu_id, m.zd_bs, now);
}

// Expects an unspent bullet within its window, as find_bullet and robot_hit ensure. A hit on an
// absent fish returns before the bullet is spent, so it can still hit another; past that point it
// is used up whether or not the fish dies.
void Table::resolve(int th, Bullet& bullet, std::int32_t fish_id, float claimed_multiple, double now)
{
    auto it = m_fish.find(fish_id);
    if (it == m_fish.end() || it->second.flood || now < it->second.start - route_tolerance_seconds ||
        now > it->second.end + route_tolerance_seconds) {
        ++m_ctx.counters->hits_ignored;
        return;
    }
    bullet.spent = true;
    // A differing claim is only counted; the payout uses the multiple recorded at firing.
    if (claimed_multiple != static_cast<float>(bullet.multiple))
        ++m_ctx.counters->multiple_differs;
    int const yu_bs = it->second.wire.bs;
    // Dividing by the fish's multiple evens out the payback: with return_rate 0.9, a fish of 20
    // dies with chance 0.045 and pays 20 stakes, on average 0.9 of a stake.
    double const chance = std::min(1.0, m_ctx.return_rate / yu_bs);
    // A hash rather than a generator, so the outcome does not depend on the order in which hits
    // arrive. The seat sits in the upper 32 bits, which keeps equal ordinals of two seats apart.
    double const draw = unit_hash(m_ctx.seed, table_key(m_room, m_desk), static_cast<std::uint32_t>(fish_id),
                                  (static_cast<std::uint64_t>(th) << 32) | bullet.ordinal);
    if (draw >= chance)
        return;
    ++m_ctx.counters->kills;
    int const bh = it->second.wire.bh;
    m_fish.erase(it);
    std::int64_t const credit = static_cast<std::int64_t>(bullet.multiple) * yu_bs;
    add_money(th, credit);
    鱼爆炸 boom;
    boom.id = fish_id;
    boom.zd_bs = static_cast<float>(bullet.multiple);
    boom.yu_bs = static_cast<std::uint16_t>(yu_bs);
    boom.th = static_cast<std::uint8_t>(th);
    // The balance after the catch but before a jackpot prize, which is added further down.
    boom.money = static_cast<float>(money(th));
    boom.add_money = static_cast<float>(credit);
    send_to_table(binary_frame(boom));
    auto const& seat = m_seats[th];
    if (bh == phoenix_bh) {
        double& pool = (*m_ctx.jackpots)[static_cast<std::size_t>(m_room)];
        // Whole units are paid: a pool of 1234.7 pays 1234, and the rest goes when the pool
        // returns to its start value.
        auto const prize = static_cast<std::int64_t>(std::floor(pool));
        add_money(th, prize);
        pool = static_cast<double>(jackpot_start_per_min_multiple * rule().min_multiple);
        下发凤凰彩金 jackpot;
        jackpot.fh_uid = seat.kind == SeatKind::player ? uid_number(seat.uid) : 0;
        jackpot.money = static_cast<float>(prize);
        jackpot.realname = seat.name;
        send_to_table(binary_frame(jackpot));
        凤凰死亡唱名 call;
        call.realname = seat.name;
        call.scenes = static_cast<std::uint8_t>(m_room + 1);
        call.desk = static_cast<std::uint16_t>(m_desk + 1);
        m_ctx.to_every_table(binary_frame(call));
    }
    if (yu_bs >= big_catch_multiple) {
        捕获广播 news;
        news.realname = seat.name;
        news.scenes = static_cast<std::uint8_t>(m_room + 1);
        news.desk = static_cast<std::uint16_t>(m_desk + 1);
        news.yu_bs = static_cast<std::uint16_t>(yu_bs);
        news.zd_bs = static_cast<float>(bullet.multiple);
        news.ybh = static_cast<std::uint16_t>(bh);
        m_ctx.to_every_table(binary_frame(news));
    }
}

void Table::aim(int th, 玩家瞄准 const& m)
{
    主机下发玩家瞄准 out;
    out.th = static_cast<std::uint8_t>(th);
    out.yu_id = m.yu_id;
    out.is_mz = m.is_mz ? 1 : 0;
    out.money = static_cast<float>(money(th));
    send_to_table(binary_frame(out));
}

void Table::stop_fire(int th)
{
    下发停止发炮 out;
    out.th = static_cast<std::uint8_t>(th);
    out.money = static_cast<float>(money(th));
    send_to_table(binary_frame(out));
}

// Does for robots what fire does for players, but the pace is set by next_robot_shot instead of
// tokens and a short balance is topped up instead of refused. Hits are not worked out here; they
// come in through robot_hit.
void Table::robots_fire(double now)
{
    static constexpr int steps[] = {1, 2, 5, 10};
    for (int th = 0; th < seats_per_table; ++th) {
        auto& s = m_seats[th];
        if (s.kind != SeatKind::robot || now < s.next_robot_shot)
            continue;
        // Late by more than a shot (a stalled loop): start again from now
        // rather than fire a burst.
        if (now - s.next_robot_shot > 1.5)
            s.next_robot_shot = now;
        // Moved on before the target check, so a robot with nothing to aim at waits for its next
        // turn instead of looking again at the next tick.
        s.next_robot_shot += m_robot_random.between(0.5, 1.5);
        std::vector<glm::vec2> targets;
        for (auto const& [id, f] : m_fish) {
            if (f.flood)
                continue;
            auto const pose = table::FishCatalog::pose(*f.species, *f.route, now - f.start);
            if (pose && std::abs(pose->position.x) < field_half_width && std::abs(pose->position.y) < field_half_height)
                targets.push_back(pose->position);
        }
        if (targets.empty())
            continue;
        auto const target = targets[static_cast<std::size_t>(m_robot_random.pick(0, int(targets.size()) - 1))];
        // With a range of 10 to 50 the steps give 10, 20, 50, and 100 cut down to 50.
        int const multiple = std::min(rule().max_multiple, rule().min_multiple * steps[m_robot_random.pick(0, 3)]);
        if (s.robot_money < multiple)
            s.robot_money = 1000 * static_cast<std::int64_t>(rule().max_multiple);
        add_money(th, -multiple);
        (*m_ctx.jackpots)[static_cast<std::size_t>(m_room)] += multiple * jackpot_share;
        std::uint32_t const ordinal = s.next_ordinal++;
        s.bullets.push_back({ordinal, multiple, now, false});
        while (s.bullets.size() > bullet_records_per_seat ||
               (!s.bullets.empty() && now - s.bullets.front().fired_at > bullet_hit_window_seconds))
            s.bullets.pop_front();
        ++m_ctx.counters->robot_bullets;
        float const dx = target.x - cannon_x[th];
        float const dy = target.y - cannon_y[th];
        新子弹成功 out;
        // Zero degrees points along +y and positive angles turn towards -x: dx 0, dy 100 gives 0,
        // and dx -100, dy 100 gives 45.
        out.rotation_z = static_cast<float>(std::atan2(-dx, dy) * 180.0 / std::numbers::pi);
        out.th = static_cast<std::uint8_t>(th);
        out.is_kp_state = static_cast<std::uint8_t>(ordinal & 0xFF);
        send_to_table(binary_frame(out));
    }
}

void Table::forget_old(double now)
{
    // Fish are kept past their end by the tolerance resolve allows, so a late hit still finds its
    // fish.
    for (auto it = m_fish.begin(); it != m_fish.end();)
        it = now > it->second.end + route_tolerance_seconds ? m_fish.erase(it) : std::next(it);
}

void Table::tick(double now)
{
    // The order below matters: old fish go before the phoenix check, so one that has left does not
    // hold back the next; spawns come before robots pick targets; balances go last, so the frame
    // includes this tick's shots.
    if (!m_active)
        return;
    for (int th = 0; th < seats_per_table; ++th) {
        auto const& s = m_seats[th];
        if (s.kind == SeatKind::player && !s.client && s.grace_until <= now) {
            leave(th, now);
            if (!m_active)
                return;
        }
    }
    forget_old(now);
    bool const phoenix =
        std::any_of(m_fish.begin(), m_fish.end(), [](auto const& kv) { return kv.second.wire.bh == phoenix_bh; });
    m_due.clear();
    m_schedule.take_due(now, phoenix, m_due);
    for (auto const& order : m_due)
        spawn(order, now);
    if (m_ctx.fish_flood > 0 && now >= m_next_flood) {
        // Sent, never kept: the flood tries the client's bounds, not the server's.
        m_next_flood = now + 10;
        std::vector<产生新鱼> flood;
        auto const& routes = m_ctx.catalog->all_routes();
        for (int i = 0; i < m_ctx.fish_flood; ++i) {
            产生新鱼 f;
            // Ids come from the same counter as those of kept fish, so the two do not clash; a hit
            // on a flood fish finds nothing in m_fish and is ignored.
            f.id = m_next_fish_id++;
            f.bh = static_cast<std::uint16_t>(m_ctx.catalog->default_species().bh);
            f.xl = static_cast<std::uint8_t>(routes[static_cast<std::size_t>(i) % routes.size()].xl());
            f.bs = static_cast<std::uint16_t>(m_ctx.catalog->default_species().multiple);
            f.start_time = ServerClock::wire(wire_ticks(now + 1 + i * 0.01));
            flood.push_back(f);
        }
        send_to_table(fish_batch_frame(flood));
    }
    robots_fire(now);
    // At most one frame per interval; a change made sooner stays marked and goes out in a later
    // tick.
    if (m_balances_changed && now - m_balances_sent_at >= balance_frame_interval_seconds) {
        m_balances_changed = false;
        m_balances_sent_at = now;
        Dict f{{"exe", "余额"}};
        for (int th = 0; th < seats_per_table; ++th)
            f.append_new("m" + std::to_string(th), std::to_string(money(th)));
        send_to_table(json_frame(f));
    }
}

} // namespace reef::tableserver
