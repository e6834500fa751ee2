#pragma once
// The fish table without pixels: what the server said (seats, balances, fish
// with their routes and start times, bullets, locks, banners) and what the
// player does (aim, fire, hold, lock, leave) turned into messages, by the
// contract in docs/table-protocol.md. The scene draws this state and reports
// the physics contacts of bullets with fish back to it.
//
// Everything a server sends is checked against the contract's bounds; a
// refused value is counted and logged once per kind of fault. Memory is
// bounded: at most max_fish fish, live_bullets_per_seat bullets a seat, a
// few banners, max_events queued events.
//
// Main thread only: messages come from the session through the main-thread
// queue. Time comes from two sources: the game step (bullets, effects) and
// the client clock given at construction (fish, through the server clock).
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/base/dict.hpp"
#include "net/game_messages.hpp"
#include "table/fish_catalog.hpp"
#include "table/server_clock.hpp"

namespace reef::table {

inline constexpr int seat_count = 4;
inline constexpr glm::vec2 field_size{720, 1280};
inline constexpr float bullet_speed = 900;
inline constexpr float bullet_radius = 12;
inline constexpr double bullet_life_seconds = 6;
inline constexpr int live_bullets_per_seat = 30;
inline constexpr double auto_fire_interval = 0.2;
inline constexpr double min_fire_interval = 0.1;
inline constexpr std::size_t max_fish = 300;
inline constexpr double max_start_ahead_seconds = 30;
inline constexpr double dying_seconds = 0.8;
inline constexpr std::size_t max_events = 2000;

// The muzzle of a seat's cannon, in table units.
glm::vec2 cannon_position(int th);
// Whether a seat's cannon is drawn turned (the top seats).
inline bool seat_turned(int th) { return th >= 2; }
// rotation_z: degrees counter-clockwise, 0 straight up; its direction.
glm::vec2 heading_direction(float rotation_z);
float rotation_towards(glm::vec2 from, glm::vec2 to);

struct Seat {
    char kind = '-'; // '-' free, 'R' robot, 'P' player
    std::string name;
    double money = 0;
    float cannon_rotation = 0;
    int locked_fish = 0; // 0: none
};

struct Fish {
    int id = 0;
    int bh = 0;
    int xl = 0;
    int multiple = 0;
    Species const* species = nullptr;
    Route const* route = nullptr;
    std::int64_t start_ticks = 0;
    double swim_seconds = 0;
    FishPose pose;
    bool in_water = false;
    bool dying = false;
    double dying_left = 0;
};

struct Bullet {
    int id = 0;      // this client's own number, unique while the table lives
    int th = 0;
    int ordinal = 0; // own: the server's ordinal; a robot's: is_kp_state
    float multiple = 0;
    glm::vec2 position{0, 0};
    glm::vec2 direction{0, 1};
    double age = 0;
};

enum class EventKind {
    fish_spawned,
    fish_left,
    fish_died,
    bullet_fired,
    bullet_burst, // a net at position
    bullet_expired,
    coins,        // amount to seat th, from position
    jackpot,      // text: the banner
    broadcast,    // text: the marquee
    rollcall,     // text: the banner
    balance,      // seat th's balance changed
    refused,      // text: the server's reason (错误)
    seated,
    seats_changed,
};

struct TableEvent {
    TableEvent(EventKind k, int id_ = 0, int th_ = -1, double amount_ = 0, glm::vec2 position_ = {0, 0},
               std::string text_ = {})
        : kind(k), id(id_), th(th_), amount(amount_), position(position_), text(std::move(text_))
    {
    }
    EventKind kind;
    int id = 0;
    int th = -1;
    double amount = 0;
    glm::vec2 position{0, 0};
    std::string text;
};

// Where messages go. Either may be empty (nothing is sent).
struct Outbox {
    std::function<void(reef::wire::GameMessage const&)> send;
    std::function<void(Dict const&)> send_json;
};

// The kinds of refused server input, each logged once and counted.
enum class Fault {
    unknown_species,
    unknown_route,
    bad_fish,
    too_many_fish,
    start_out_of_bounds,
    bad_amount,
    bad_seat,
    bad_bullet,
    too_many_bullets,
    unknown_fish_died,
    bad_clock,
    bad_frame,
    count_
};
char const* fault_name(Fault f);

class TableState {
public:
    // Ticks of the client's clock as a local reading, the way the codec reads
    // the server's dates (pf::LongToDateTime of Unix ticks).
    using ClientClock = std::function<std::int64_t()>;
    // A table event for the trace: its name and its fields as a JSON object.
    using TraceSink = std::function<void(std::string const& ev, std::string const& fields_json)>;

