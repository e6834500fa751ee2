/*
 * Builds the server's outgoing frames, each a payload followed by the cutter's marker. A refusal
 * is looked up in a table for its code and text and sent as JSON, while a batch of fish is packed
 * as binary.
 */
#include "tools/tableserver/frames.hpp"

#include <array>
#include <cstring>

#include "core/json_text.hpp"

namespace reef::tableserver {
namespace {

struct RefusalText {
    std::string_view code;
    std::string_view reason;
};

// Indexed by the value of Refusal, so both lists must keep the same order: Refusal::rate is 11 and
// finds the twelfth row.
constexpr std::array<RefusalText, 15> refusal_texts{{
    {"seat_taken", "座位已被占用"},
    {"no_room", "没有这个房间"},
    {"no_desk", "没有这张桌子"},
    {"bad_seat", "没有这个座位"},
    {"no_session", "会话无效"},
    {"no_user", "缺少用户"},
    {"already_seated", "该账号已在其他桌"},
    {"not_seated", "请先入座"},
    {"balance_short", "余额不足"},
    {"bad_multiple", "子弹倍数超出房间范围"},
    {"too_many_bullets", "子弹过多"},
    {"rate", "发送过快"},
    {"garbage", "无法识别的数据"},
    {"too_big", "数据过长"},
    {"full", "服务器已满"},
}};

} // namespace

std::string_view code_of(Refusal r) { return refusal_texts[static_cast<std::size_t>(r)].code; }
std::string_view reason_of(Refusal r) { return refusal_texts[static_cast<std::size_t>(r)].reason; }
// Relies on the enum's order: rate and whatever follows it close the connection.
bool closes(Refusal r) { return r >= Refusal::rate; }

std::string json_frame(Dict const& frame)
{
    std::string out = to_json_text(frame);
    out += FrameCutter::marker;
    return out;
}

std::string error_frame(Refusal r)
{
    return json_frame({{"exe", "错误"}, {"code", std::string(code_of(r))}, {"reason", std::string(reason_of(r))}});
}

std::string fish_batch_frame(std::span<产生新鱼 const> fish)
{
    std::string out;
    // Three bytes for kind and count; 32 per fish is only a size hint.
    out.reserve(3 + fish.size() * 32 + FrameCutter::marker.size());
    out.push_back(static_cast<char>(11));
    // The count has 16 bits, so a batch may hold at most 65535 fish. It is copied in the machine's
    // byte order: 300 becomes 2C 01 on a little-endian one.
    auto const count = static_cast<std::uint16_t>(fish.size());
    char n[2];
    std::memcpy(n, &count, 2);
    out.append(n, 2);
    for (auto const& f : fish) {
        auto const bytes = act_send::f_obj_to_byte(f);
        out.append(reinterpret_cast<char const*>(bytes.data()), bytes.size());
    }
    out += FrameCutter::marker;
    return out;
}

} // namespace reef::tableserver
