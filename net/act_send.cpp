#include "net/act_send.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

#include "net/json_frame.hpp"

using reef::Dict;
using reef::wire::GameMessage;

namespace act_send {
namespace {

// Decodes a payload of class M from byte 1 and flattens it into out; out
// stays empty when the payload is too short.
template <class M> void read_and_flatten(std::span<std::uint8_t const> data, Dict& out)
{
    M msg;
    std::size_t p = 1;
    if (reef::wire::decode_fields(msg, data, p))
        reef::wire::flatten_into(msg, out);
}

using Reader = void (*)(std::span<std::uint8_t const>, Dict&);

// The kinds the session's reader knows. The rest of the catalogue is sent by
// the client, or (kind 15) ignored by the reader, and flattens to nothing.
constexpr auto reader_for_kind = [] {
    std::array<Reader, 256> table{};
    table[新子弹成功::kind] = read_and_flatten<新子弹成功>;
    table[鱼爆炸::kind] = read_and_flatten<鱼爆炸>;
    table[测试成功::kind] = read_and_flatten<测试成功>;
    table[主机下发玩家瞄准::kind] = read_and_flatten<主机下发玩家瞄准>;
    table[产生新鱼::kind] = read_and_flatten<产生新鱼>;
    table[下发停止发炮::kind] = read_and_flatten<下发停止发炮>;
    table[下发凤凰彩金::kind] = read_and_flatten<下发凤凰彩金>;
    table[捕获广播::kind] = read_and_flatten<捕获广播>;
    table[凤凰死亡唱名::kind] = read_and_flatten<凤凰死亡唱名>;
    return table;
}();

Dict f_new_yu_bat(std::span<std::uint8_t const> data)
{
    Dict out;
    std::uint16_t count = 0;
    if (data.size() >= 3)
        std::memcpy(&count, data.data() + 1, 2);
    // One allocation for the entries: the fish the payload can hold at most.
    out.reserve(2 + std::min<std::size_t>(count, data.size() / 2));
    out.append_new("exe", std::string_view("批量发送新鱼"));
    if (data.size() < 3)
        return out;
    char digits[8];
    char const* const digits_end = std::to_chars(digits, digits + sizeof digits, count).ptr;
    out.append_new("count", std::string_view(digits, static_cast<std::size_t>(digits_end - digits)));
    // Each fish goes straight to its JSON text; the keys "yu0", "yu1", ... are
    // new, so no lookup through the entries made so far.
    std::size_t p = 3;
    产生新鱼 fish;
    // Written on the stack and copied once into a string of its own size;
    // a fish with a long route text gets a string of its bound instead.
    char room[512];
    for (unsigned i = 0; i < count; ++i) {
        ++p; // the fish's own kind byte, not compared
        if (!reef::wire::decode_fields(fish, data, p))
            break;
        char key[8] = {'y', 'u'};
        auto const key_end = std::to_chars(key + 2, key + sizeof key, i).ptr;
        std::string_view const name(key, static_cast<std::size_t>(key_end - key));
        if (reef::wire::max_flat_json_chars(fish) <= sizeof room) {
            char const* const end = reef::wire::put_flat_json(fish, room, reef::wire::DateForm::ymd_millis);
            out.append_new(name, std::string_view(room, static_cast<std::size_t>(end - room)));
        } else {
            std::string text;
            reef::wire::append_flat_json(fish, text, reef::wire::DateForm::ymd_millis);
            out.append_new(name, std::move(text));
        }
    }
    return out;
}

} // namespace

std::vector<std::uint8_t> f_obj_to_byte(GameMessage const& x)
{
    return std::visit([](auto const& m) { return f_obj_to_byte(m); }, x);
}

std::optional<GameMessage> f_byte_to_obj(std::span<std::uint8_t const> data, std::string_view className, std::size_t& p)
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
    if (kind == reef::wire::fish_batch_kind)
        return f_new_yu_bat(data);
    auto const flatten = reader_for_kind[kind];
    if (!flatten)
        return std::nullopt;
    Dict out;
    flatten(data, out);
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