    TableState(FishCatalog const& catalog, Outbox outbox, ClientClock clock);
    static std::int64_t system_client_ticks();

    void set_trace(TraceSink sink) { m_trace = std::move(sink); }

    // One decoded message from the session (JSON frame or game message).
    void receive(Dict const& message);
    // Game time: bullets move, effects age, fish are placed by the clock,
    // locks follow, auto-fire fires, the clock test goes when due.
    void step(double dt);

    // The player's input.
    void aim_at(glm::vec2 point);
    // Fires once at the own cannon's rotation; false (nothing sent) when not
    // seated, at the bullet cap, faster than min_fire_interval or without
    // a valid multiple.
    bool fire();
    // A hold fires every auto_fire_interval; its release sends 上传停止发炮.
    void hold(bool held);
    bool holding() const { return m_holding; }
    // 玩家瞄准: is_mz 1 for the fish, or 0 for the locked one (fish_id 0).
    void lock(int fish_id);
    // The multiple the next bullet takes; clamped to the room's range.
    void set_multiple(double m);
    void next_multiple(int direction);
    std::vector<double> multiple_steps() const;
    // A bullet met a fish (the scene's physics contact). Sends the hit by the
    // reporting rule, bursts the bullet; a second call for it does nothing.
    void bullet_met_fish(int bullet_id, int fish_id);
    // Back: stops firing, sends 离座. The session stops after.
    void leave();

    // A new connection to the same seat: fish and bullets are forgotten until
    // the batch after the login comes, the clock starts again.
    void reset_for_reconnect();

    // State.
    bool seated() const { return m_own >= 0; }
    int own_seat() const { return m_own; }
    int reporter() const { return m_reporter; }
    std::array<Seat, seat_count> const& seats() const { return m_seats; }
    std::map<int, Fish> const& fish() const { return m_fish; }
    std::map<int, Bullet> const& bullets() const { return m_bullets; }
    Fish const* find_fish(int id) const;
    double multiple() const { return m_multiple; }
    double min_multiple() const { return m_min_bs; }
    double max_multiple() const { return m_max_bs; }
    std::string const& room() const { return m_room; }
    std::string const& desk() const { return m_desk; }
    std::string const& last_refusal() const { return m_last_refusal; }
    ServerClock const& clock() const { return m_clock; }
    std::int64_t server_now() const { return m_clock.server_now(m_client_clock()); }
    int live_bullets(int th) const;
    int pending_fires() const { return static_cast<int>(m_pending_multiples.size()); }
    long long fault_count(Fault f) const { return m_faults[static_cast<std::size_t>(f)]; }

    std::vector<TableEvent> take_events();

private:
    void on_login(Dict const& m);
    void on_seats(Dict const& m);
    void on_balances(Dict const& m);
    void on_refusal(Dict const& m);
    void on_new_fish(Dict const& m);
    void on_fish_batch(Dict const& m);
    void on_bullet(Dict const& m);
    void on_explosion(Dict const& m);
    void on_lock(Dict const& m);
    void on_stop_fire(Dict const& m);
    void on_jackpot(Dict const& m);
    void on_broadcast(Dict const& m);
    void on_rollcall(Dict const& m);
    void on_clock(Dict const& m);

    void refuse(Fault f, std::string const& what);
    void emit(TableEvent e);
    void trace(std::string const& ev, std::string const& fields_json);
    void send(reef::wire::GameMessage const& m);
    bool valid_seat(std::optional<long long> th, char const* message);
    void set_money(int th, double money);
    void place_fish(Fish& f, std::int64_t server_now);
    void move_bullet(Bullet& b, double dt);
    void update_locks();

    FishCatalog const& m_catalog;
    Outbox m_out;
    ClientClock m_client_clock;
    TraceSink m_trace;
    ServerClock m_clock;

    std::array<Seat, seat_count> m_seats{};
    int m_own = -1;
    int m_reporter = -1;
    std::string m_room, m_desk;
    double m_min_bs = 0, m_max_bs = 0, m_multiple = 0;
    int m_own_ordinal = 0;
    std::deque<double> m_pending_multiples;
    std::map<int, Fish> m_fish;
    std::map<int, Bullet> m_bullets;
    int m_next_bullet = 1;
    bool m_holding = false;
    bool m_fired_in_hold = false;
    double m_since_fire = 1e9;
    double m_hold_time = 0;
    std::string m_last_refusal;

    std::vector<TableEvent> m_events;
    std::array<long long, static_cast<std::size_t>(Fault::count_)> m_faults{};
    std::set<int> m_unknown_bh_logged, m_unknown_xl_logged;
};

} // namespace reef::table
