#pragma once
// Whole frames as the server writes them: a payload and the end marker, made
// once and handed to every client that gets it. Pure functions.
#include <span>
#include <string>
#include <string_view>

#include "engine/base/dict.hpp"
#include "net/act_send.hpp"
#include "net/frame_cutter.hpp"
#include "net/game_messages.hpp"

namespace reef::tableserver {

// The refusals of the contract's table; the last four close the connection.
enum class Refusal {
    seat_taken,
    no_room,
    no_desk,
    bad_seat,
    no_session,
    no_user,
    already_seated,
    not_seated,
    balance_short,
    bad_multiple,
    too_many_bullets,
    rate,
    garbage,
    too_big,
    full,
};

std::string_view code_of(Refusal r);
std::string_view reason_of(Refusal r);
bool closes(Refusal r);

std::string json_frame(Dict const& frame);
std::string error_frame(Refusal r);

template <class M> std::string binary_frame(M const& message)
{
    auto const bytes = act_send::f_obj_to_byte(message);
    std::string out(reinterpret_cast<char const*>(bytes.data()), bytes.size());
    out += FrameCutter::marker;
    return out;
}

// Kind 11: a count and the fish's own payloads (kind byte included).
std::string fish_batch_frame(std::span<产生新鱼 const> fish);

} // namespace reef::tableserver
