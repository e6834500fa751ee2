#pragma once
// The binary message codec. Stateless: any thread may encode or decode at the
// same time as another. No operation throws or logs; failures come back as an
// empty payload, no message, or a dictionary cut short, as each one says.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/base/dict.hpp"
#include "net/game_messages.hpp"
#include "net/message_walk.hpp"

namespace act_send {

// The payload of one binary frame: kind byte, then the fields in order. Empty
// when the message cannot be written (a text longer than its 16-bit length).
std::vector<std::uint8_t> f_obj_to_byte(reef::wire::GameMessage const& x);

template <class M>
requires requires { M::fields(); }
std::vector<std::uint8_t> f_obj_to_byte(M const& x)
{
    std::size_t const n = reef::wire::encoded_size(x);
    std::vector<std::uint8_t> out(n);
    if (n != 0)
        reef::wire::encode_into(x, out.data());
    return out;
}

// A new message of the class named className, its fields read from data
// starting at p (kind byte not read). Nothing when the name is no class or the
// payload ends before the fields do; p then stays where reading stopped.
std::optional<reef::wire::GameMessage> f_byte_to_obj(std::span<std::uint8_t const> data, std::string_view className,
                                                     std::size_t& p);

// The session reader's entry: the dictionary form of one payload, chosen by
// its first byte. Nothing for a kind the session does not read; the entries
// built so far (none for a short payload) when decoding fails.
std::optional<reef::Dict> f_act_data(std::span<std::uint8_t const> data);

inline std::optional<reef::Dict> f_act_data(std::string_view payload)
{
    return f_act_data(std::span{reinterpret_cast<std::uint8_t const*>(payload.data()), payload.size()});
}

} // namespace act_send

namespace reef::wire {

// The dictionary form of any catalogue message: field names in order, the
// kind as the class name, numbers and date-times in the general text formats.
Dict flatten(GameMessage const& message);

} // namespace reef::wire
