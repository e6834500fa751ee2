/*
 * Keeps one client's picture of a fish-shooting table in step with the server. Decoded messages
 * enter through receive(), which picks a handler by the exe field; handlers check the values,
 * change seats, fish, bullets and balances, and queue events for the caller to collect with
 * take_events(). Player actions such as fire() and lock() send a request through the Outbox, and
 * the bullet or lock appears when the server's message comes back. step() runs once per frame and
 * advances fish by the estimated server time, and bullets, timers and held fire by dt. Shots,
 * locks and clock tests need an accepted login first.
 */
#include "table/table_state.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <glm/geometric.hpp>
#include <nlohmann/json.hpp>

#include "engine/base/log.hpp"
#include "table/wire_values.hpp"
#include "util/pf_dates.hpp"

namespace reef::table {
namespace {

constexpr float pi = 3.14159265358979f;
constexpr std::int64_t second = ServerClock::second;

// Whole amounts print without decimals, others with two: 250 gives "250", 12.5 gives "12.50".
std::string amount_text(double v)
{
    // The 1e15 bound keeps the cast to long long in range. NaN fails the first comparison and
    // infinity the second, so both go to snprintf.
    if (std::floor(v) == v && std::fabs(v) < 1e15)
        return std::to_string(static_cast<long long>(v));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// These codes answer a shot. on_refusal() uses them to decide whether a pending multiple has to
// come off the queue, so a new server code that refuses a shot belongs here too.
bool is_bullet_refusal(std::string const& code)
{
    return code == "balance_short" || code == "bad_multiple" || code == "too_many_bullets";
}

} // namespace

// The switch has no default, so a compiler can warn when a new Fault lacks a text.
char const* fault_name(Fault f)
{
    switch (f) {
    case Fault::unknown_species: return "unknown species";
    case Fault::unknown_route: return "unknown route";
    case Fault::bad_fish: return "malformed fish";
    case Fault::too_many_fish: return "more fish than the table keeps";
    case Fault::start_out_of_bounds: return "start_time out of bounds";
    case Fault::bad_amount: return "NaN, infinite or negative balance or multiple";
    case Fault::bad_seat: return "unknown seat";
    case Fault::bad_bullet: return "malformed bullet";
    case Fault::too_many_bullets: return "more bullets than a seat keeps";
    case Fault::unknown_fish_died: return "explosion of an unknown fish";
    case Fault::bad_clock: return "malformed clock answer";
    case Fault::bad_frame: return "malformed table frame";
    case Fault::count_: break;
    }
    return "?";
}

// The origin is the middle of the field. Seats 0 and 1 sit at negative y and 2 and 3 at positive
// y; the default branch takes any other number as seat 3, so callers check the seat first.
glm::vec2 cannon_position(int th)
{
    switch (th) {
    case 0: return {-180, -590};
    case 1: return {180, -590};
    case 2: return {180, 590};
    default: return {-180, 590};
    }
}

// Degrees, counter-clockwise, with 0 pointing to positive y: 0 gives (0, 1), 90 gives (-1, 0), 180
// gives (0, -1).
glm::vec2 heading_direction(float rotation_z)
{
    float const r = rotation_z * pi / 180;
    return {-std::sin(r), std::cos(r)};
}

// Inverse of heading_direction(), in degrees from -180 to 180. From (0, 0) to (-5, 0) it computes
// atan2(5, 0), which is 90. Equal points have no direction and give 0.
float rotation_towards(glm::vec2 from, glm::vec2 to)
{
    glm::vec2 const d = to - from;
    if (d.x == 0 && d.y == 0)
        return 0;
    return std::atan2(-d.x, d.y) * 180 / pi;
}

TableState::TableState(FishCatalog const& catalog, Outbox outbox, ClientClock clock)
    : m_catalog(catalog), m_out(std::move(outbox)), m_client_clock(clock ? std::move(clock) : system_client_ticks)
{
}

// Nanoseconds divided by 100 give 100 ns ticks since the Unix epoch; LongToDateTime then moves
// them to the tick scale of the wire dates, so they can be compared with start_time and
// server_time.
std::int64_t TableState::system_client_ticks()
{
    auto const unix_ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count() /
                            100;
    return pf::LongToDateTime(unix_ticks).ticks;
}

// Counts each refusal by kind but logs just the first, so a server repeating a bad message cannot
// flood the log.
void TableState::refuse(Fault f, std::string const& what)
{
    auto& n = m_faults[static_cast<std::size_t>(f)];
    if (n++ == 0)
        log_info(std::string("table: refused ") + fault_name(f) + ": " + what +
                 " (later ones of this kind are counted, not logged)");
}

// When the queue is full the new event is dropped and the older ones stay, so a caller that stops
// collecting loses the latest events. State changes do not depend on the event getting in.
void TableState::emit(TableEvent e)
{
    if (m_events.size() < max_events)
        m_events.push_back(std::move(e));
}

// Hands over the queue in order of arrival and leaves it empty, which makes room for further
// events.
std::vector<TableEvent> TableState::take_events()
{
    std::vector<TableEvent> out;
    out.swap(m_events);
    return out;
}

void TableState::trace(std::string const& ev, std::string const& fields_json)
{
    if (m_trace)
        m_trace(ev, fields_json);
}

void TableState::send(reef::wire::GameMessage const& m)
{
    if (m_out.send)
        m_out.send(m);
}

// The gate before any m_seats[th] access with a seat number from the wire. A missing number is
// refused like one out of range, and the caller must return on false.
bool TableState::valid_seat(std::optional<long long> th, char const* message)
{
    if (th && *th >= 0 && *th < seat_count)
        return true;
    refuse(Fault::bad_seat, std::string(message) + " with seat " + (th ? std::to_string(*th) : "(none)"));
    return false;
}

// The one place where a balance changes. Several messages repeat the same money, and the
// comparison keeps those repeats from producing events. The caller must have checked th.
void TableState::set_money(int th, double money)
{
    if (m_seats[th].money == money)
        return;
    m_seats[th].money = money;
    emit({EventKind::balance, 0, th, money});
    trace("table-balance", nlohmann::json{{"th", th}, {"money", money}}.dump());
}

Fish const* TableState::find_fish(int id) const
{
    auto it = m_fish.find(id);
    return it == m_fish.end() ? nullptr : &it->second;
}

int TableState::live_bullets(int th) const
{
    int n = 0;
    for (auto const& [id, b] : m_bullets)
        n += b.th == th;
    return n;
}

// The exe strings are wire values and must match the server's text exactly. A message with another
// exe is ignored without counting a fault.
void TableState::receive(Dict const& m)
{
    std::string const& exe = m.value_or_empty("exe");
    if (exe == "登陆成功")
        on_login(m);
    else if (exe == "座位")
        on_seats(m);
    else if (exe == "余额")
        on_balances(m);
    else if (exe == "错误")
        on_refusal(m);
    else if (exe == "产生新鱼")
        on_new_fish(m);
    else if (exe == "批量发送新鱼")
        on_fish_batch(m);
    else if (exe == "新子弹成功")
        on_bullet(m);
    else if (exe == "鱼爆炸")
        on_explosion(m);
    else if (exe == "主机下发玩家瞄准")
        on_lock(m);
    else if (exe == "下发停止发炮")
        on_stop_fire(m);
    else if (exe == "下发凤凰彩金")
        on_jackpot(m);
    else if (exe == "捕获广播")
        on_broadcast(m);
    else if (exe == "凤凰死亡唱名")
        on_rollcall(m);
    else if (exe == "测试成功")
        on_clock(m);
}

// Starts a fresh table for the seat the server gave. Everything is checked before the first
// assignment, so a refused login leaves the earlier state as it was.
void TableState::on_login(Dict const& m)
{
    auto const th = read_int(m, "th");
    if (!valid_seat(th, "登陆成功"))
        return;
    auto const money = read_amount(m, "money");
    auto const lo = read_amount(m, "min_bs");
    auto const hi = read_amount(m, "max_bs");
    // The range check is also what std::clamp needs below: its lower bound must not exceed the
    // upper one.
    if (!money || !lo || !hi || *lo <= 0 || *hi < *lo) {
        refuse(Fault::bad_amount, "登陆成功 balance or multiple range");
        return;
    }
    m_own = static_cast<int>(*th);
    m_room = m.value_or_empty("scenes_i");
    m_desk = m.value_or_empty("desk_i");
    m_min_bs = *lo;
    m_max_bs = *hi;
    // Keeps the player's earlier choice where the new room allows it: 5 in a room of 10 to 100
    // becomes 10, while 50 stays 50.
    m_multiple = std::clamp(m_multiple, m_min_bs, m_max_bs);
    auto& seat = m_seats[m_own];
    seat.kind = 'P';
    seat.name = m.value_or_empty("name");
    set_money(m_own, *money);
    // The ordinals count accepted shots from the login on, so the first bullet is 1. The count,
    // the pending multiples and the clock estimate belong to the previous login and have to
    // restart together.
    m_own_ordinal = 0;
    m_pending_multiples.clear();
    m_clock.reset();
    m_fish.clear();
    m_bullets.clear();
    emit({EventKind::seated, 0, m_own});
    trace("table-seated", nlohmann::json{{"th", m_own}, {"room", m_room}, {"desk", m_desk}, {"money", *money}}.dump());
}

// Works on a copy first, so a bad kind or reporter anywhere in the frame leaves all the seats
// untouched.
void TableState::on_seats(Dict const& m)
{
    std::array<Seat, seat_count> seats = m_seats;
    for (int k = 0; k < seat_count; ++k) {
        std::string const p = "s" + std::to_string(k) + "_";
        std::string const& kind = m.value_or_empty(p + "kind");
        // The comparison also guarantees exactly one character, so kind[0] below exists. A missing
        // field reads as empty and is refused.
        if (kind != "-" && kind != "R" && kind != "P") {
            refuse(Fault::bad_frame, "座位 seat " + std::to_string(k) + " kind \"" + kind + "\"");
            return;
        }
        seats[k].kind = kind[0];
        seats[k].name = m.value_or_empty(p + "name");
        if (seats[k].kind == '-')
            seats[k].locked_fish = 0;
    }
    // The reporter is the seat whose client reports hits for bullets of 'R' seats, see
    // bullet_met_fish(). -1 is accepted and matches no seat.
    auto const reporter = read_int(m, "reporter");
    if (!reporter || *reporter < -1 || *reporter >= seat_count) {
        refuse(Fault::bad_seat, "座位 reporter");
        return;
    }
    // The frame has passed, so it is applied now. Money goes through set_money() rather than the
    // copy, so that a changed balance gives its event.
    for (int k = 0; k < seat_count; ++k) {
        m_seats[k].kind = seats[k].kind;
        m_seats[k].name = seats[k].name;
        m_seats[k].locked_fish = seats[k].locked_fish;
        std::string const key = "s" + std::to_string(k) + "_money";
        if (!m.contains(key))
            continue;
        // An absent money key means no change, whereas an unreadable one counts a fault. Neither
        // stops the other seats from being updated.
        if (auto const money = read_amount(m, key))
            set_money(k, *money);
        else
            refuse(Fault::bad_amount, "座位 " + key + " \"" + m.value_or_empty(key) + "\"");
    }
    m_reporter = static_cast<int>(*reporter);
    emit({EventKind::seats_changed});
}

// A frame may name just some of the seats; those without a key keep their balance.
void TableState::on_balances(Dict const& m)
{
    for (int k = 0; k < seat_count; ++k) {
        std::string const key = "m" + std::to_string(k);
        if (!m.contains(key))
            continue;
        if (auto const money = read_amount(m, key))
            set_money(k, *money);
        else
            refuse(Fault::bad_amount, "余额 " + key + " \"" + m.value_or_empty(key) + "\"");
    }
}

// Keeps a text to show: the server's reason, or the code when no reason came. Both are cut to
// bound what a message can put there.
void TableState::on_refusal(Dict const& m)
{
    std::string const& code = m.value_or_empty("code");
    m_last_refusal = m.value_or_empty("reason").substr(0, 200);
    if (m_last_refusal.empty())
        m_last_refusal = code.substr(0, 60);
    // Shots are answered in the order sent, so the refused one is taken to be the oldest. With 10
    // and 20 pending, a refusal drops 10 and the next accepted bullet gets 20. Without the pop,
    // later bullets would carry the wrong multiple and the slot would stay counted in fire().
    if (is_bullet_refusal(code) && !m_pending_multiples.empty())
        m_pending_multiples.pop_front();
    emit({EventKind::refused, 0, -1, 0, {0, 0}, m_last_refusal});
}

// The pose follows from the time since the start, not from the previous pose, so skipped frames
// cause no drift. Without a pose at that time the fish is marked out of the water and keeps its
// last one.
void TableState::place_fish(Fish& f, std::int64_t server_now)
{
    double const elapsed = static_cast<double>(server_now - f.start_ticks) / second;
    auto const pose = FishCatalog::pose(*f.species, *f.route, elapsed);
    f.in_water = pose.has_value();
    if (pose)
        f.pose = *pose;
}

// Adds one fish, also for each entry of a batch. All checks that can refuse it, except the cap,
// come before the old fish with the same id is touched.
void TableState::on_new_fish(Dict const& m)
{
    auto const id = read_int(m, "id");
    auto const bh = read_int(m, "bh");
    auto const xl = read_int(m, "xl");
    auto const bs = read_int(m, "bs");
    auto const start = read_date_ticks(m, "start_time");
    if (!id || !bh || !xl || !bs || !start || *bs < 0) {
        refuse(Fault::bad_fish, "产生新鱼 without id, bh, xl, bs or start_time");
        return;
    }
    Fish f;
    f.id = static_cast<int>(*id);
    f.bh = static_cast<int>(*bh);
    f.xl = static_cast<int>(*xl);
    f.multiple = static_cast<int>(*bs);
    f.start_ticks = *start;
    f.species = m_catalog.species(f.bh);
    // An unknown species or route does not lose the fish: it gets the default, the fault is
    // counted directly, and each new number is logged once. The sets stop growing at 1024 entries,
    // after which new numbers are still counted but not logged.
    if (!f.species) {
        f.species = &m_catalog.default_species();
        ++m_faults[static_cast<std::size_t>(Fault::unknown_species)];
        if (m_unknown_bh_logged.size() < 1024 && m_unknown_bh_logged.insert(f.bh).second)
            log_info("table: unknown species bh " + std::to_string(f.bh) + ", drawn as the default fish");
    }
    f.route = m_catalog.route(f.xl);
    if (!f.route) {
        f.route = &m_catalog.default_route();
        ++m_faults[static_cast<std::size_t>(Fault::unknown_route)];
        if (m_unknown_xl_logged.size() < 1024 && m_unknown_xl_logged.insert(f.xl).second)
            log_info("table: unknown route xl " + std::to_string(f.xl) + ", fish put on route " +
                     std::to_string(f.route->xl()));
    }
    f.swim_seconds = FishCatalog::swim_seconds(*f.species, *f.route);
    std::int64_t const now = server_now();
    double const elapsed = static_cast<double>(now - f.start_ticks) / second;
    // Negative elapsed means the start lies ahead. With a swim of 20 s, a fish that began 25 s ago
    // has already left and is refused; one starting shortly is kept, out of the water until its
    // time comes.
    if (elapsed < -max_start_ahead_seconds || elapsed > f.swim_seconds) {
        refuse(Fault::start_out_of_bounds, "fish " + std::to_string(f.id) + " starts " + std::to_string(-elapsed) +
                                               " s from the server clock");
        return;
    }
    // A repeated id replaces the fish. The leaving event goes out before the new spawn event so
    // listeners drop the old one first, and the cap needs no check because the number of fish does
    // not grow.
    if (auto old = m_fish.find(f.id); old != m_fish.end()) {
        emit({EventKind::fish_left, f.id});
        m_fish.erase(old);
    } else if (m_fish.size() >= max_fish) {
        refuse(Fault::too_many_fish, "fish " + std::to_string(f.id) + " past " + std::to_string(max_fish));
        return;
    }
    // Placed before it is stored and announced, so whoever handles fish_spawned finds a current
    // pose.
    place_fish(f, now);
    auto& kept = m_fish[f.id] = f;
    emit({EventKind::fish_spawned, kept.id});
    trace("table-fish", nlohmann::json{{"id", kept.id},
                                       {"bh", kept.species->bh},
                                       {"xl", kept.route->xl()},
                                       {"start", kept.start_ticks},
                                       {"elapsed", elapsed}}
                            .dump());
}

// Each key beginning with "yu" and at least one more character holds a fish as JSON text. A bad
// entry is refused alone and the rest are still read.
void TableState::on_fish_batch(Dict const& m)
{
    for (auto const& [key, text] : m) {
        if (key.size() < 3 || key.compare(0, 2, "yu") != 0)
            continue;
        // With exceptions switched off, malformed text gives a discarded value, which is not an
        // object and so fails the next check.
        auto const j = nlohmann::json::parse(text, nullptr, false);
        if (!j.is_object()) {
            refuse(Fault::bad_fish, "batch entry " + key + " is not an object");
            continue;
        }
        Dict fish;
        // String members alone are copied, as in an ordinary message. A number written without
        // quotes is skipped, and on_new_fish() then refuses the fish if it needed that field.
        for (auto const& [k, v] : j.items())
            if (v.is_string())
                fish.set(k, v.get<std::string>());
        on_new_fish(fish);
    }
}

// The server accepted a shot, from this player or another seat; this is where bullets are made.
// b.id is local to this client, while the ordinal is what hit reports carry.
void TableState::on_bullet(Dict const& m)
{
    auto const th = read_int(m, "th");
    if (!valid_seat(th, "新子弹成功"))
        return;
    auto const rotation = read_number(m, "rotation_z");
    auto const kp = read_int(m, "is_kp_state");
    if (!rotation || !kp) {
        refuse(Fault::bad_bullet, "新子弹成功 without a finite rotation_z or is_kp_state");
        return;
    }
    int const seat = static_cast<int>(*th);
    Bullet b;
    b.th = seat;
    // Own shots take the multiple they were fired with, since the player may have changed the
    // selector while the answer was under way. Ordinal and queue advance before the cap check
    // below, so they stay in step with the server's acceptances even when the bullet is not kept.
    if (seat == m_own) {
        b.ordinal = ++m_own_ordinal;
        b.multiple = static_cast<float>(m_pending_multiples.empty() ? m_multiple : m_pending_multiples.front());
        if (!m_pending_multiples.empty())
            m_pending_multiples.pop_front();
    } else {
        // For other seats is_kp_state supplies the ordinal that a hit report for that seat sends
        // back. The multiple is set to the room's minimum.
        b.ordinal = static_cast<int>(*kp);
        b.multiple = static_cast<float>(m_min_bs);
    }
    m_seats[seat].cannon_rotation = static_cast<float>(*rotation);
    if (live_bullets(seat) >= live_bullets_per_seat) {
        refuse(Fault::too_many_bullets, "seat " + std::to_string(seat) + " past " +
                                            std::to_string(live_bullets_per_seat) + " live bullets");
        return;
    }
    b.id = m_next_bullet++;
    b.position = cannon_position(seat);
    b.direction = heading_direction(static_cast<float>(*rotation));
    m_bullets[b.id] = b;
    emit({EventKind::bullet_fired, b.id, seat});
    trace("table-bullet", nlohmann::json{{"id", b.id}, {"th", seat}, {"ordinal", b.ordinal}, {"rotation_z", *rotation}}
                              .dump());
}

// A catch. The balance is taken first, because it holds even if the fish is unknown here or
// already dying.
void TableState::on_explosion(Dict const& m)
{
    auto const th = read_int(m, "th");
    auto const id = read_int(m, "id");
    if (!valid_seat(th, "鱼爆炸"))
        return;
    if (!id) {
        refuse(Fault::bad_fish, "鱼爆炸 without an id");
        return;
    }
    int const seat = static_cast<int>(*th);
    auto const money = read_amount(m, "money");
    auto const add = read_amount(m, "add_money");
    if (money)
        set_money(seat, *money);
    else
        refuse(Fault::bad_amount, "鱼爆炸 money \"" + m.value_or_empty("money") + "\"");
    if (!add)
        refuse(Fault::bad_amount, "鱼爆炸 add_money \"" + m.value_or_empty("add_money") + "\"");
    auto it = m_fish.find(static_cast<int>(*id));
    // A second explosion of the same fish is refused, so it cannot pay out coins twice.
    if (it == m_fish.end() || it->second.dying) {
        refuse(Fault::unknown_fish_died, "fish " + std::to_string(*id));
        return;
    }
    Fish& f = it->second;
    // The fish stays in the map for dying_seconds with its pose frozen, as step() no longer places
    // it. Until then it cannot be hit or locked.
    f.dying = true;
    f.dying_left = dying_seconds;
    emit({EventKind::fish_died, f.id, seat, add.value_or(0), f.pose.position});
    if (add && *add > 0)
        emit({EventKind::coins, f.id, seat, *add, f.pose.position});
    trace("table-catch", nlohmann::json{{"id", f.id},
                                        {"th", seat},
                                        {"add_money", add.value_or(0)},
                                        {"money", money.value_or(-1)}}
                             .dump());
}

// Applies a lock for any seat, including the one this client asked for with lock(). The fish is
// not looked up here; update_locks() drops the lock in the next step if the fish is not there.
void TableState::on_lock(Dict const& m)
{
    auto const th = read_int(m, "th");
    if (!valid_seat(th, "主机下发玩家瞄准"))
        return;
    auto const fish = read_int(m, "yu_id");
    auto const on = read_int(m, "is_mz");
    if (!fish || !on) {
        refuse(Fault::bad_frame, "主机下发玩家瞄准 without yu_id or is_mz");
        return;
    }
    int const seat = static_cast<int>(*th);
    m_seats[seat].locked_fish = *on ? static_cast<int>(*fish) : 0;
    if (m.contains("money")) {
        if (auto const money = read_amount(m, "money"))
            set_money(seat, *money);
        else
            refuse(Fault::bad_amount, "主机下发玩家瞄准 money");
    }
    trace("table-lock", nlohmann::json{{"th", seat}, {"yu_id", *fish}, {"is_mz", *on}}.dump());
}

// The message matters here for its balance alone; no firing state changes.
void TableState::on_stop_fire(Dict const& m)
{
    auto const th = read_int(m, "th");
    if (!valid_seat(th, "下发停止发炮"))
        return;
    if (auto const money = read_amount(m, "money"))
        set_money(static_cast<int>(*th), *money);
    else
        refuse(Fault::bad_amount, "下发停止发炮 money");
}

void TableState::on_jackpot(Dict const& m)
{
    auto const money = read_amount(m, "money");
    if (!money) {
        refuse(Fault::bad_amount, "下发凤凰彩金 money");
        return;
    }
    std::string const name = narrow_wire_text(m.value_or_empty("realname"));
    std::string const text = "凤凰彩金  " + name + "  获得 " + amount_text(*money);
    emit({EventKind::jackpot, 0, -1, *money, {0, 0}, text});
    trace("table-jackpot", nlohmann::json{{"name", name}, {"money", *money}}.dump());
}

// Builds the line shown for a catch at some table. A species the catalogue lacks is named by its
// number, so ybh 99 reads "鱼99".
void TableState::on_broadcast(Dict const& m)
{
    auto const scenes = read_int(m, "scenes");
    auto const desk = read_int(m, "desk");
    auto const yu_bs = read_int(m, "yu_bs");
    auto const zd_bs = read_amount(m, "zd_bs");
    auto const ybh = read_int(m, "ybh");
    if (!scenes || !desk || !yu_bs || !ybh) {
        refuse(Fault::bad_frame, "捕获广播 without its numbers");
        return;
    }
    if (!zd_bs) {
        refuse(Fault::bad_amount, "捕获广播 zd_bs");
        return;
    }
    auto const* s = m_catalog.species(static_cast<int>(*ybh));
    std::string const fish = s ? s->name : "鱼" + std::to_string(*ybh);
    std::string const name = narrow_wire_text(m.value_or_empty("realname"));
    std::string const text = "恭喜 " + name + " 在" + std::to_string(*scenes) + "号房间第" + std::to_string(*desk) +
                             "桌 捕获" + fish + " " + std::to_string(*yu_bs) + "倍 × 子弹" + amount_text(*zd_bs) +
                             "倍";
    emit({EventKind::broadcast, 0, -1, 0, {0, 0}, text});
    trace("table-broadcast", nlohmann::json{{"text", text}}.dump());
}

void TableState::on_rollcall(Dict const& m)
{
    auto const scenes = read_int(m, "scenes");
    auto const desk = read_int(m, "desk");
    if (!scenes || !desk) {
        refuse(Fault::bad_frame, "凤凰死亡唱名 without its numbers");
        return;
    }
    std::string const name = narrow_wire_text(m.value_or_empty("realname"));
    std::string const text =
        name + " 在" + std::to_string(*scenes) + "号房间第" + std::to_string(*desk) + "桌 捕获了凤凰!";
    emit({EventKind::rollcall, 0, -1, 0, {0, 0}, text});
    trace("table-rollcall", nlohmann::json{{"text", text}}.dump());
}

// Answers the test sent by step(). The server time is cut to the whole second before the clock
// gets it, so 7.9 s counts as 7 s.
void TableState::on_clock(Dict const& m)
{
    auto const t = read_date_ticks(m, "server_time");
    if (!t) {
        refuse(Fault::bad_clock, "测试成功 server_time \"" + m.value_or_empty("server_time") + "\"");
        return;
    }
    m_clock.answered(m_client_clock(), *t - *t % second);
}

// Turns the cannon locally and sends nothing; the angle travels with the next shot. While a lock
// holds, the next step turns the cannon back to the fish.
void TableState::aim_at(glm::vec2 point)
{
    if (!seated())
        return;
    m_seats[m_own].cannon_rotation = rotation_towards(cannon_position(m_own), point);
}

// Sends a shot and returns whether it went out. No bullet is made here: that waits for
// on_bullet(), or on_refusal() takes the pending entry away.
bool TableState::fire()
{
    // The small margin absorbs rounding in the summed frame times, which could otherwise delay a
    // shot by a frame.
    if (!seated() || m_multiple <= 0 || m_since_fire + 1e-6 < min_fire_interval)
        return false;
    // Unanswered shots count as well as flying ones. Otherwise quick fire could send more than the
    // cap while the answers are still on the way.
    if (live_bullets(m_own) + pending_fires() >= live_bullets_per_seat)
        return false;
    新建子弹 msg;
    msg.rotation_z = m_seats[m_own].cannon_rotation;
    msg.zd_bs = static_cast<float>(m_multiple);
    send(msg);
    // Bounded by the cap above: a refusal or an acceptance takes it off.
    m_pending_multiples.push_back(m_multiple);
    m_since_fire = 0;
    if (m_holding)
        m_fired_in_hold = true;
    return true;
}

// Pressing fires at once and step() repeats while held. Calls that do not change the state do
// nothing, so it may be called each frame.
void TableState::hold(bool held)
{
    if (held == m_holding)
        return;
    m_holding = held;
    // Both fields are reset before fire(), which sets m_fired_in_hold when the shot goes out.
    if (held) {
        m_hold_time = 0;
        m_fired_in_hold = false;
        fire();
        return;
    }
    // The stop message is for a hold long enough to count as automatic fire. A short tap sends its
    // shot and no stop.
    if (m_fired_in_hold && m_hold_time + 1e-6 >= auto_fire_interval && seated())
        send(上传停止发炮{});
    m_fired_in_hold = false;
}

// Asks for a lock, or for its release with id 0. The seat itself changes when on_lock() receives
// the server's message.
void TableState::lock(int fish_id)
{
    if (!seated())
        return;
    玩家瞄准 msg;
    msg.th = static_cast<std::uint8_t>(m_own);
    if (fish_id != 0) {
        auto const* f = find_fish(fish_id);
        if (!f || f->dying || !f->in_water)
            return;
        msg.yu_id = fish_id;
        msg.is_mz = 1;
    } else {
        // The release names the fish currently locked, so without a lock there is nothing to send.
        if (m_seats[m_own].locked_fish == 0)
            return;
        msg.yu_id = m_seats[m_own].locked_fish;
        msg.is_mz = 0;
    }
    send(msg);
}

// Strictly ascending, from the minimum to the maximum, both included: 3 to 30 gives 3, 5, 10, 20,
// 30. Equal bounds give one step and a minimum of 0 or less gives none. next_multiple() relies on
// the order for its binary search.
std::vector<double> TableState::multiple_steps() const
{
    std::vector<double> out;
    if (m_min_bs <= 0)
        return out;
    out.push_back(m_min_bs);
    // 1-2-5 steps between the room's bounds.
    for (double decade = 1; decade <= m_max_bs && out.size() < 64; decade *= 10)
        for (double f : {1.0, 2.0, 5.0}) {
            double const v = f * decade;
            if (v > out.back() && v < m_max_bs)
                out.push_back(v);
        }
    if (m_max_bs > out.back())
        out.push_back(m_max_bs);
    return out;
}

// Accepts values between the steps too; next_multiple() copes with those.
void TableState::set_multiple(double m)
{
    if (!std::isfinite(m) || m_min_bs <= 0)
        return;
    m_multiple = std::clamp(m, m_min_bs, m_max_bs);
}

// Moves along the steps. A value between two steps goes to the higher one whatever the direction:
// with 1, 2, 5, 10 a value of 3 becomes 5.
void TableState::next_multiple(int direction)
{
    auto const steps = multiple_steps();
    if (steps.empty())
        return;
    auto it = std::lower_bound(steps.begin(), steps.end(), m_multiple);
    std::ptrdiff_t i = it - steps.begin();
    if (it == steps.end() || *it != m_multiple)
        i = std::min<std::ptrdiff_t>(i, static_cast<std::ptrdiff_t>(steps.size()) - 1);
    else
        i += direction;
    // Past either end it wraps, as a selector button does.
    auto const n = static_cast<std::ptrdiff_t>(steps.size());
    // The remainder of a negative number is negative in C++, hence the added n. With four steps,
    // going down from index 0 gives -1, then 3, the last step; going up from 3 gives 4, then 0.
    m_multiple = steps[static_cast<std::size_t>(((i % n) + n) % n)];
}

// Ends the bullet and reports the hit where this client is responsible. The fish is left alone,
// because its death comes with the server's explosion message. Ids that are already gone are
// ignored, so a bullet is reported at most once.
void TableState::bullet_met_fish(int bullet_id, int fish_id)
{
    auto bit = m_bullets.find(bullet_id);
    auto const* f = find_fish(fish_id);
    if (bit == m_bullets.end() || !f || f->dying || !f->in_water)
        return;
    // Copied because the erase destroys the stored bullet, whose values are still needed below.
    Bullet const b = bit->second;
    m_bullets.erase(bit);
    bool reported = false;
    if (b.th == m_own) {
        子弹击中 msg;
        msg.client_zd_id = b.ordinal;
        msg.zd_bs = b.multiple;
        msg.yu_id = fish_id;
        send(msg);
        // Own bullets are reported by their owner and those of 'R' seats by the reporter's client
        // alone, so that one hit is not sent by several clients. Bullets of other players just
        // burst here.
        reported = true;
    } else if (m_seats[b.th].kind == 'R' && seated() && m_reporter == m_own) {
        子弹机器人击中 msg;
        msg.th = static_cast<std::uint8_t>(b.th);
        msg.client_zd_id = b.ordinal;
        msg.zd_bs = b.multiple;
        msg.yu_id = fish_id;
        send(msg);
        reported = true;
    }
    emit({EventKind::bullet_burst, b.id, b.th, 0, b.position});
    trace("table-hit",
          nlohmann::json{{"bullet", b.id}, {"th", b.th}, {"fish", fish_id}, {"reported", reported}}.dump());
}

// Gives up the seat; a second call does nothing. The messages go out before m_own is cleared, and
// a hold that fired is ended with a stop message however short it was.
void TableState::leave()
{
    if (!seated())
        return;
    if (m_holding && m_fired_in_hold)
        send(上传停止发炮{});
    m_holding = false;
    m_fired_in_hold = false;
    if (m_out.send_json)
        m_out.send_json(Dict{{"exe", "离座"}});
    m_own = -1;
    m_fish.clear();
    m_bullets.clear();
    m_pending_multiples.clear();
}

// Drops what belonged to the broken connection and, unlike leave(), sends nothing. The seat
// number, balances and chosen multiple stay until the next login brings its own.
void TableState::reset_for_reconnect()
{
    m_fish.clear();
    m_bullets.clear();
    m_pending_multiples.clear();
    m_own_ordinal = 0;
    m_holding = false;
    m_fired_in_hold = false;
    m_clock.reset();
    for (auto& s : m_seats)
        s.locked_fish = 0;
}

// Moves in a straight line and reflects at the walls. With a half width of 100, a position of 110
// becomes 90 and the direction turns negative.
void TableState::move_bullet(Bullet& b, double dt)
{
    glm::vec2 const half = field_size * 0.5f;
    b.position += b.direction * (bullet_speed * static_cast<float>(dt));
    // Mirror at the edges; a long step may cross both walls of an axis.
    for (int axis = 0; axis < 2; ++axis) {
        for (int bounce = 0; bounce < 4; ++bounce) {
            if (b.position[axis] > half[axis]) {
                b.position[axis] = 2 * half[axis] - b.position[axis];
                // Setting the sign, rather than flipping it, makes the bullet head inwards
                // whatever its direction was.
                b.direction[axis] = -std::fabs(b.direction[axis]);
            } else if (b.position[axis] < -half[axis]) {
                b.position[axis] = -2 * half[axis] - b.position[axis];
                b.direction[axis] = std::fabs(b.direction[axis]);
            } else {
                break;
            }
        }
        // Catches a step so long that four reflections were not enough, so the bullet still ends
        // inside the field.
        b.position[axis] = std::clamp(b.position[axis], -half[axis], half[axis]);
    }
}

// Runs after the fish have moved, so cannons point at this frame's positions, and before automatic
// fire, which sends that angle.
void TableState::update_locks()
{
    for (int k = 0; k < seat_count; ++k) {
        auto& seat = m_seats[k];
        if (seat.locked_fish == 0)
            continue;
        auto const* f = find_fish(seat.locked_fish);
        if (!f || f->dying || !f->in_water) {
            seat.locked_fish = 0;
            continue;
        }
        seat.cannon_rotation = rotation_towards(cannon_position(k), f->pose.position);
    }
}

// The order matters: clock, fish, bullets, locks, then fire.
void TableState::step(double dt)
{
    // After a stall, bullets and timers advance by at most a quarter of a second. Fish follow the
    // clock instead and jump to where they should be.
    dt = std::clamp(dt, 0.0, 0.25);
    std::int64_t const client_now = m_client_clock();
    if (seated() && m_clock.test_due(client_now)) {
        send(连接测试{});
        m_clock.sent(client_now);
    }
    std::int64_t const now = m_clock.server_now(client_now);
    // The loop advances by hand because erase() returns the next entry; a plain ++ would use an
    // iterator that is no longer valid.
    for (auto it = m_fish.begin(); it != m_fish.end();) {
        Fish& f = it->second;
        if (f.dying) {
            f.dying_left -= dt;
            if (f.dying_left <= 0) {
                emit({EventKind::fish_left, f.id});
                it = m_fish.erase(it);
                continue;
            }
        } else {
            place_fish(f, now);
            // Gone only past the end of its route: a clock estimate that
            // steps back a little just after a fish's start must not drop it.
            double const elapsed = static_cast<double>(now - f.start_ticks) / second;
            if (!f.in_water && elapsed > f.swim_seconds) {
                emit({EventKind::fish_left, f.id});
                trace("table-fish-left", nlohmann::json{{"id", f.id}}.dump());
                it = m_fish.erase(it);
                continue;
            }
        }
        ++it;
    }
    for (auto it = m_bullets.begin(); it != m_bullets.end();) {
        Bullet& b = it->second;
        b.age += dt;
        // Expiry is checked before the move, so a bullet past its life is not moved once more.
        if (b.age >= bullet_life_seconds) {
            emit({EventKind::bullet_expired, b.id, b.th});
            it = m_bullets.erase(it);
            continue;
        }
        move_bullet(b, dt);
        ++it;
    }
    update_locks();
    m_since_fire += dt;
    if (m_holding && seated()) {
        m_hold_time += dt;
        if (int const locked = m_seats[m_own].locked_fish; locked != 0)
            if (auto const* f = find_fish(locked))
                m_seats[m_own].cannon_rotation = rotation_towards(cannon_position(m_own), f->pose.position);
        // At most one shot per step, even after a long frame; missed shots are not made up.
        if (m_since_fire + 1e-6 >= auto_fire_interval)
            fire();
    }
}

} // namespace reef::table
