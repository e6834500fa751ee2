#pragma once
// The lobby as the server's 大厅 frame describes it: the player's balance,
// rooms with their bullet multiple range, tables with their seats. Plain
// value; parse() refuses a frame that breaks the contract's bounds.
#include <array>
#include <string>
#include <vector>

#include "engine/base/dict.hpp"

namespace reef::table {

struct LobbyDesk {
    // One per seat: '-' free, 'R' a robot (free to take), 'P' a player.
    std::array<char, 4> seats{'-', '-', '-', '-'};
    int free_seats() const;
};

struct LobbyRoom {
    std::string name;
    double min_multiple = 1;
    double max_multiple = 1;
    std::vector<LobbyDesk> desks;
};

struct LobbyModel {
    static constexpr int max_rooms = 3;
    static constexpr int max_desks = 8;

    double money = 0;
    std::vector<LobbyRoom> rooms;

    // false with why set (the model unchanged) when the frame is malformed.
    bool parse(Dict const& frame, std::string& why);
};

} // namespace reef::table
