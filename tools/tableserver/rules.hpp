#pragma once
// The numbers of the table contract (docs/table-protocol.md, "Numbers used
// throughout"), in one place so the server and its tests read the same ones.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace reef::tableserver {

inline constexpr int seats_per_table = 4;
// Tables per room unless --desks says otherwise (the load test wants more).
inline constexpr int tables_per_room = 8;
inline constexpr int max_tables_per_room = 100;

struct RoomRule {
    std::string_view name;
    int min_multiple;
    int max_multiple;
};

inline constexpr std::array<RoomRule, 3> rooms{{
    {"新手场", 1, 10},
    {"高手场", 10, 100},
    {"富豪场", 100, 1000},
}};

inline constexpr double bullet_hit_window_seconds = 8;
// The client forgets a bullet after 6 s; the server counts one live until it
// hits or that long has passed, and allows a few more than the client's 30
// for the time the frames spend on the way.
inline constexpr double bullet_live_seconds = 6;
inline constexpr std::size_t live_bullets_client = 30;
inline constexpr std::size_t live_bullets_server = 35;
inline constexpr double bullets_per_second = 10;
// A bullet record is kept for its hit window; this bounds the records of a
// seat whatever the rates (10 a second over 8 s, with room).
inline constexpr std::size_t bullet_records_per_seat = 128;

inline constexpr std::size_t fish_per_table = 120;
// A hit is accepted this long before a fish's start and after its route's
// end, for the clock estimate's error and the hit's time on the way.
inline constexpr double route_tolerance_seconds = 1;

inline constexpr double frames_per_second = 40;
inline constexpr double frame_burst = 80;
inline constexpr std::size_t max_client_frame = 4096;
inline constexpr std::size_t max_clients = 1000;
// A client that does not read: past this many bytes waiting to be written
// it is closed rather than let the queue grow.
inline constexpr std::size_t max_outbound_bytes = std::size_t(4) << 20;
inline constexpr double seat_grace_seconds = 20;
inline constexpr double silent_connection_seconds = 60;
inline constexpr double balance_frame_interval_seconds = 0.25;

inline constexpr std::int64_t new_user_balance = 100000;
inline constexpr std::size_t max_users = 100000;
inline constexpr std::size_t max_uid_bytes = 64;
inline constexpr std::size_t max_session_bytes = 512;
inline constexpr double default_return_rate = 0.97;
inline constexpr double jackpot_share = 0.02;
inline constexpr std::int64_t jackpot_start_per_min_multiple = 50000;
inline constexpr int big_catch_multiple = 50;
inline constexpr int phoenix_bh = 10;

} // namespace reef::tableserver
