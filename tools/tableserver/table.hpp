#pragma once
// One table of four seats: its players and robots, the fish in its water,
// the bullets of each seat and the frames all of this sends. The hall seats
// and unseats players; everything a seated client sends about the game comes
// here with its seat. Times are the server clock in seconds. One thread.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "net/game_messages.hpp"
#include "table/fish_catalog.hpp"
#include "tools/tableserver/client.hpp"
#include "tools/tableserver/counters.hpp"
#include "tools/tableserver/frames.hpp"
#include "tools/tableserver/rules.hpp"
#include "tools/tableserver/spawn_schedule.hpp"
#include "tools/tableserver/state_store.hpp"

namespace reef::tableserver {

// What every table shares: set once by the hall, outliving its tables.
struct TableContext {
    table::FishCatalog const* catalog = nullptr;
    StateStore* store = nullptr;
    Counters* counters = nullptr;
    std::uint64_t seed = 1;
    double return_rate = default_return_rate;
    bool robots = true;
    int fish_flood = 0;
    double grace_seconds = seat_grace_seconds;
    double first_phoenix = 0;
    // Sends a frame to every seated client of the process.
    std::function<void(std::string const&)> to_every_table;
    // Told when a player's seat is freed for good, so the hall forgets the uid's seat.
    std::function<void(std::string const& uid)> on_player_gone;
    // The pools, one per room.
    std::vector<double>* jackpots = nullptr;
};

class Table {
public:
    enum class SeatKind : std::uint8_t { empty, robot, player };

    Table(TableContext const& context, int room, int desk);
    Table(Table const&) = delete;
    Table& operator=(Table const&) = delete;

    int room() const { return m_room; }
    int desk() const { return m_desk; }
    RoomRule const& rule() const { return rooms[static_cast<std::size_t>(m_room)]; }
    SeatKind kind(int th) const { return m_seats[th].kind; }
    std::string const& uid_at(int th) const { return m_seats[th].uid; }
    bool connected(int th) const { return m_seats[th].client != nullptr; }
    // The lobby's four characters: '-' free, 'R' robot, 'P' player.
    std::string lobby_code() const;
    // The seat that reports robots' hits: the lowest held by a connected player, or -1.
    int reporter() const;
    std::size_t fish_count() const { return m_fish.size(); }

    // Seats the client (a free, robot's or this uid's own seat: the hall checks).
    // Sends 登陆成功 to it, 座位 to the table and the fish in the water to it.
    void seat_player(int th, Client& client, User& user, double now);
    // The player is gone for good (离座, a new login elsewhere, the grace period over).
    void leave(int th, double now);
    // The connection dropped without 离座: the seat waits for the grace period.
    void drop_connection(int th, double now);
    // When a seat in its grace period frees itself; nothing when none waits.
    std::optional<double> next_grace_end() const;

    std::optional<Refusal> fire(int th, 新建子弹 const& m, double now);
    void hit(int th, 子弹击中 const& m, double now);
    void robot_hit(int th, 子弹机器人击中 const& m, double now);
    void aim(int th, 玩家瞄准 const& m);
    void stop_fire(int th);

    // Spawns, robots, fish leaving, balances, grace periods.
    void tick(double now);
    void send_to_table(std::string const& frame);

private:
    struct Bullet {
        std::uint32_t ordinal = 0;
        int multiple = 0;
        double fired_at = 0;
        bool spent = false;
    };
    struct Seat {
        SeatKind kind = SeatKind::empty;
        std::string uid;
        std::string name;
        Client* client = nullptr;
        User* user = nullptr;
        std::int64_t robot_money = 0;
        double grace_until = 0;
        std::uint32_t next_ordinal = 1;
        std::deque<Bullet> bullets;
        double fire_tokens = bullets_per_second;
        double tokens_at = 0;
        double next_robot_shot = 0;
    };
    struct Fish {
        产生新鱼 wire;
        table::Species const* species = nullptr;
        table::Route const* route = nullptr;
        double start = 0;
        double end = 0;
        bool flood = false;
    };

    std::int64_t money(int th) const;
    void add_money(int th, std::int64_t delta);
    bool active() const { return m_active; }
    void activate(double now);
    void deactivate();
    void fill_robots(double now);
    void make_robot(int th, double now);
    void clear_seat(int th);
    void send_seats();
    std::string seats_frame() const;
    std::string water_frame(double now) const;
    Fish& add_fish(int bh, int xl, double start, bool flood);
    void spawn(SpawnOrder const& order, double now);
    void resolve(int th, Bullet& bullet, std::int32_t fish_id, float claimed_multiple, double now);
    void robots_fire(double now);
    void forget_old(double now);
    Bullet* find_bullet(Seat& seat, std::uint32_t ordinal, double now);

    TableContext const& m_ctx;
    int m_room;
    int m_desk;
    Seat m_seats[seats_per_table];
    std::map<std::int32_t, Fish> m_fish;
    std::int32_t m_next_fish_id = 1;
    SpawnSchedule m_schedule;
    Random m_robot_random;
    bool m_active = false;
    bool m_balances_changed = false;
    double m_balances_sent_at = 0;
    double m_next_flood = 0;
    std::vector<SpawnOrder> m_due;
};

} // namespace reef::tableserver
