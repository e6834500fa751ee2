/*
 * Turns the flat key-value lobby frame into nested rooms and desks, checking each count and mark
 * before it is used. Keys are built from indices, so desk 2 of room 1 is read from "r1_d2".
 * Everything is gathered in a local model that replaces this one only after the last check, which
 * is why a refusal can return from any depth and leave the old lobby in place.
 */
#include "table/lobby_model.hpp"

#include "table/wire_values.hpp"

namespace reef::table {

// Whatever is not a player counts as free, robots included: "RP-P" gives 2.
int LobbyDesk::free_seats() const
{
    int n = 0;
    for (char c : seats)
        n += c != 'P';
    return n;
}

bool LobbyModel::parse(Dict const& frame, std::string& why)
{
    LobbyModel out;
    auto const money_value = read_amount(frame, "money");
    if (!money_value) {
        why = "大厅: money missing or not a balance";
        return false;
    }
    out.money = *money_value;
    auto const rooms_count = read_int(frame, "rooms");
    // Checked before the loop, so a frame cannot make it build more than max_rooms rooms.
    if (!rooms_count || *rooms_count < 0 || *rooms_count > max_rooms) {
        why = "大厅: rooms missing or out of 0-" + std::to_string(max_rooms);
        return false;
    }
    for (int i = 0; i < *rooms_count; ++i) {
        std::string const p = "r" + std::to_string(i) + "_";
        LobbyRoom room;
        room.name = frame.value_or_empty(p + "name");
        auto const lo = read_amount(frame, p + "min");
        auto const hi = read_amount(frame, p + "max");
        auto const desks = read_int(frame, p + "desks");
        // The presence tests come first because the comparisons dereference. A minimum of 0 is
        // refused, while equal bounds such as 5 and 5 pass.
        if (!lo || !hi || *lo <= 0 || *hi < *lo) {
            why = "大厅: room " + std::to_string(i) + " has no valid multiple range";
            return false;
        }
        if (!desks || *desks < 0 || *desks > max_desks) {
            why = "大厅: room " + std::to_string(i) + " desks out of 0-" + std::to_string(max_desks);
            return false;
        }
        room.min_multiple = *lo;
        room.max_multiple = *hi;
        for (int j = 0; j < *desks; ++j) {
            std::string const seats = frame.value_or_empty(p + "d" + std::to_string(j));
            LobbyDesk desk;
            // The length must be known to be 4 before the loop below indexes the string.
            if (seats.size() != 4) {
                why = "大厅: table " + std::to_string(j) + " of room " + std::to_string(i) + " is not four seats";
                return false;
            }
            for (std::size_t k = 0; k < 4; ++k) {
                char const c = seats[k];
                if (c != '-' && c != 'R' && c != 'P') {
                    why = "大厅: unknown seat mark in room " + std::to_string(i);
                    return false;
                }
                desk.seats[k] = c;
            }
            room.desks.push_back(desk);
        }
        out.rooms.push_back(std::move(room));
    }
    *this = std::move(out);
    return true;
}

} // namespace reef::table
