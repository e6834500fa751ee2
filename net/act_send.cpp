#include "net/act_send.hpp"

#include <string>

#include "net/json_frame.hpp"

using reef::Dict;
using reef::wire::GameMessage;

namespace act_send {
namespace {

constexpr std::uint8_t batch_kind = 11;

// Kinds the session's reader knows; the rest of the catalogue is client-sent
// (or, for 15, ignored by the reader) and flattens to nothing.
constexpr bool read_by_session(std::uint8_t kind)
{
    switch (kind) {
    case 1: case 5: case 7: case 9: case 10: case 13: case 16: case 17: case 23:
        return true;
    default:
        return false;
    }
}

Dict f_new_yu_bat(std::span<std::uint8_t const> data)
{
    Dict out;
    out.set("exe", "批量发送新鱼");
    if (data.size() < 3)
        return out;
    std::uint16_t count = 0;
    std::memcpy(&count, data.data() + 1, 2);
    out.set("count", std::to_string(count));
    std::size_t p = 3;
    for (unsigned i = 0; i < count; ++i) {
        ++p; // the fish's own kind byte, not compared
        产生新鱼 fish;
        if (!reef::wire::decode_fields(fish, data, p))
            break;
        Dict one;
        reef::wire::flatten_into(fish, one, reef::wire::DateForm::ymd_millis);
        out.set("yu" + std::to_string(i), reef::to_json_text(one));
    }
    return out;
}

} // namespace

std::vector<std::uint8_t> f_obj_to_byte(GameMessage const& x)
{
    return std::visit([](auto const& m) { return f_obj_to_byte(m); }, x);
}

std::optional<GameMessage> f_byte_to_obj(std::span<std::uint8_t const> data, std::string_view className,
                                         std::size_t& p)
{
    auto msg = reef::wire::make_message(className);
    if (!msg)
        return std::nullopt;
    bool const ok = std::visit([&](auto& m) { return reef::wire::decode_fields(m, data, p); }, *msg);
    if (!ok)
        return std::nullopt;
    return msg;
}

std::optional<Dict> f_act_data(std::span<std::uint8_t const> data)
{
    if (data.empty())
        return Dict{};
    std::uint8_t const kind = data[0];
    if (kind == batch_kind)
        return f_new_yu_bat(data);
    if (!read_by_session(kind))
        return std::nullopt;
    auto msg = reef::wire::make_message_of_kind(kind);
    Dict out;
    std::size_t p = 1;
    std::visit(
        [&](auto& m) {
            if (reef::wire::decode_fields(m, data, p))
                reef::wire::flatten_into(m, out);
        },
        *msg);
    return out;
}

} // namespace act_send

namespace reef::wire {

Dict flatten(GameMessage const& message)
{
    Dict out;
    std::visit([&](auto const& m) { flatten_into(m, out); }, message);
    return out;
}

} // namespace reef::wire
