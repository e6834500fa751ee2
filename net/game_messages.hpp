/*
 * Defines the binary messages as plain structs, each pairing its members with a compile-time field
 * list, and gathers them in the GameMessage variant. Encoding, decoding and flattening to text all
 * walk fields(), so a member left out of the tuple is neither sent nor read, and swapping two
 * entries changes the layout. make_message_of_kind gives the default message for a kind byte,
 * which decode_fields can then fill from byte 1 on. The exe member supplies byte 0 and appears as
 * the class name in flattened text.
 */
#pragma once
// The game message catalogue: one plain record per binary message kind. The
// field list of each class (its fields() tuple, in declaration order) is the
// wire layout; the codec in act_send.hpp walks these lists and has no code per
// message. Plain values: any thread, no shared state.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "util/date_time.hpp"

namespace reef::wire {

// One entry of a field list: the field's name as it appears in dictionaries and
// a pointer to the member. The member's type decides its wire form.
template <class C, class T> struct Field {
    // Not owned: the characters must outlive the entry, which holds for the string literals
    // REEF_WIRE_FIELD makes.
    std::string_view name;
    // Bound to no object: the walkers apply it as msg.*(f.member), so one constant list serves
    // every instance.
    T C::*member;
};

// Deduces C and T from the member pointer, so a list can mix member types without spelling them
// out.
template <class C, class T> constexpr Field<C, T> field(std::string_view name, T C::*member) { return {name, member}; }

} // namespace reef::wire

// Lists a member under its own name, so the text cannot drift from the field.
#define REEF_WIRE_FIELD(cls, member) ::reef::wire::field(#member, &cls::member)

// Takes 7 bytes on the wire: kind 1, rotation_z 4, th 1, is_kp_state 1. In memory the float is
// aligned and leaves a gap after exe, so the struct cannot be copied whole.
struct 新子弹成功 {
    static constexpr std::uint8_t kind = 1;
    // Both the key make_message looks up and the text flattening gives for exe. put_flat_json
    // writes it unescaped, so it must hold no quote, backslash or control character.
    static constexpr std::string_view name = "新子弹成功";
    // encode_into sends this member, not the constant, as byte 0, so overwriting it would announce
    // another kind. decode_fields leaves it as it is.
    std::uint8_t exe = kind;
    float rotation_z = 0;
    std::uint8_t th = 0;
    std::uint8_t is_kp_state = 0;
    // Static and constexpr because the walkers call it without an object and FlatSkeleton sizes
    // its key array from the tuple at compile time.
    static constexpr auto fields()
    {
        return std::tuple{REEF_WIRE_FIELD(新子弹成功, exe), REEF_WIRE_FIELD(新子弹成功, rotation_z),
                          REEF_WIRE_FIELD(新子弹成功, th), REEF_WIRE_FIELD(新子弹成功, is_kp_state)};
    }
};

// Takes 11 bytes. With number fields only, decode_fields checks once for the 10 bytes after the
// kind and then copies without further tests.
struct 新建子弹 {
    static constexpr std::uint8_t kind = 2;
    static constexpr std::string_view name = "新建子弹";
    std::uint8_t exe = kind;
    float rotation_z = 0;
    float zd_bs = 0;
    std::uint8_t is_kp_state = 0;
    std::uint8_t is_lyfb = 0;
    static constexpr auto fields()
    {
        return std::tuple{REEF_WIRE_FIELD(新建子弹, exe), REEF_WIRE_FIELD(新建子弹, rotation_z),
                          REEF_WIRE_FIELD(新建子弹, zd_bs), REEF_WIRE_FIELD(新建子弹, is_kp_state),
                          REEF_WIRE_FIELD(新建子弹, is_lyfb)};
    }
};

// Takes 14 bytes: client_zd_id at 1 to 4, zd_bs at 5 to 8, yu_id at 9 to 12, is_lyfb at 13.
struct 子弹击中 {
    static constexpr std::uint8_t kind = 3;
    static constexpr std::string_view name = "子弹击中";
    std::uint8_t exe = kind;
    std::int32_t client_zd_id = 0;
    float zd_bs = 0;
    std::int32_t yu_id = 0;
    std::uint8_t is_lyfb = 0;
    static constexpr auto fields()
    {
        return std::tuple{REEF_WIRE_FIELD(子弹击中, exe), REEF_WIRE_FIELD(子弹击中, client_zd_id),
                          REEF_WIRE_FIELD(子弹击中, zd_bs), REEF_WIRE_FIELD(子弹击中, yu_id),
                          REEF_WIRE_FIELD(子弹击中, is_lyfb)};
    }
};

// Also 14 bytes, like 子弹击中, but th at byte 1 moves client_zd_id to bytes 2 to 5. The length cannot
// tell the two apart; the kind byte must.
struct 子弹机器人击中 {
    static constexpr std::uint8_t kind = 4;
    static constexpr std::string_view name = "子弹机器人击中";
    std::uint8_t exe = kind;
    std::uint8_t th = 0;
    std::int32_t client_zd_id = 0;
    float zd_bs = 0;
    std::int32_t yu_id = 0;
    static constexpr auto fields()
    {
        return std::tuple{REEF_WIRE_FIELD(子弹机器人击中, exe), REEF_WIRE_FIELD(子弹机器人击中, th),
                          REEF_WIRE_FIELD(子弹机器人击中, client_zd_id), REEF_WIRE_FIELD(子弹机器人击中, zd_bs),
                          REEF_WIRE_FIELD(子弹机器人击中, yu_id)};
    }
};

// Takes 36 bytes: kind 1, id 4, zd_bs 4, yu_bs 2, th 1 and six floats 24. With fewer than 35 bytes
// after the kind, decoding goes field by field, fills those that fit and then answers false.
struct 鱼爆炸 {
    static constexpr std::uint8_t kind = 5;
    static constexpr std::string_view name = "鱼爆炸";
    std::uint8_t exe = kind;
    std::int32_t id = 0;
    float zd_bs = 0;
    std::uint16_t yu_bs = 0;
    std::uint8_t th = 0;
    float money = 0;
    float dec_money = 0;
    float add_money = 0;
    float diamond = 0;
    float dec_diamond = 0;
    float add_diamond = 0;
    static constexpr auto fields()
    {
        // The wire order runs across each row, not down the columns.
        return std::tuple{
            REEF_WIRE_FIELD(鱼爆炸, exe),         REEF_WIRE_FIELD(鱼爆炸, id),         REEF_WIRE_FIELD(鱼爆炸, zd_bs),
            REEF_WIRE_FIELD(鱼爆炸, yu_bs),       REEF_WIRE_FIELD(鱼爆炸, th),         REEF_WIRE_FIELD(鱼爆炸, money),
            REEF_WIRE_FIELD(鱼爆炸, dec_money),   REEF_WIRE_FIELD(鱼爆炸, add_money),  REEF_WIRE_FIELD(鱼爆炸, diamond),
            REEF_WIRE_FIELD(鱼爆炸, dec_diamond), REEF_WIRE_FIELD(鱼爆炸, add_diamond)};
    }
};

struct 连接测试 {
    static constexpr std::uint8_t kind = 6;
    static constexpr std::string_view name = "连接测试";
    std::uint8_t exe = kind;
    // With exe alone there is nothing to read after the kind: decoding succeeds and leaves the
    // position unchanged.
    static constexpr auto fields() { return std::tuple{REEF_WIRE_FIELD(连接测试, exe)}; }
};

struct 测试成功 {
    static constexpr std::uint8_t kind = 7;
    static constexpr std::string_view name = "测试成功";
    std::uint8_t exe = kind;
    // Travels as 8 bytes of ticks. Being no plain number, it sends the class through the
    // field-by-field decoder, which also fails when the ticks make LongToDateTime throw.
    reef::DateTime server_time{};
    static constexpr auto fields()
    {
        return std::tuple{REEF_WIRE_FIELD(测试成功, exe), REEF_WIRE_FIELD(测试成功, server_time)};
    }
};

struct 玩家瞄准 {
    static constexpr std::uint8_t kind = 8;
    static constexpr std::string_view name = "玩家瞄准";
    std::uint8_t exe = kind;
    std::uint8_t th = 0;
    std::int32_t yu_id = 0;
    std::uint8_t is_mz = 0;
    static constexpr auto fields()
    {
        return std::tuple{REEF_WIRE_FIELD(玩家瞄准, exe), REEF_WIRE_FIELD(玩家瞄准, th),
                          REEF_WIRE_FIELD(玩家瞄准, yu_id), REEF_WIRE_FIELD(玩家瞄准, is_mz)};
    }
};

// Begins with the same fields as 玩家瞄准 and adds money at bytes 7 to 10, for 11 bytes in all. The
// two structs share no code, so a change to one does not reach the other.
struct 主机下发玩家瞄准 {
    static constexpr std::uint8_t kind = 9;
    static constexpr std::string_view name = "主机下发玩家瞄准";
    std::uint8_t exe = kind;
    std::uint8_t th = 0;
    std::int32_t yu_id = 0;
    std::uint8_t is_mz = 0;
    float money = 0;
    static constexpr auto fields()
    {
        return std::tuple{REEF_WIRE_FIELD(主机下发玩家瞄准, exe), REEF_WIRE_FIELD(主机下发玩家瞄准, th),
                          REEF_WIRE_FIELD(主机下发玩家瞄准, yu_id), REEF_WIRE_FIELD(主机下发玩家瞄准, is_mz),
                          REEF_WIRE_FIELD(主机下发玩家瞄准, money)};
    }
};

// Takes 24 bytes plus the text of yz_str: kind 1, id 4, bh 2, xl 1, bs 2, wjd 4, start_time 8 and
// the string's length field 2.
struct 产生新鱼 {
    static constexpr std::uint8_t kind = 10;
    static constexpr std::string_view name = "产生新鱼";
    std::uint8_t exe = kind;
    std::int32_t id = 0;
    std::uint16_t bh = 0;
    std::uint8_t xl = 0;
    std::uint16_t bs = 0;
    float wjd = 0;
    // Flattens in the general date form unless the caller passes DateForm::ymd_millis.
    reef::DateTime start_time{};
    // Coming last, it leaves the offsets before it fixed. Above 65535 bytes encoded_size answers 0
    // for the whole message.
    std::string yz_str;
    static constexpr auto fields()
    {
        return std::tuple{REEF_WIRE_FIELD(产生新鱼, exe),        REEF_WIRE_FIELD(产生新鱼, id),
                          REEF_WIRE_FIELD(产生新鱼, bh),         REEF_WIRE_FIELD(产生新鱼, xl),
                          REEF_WIRE_FIELD(产生新鱼, bs),         REEF_WIRE_FIELD(产生新鱼, wjd),
                          REEF_WIRE_FIELD(产生新鱼, start_time), REEF_WIRE_FIELD(产生新鱼, yz_str)};
    }
};

struct 上传停止发炮 {
    static constexpr std::uint8_t kind = 12;
    static constexpr std::string_view name = "上传停止发炮";
    std::uint8_t exe = kind;
    static constexpr auto fields() { return std::tuple{REEF_WIRE_FIELD(上传停止发炮, exe)}; }
};

// Takes 10 bytes: kind 1, th 1, money 4, diamond 4.
struct 下发停止发炮 {
    static constexpr std::uint8_t kind = 13;
    static constexpr std::string_view name = "下发停止发炮";
    std::uint8_t exe = kind;
    std::uint8_t th = 0;
    float money = 0;
    float diamond = 0;
    static constexpr auto fields()
    {
        return std::tuple{REEF_WIRE_FIELD(下发停止发炮, exe), REEF_WIRE_FIELD(下发停止发炮, th),
                          REEF_WIRE_FIELD(下发停止发炮, money), REEF_WIRE_FIELD(下发停止发炮, diamond)};
    }
};

struct 上传算法金额 {
    static constexpr std::uint8_t kind = 14;
    static constexpr std::string_view name = "上传算法金额";
    std::uint8_t exe = kind;
    float money = 0;
    static constexpr auto fields()
    {
        return std::tuple{REEF_WIRE_FIELD(上传算法金额, exe), REEF_WIRE_FIELD(上传算法金额, money)};
    }
};

// Has the same 5-byte layout as 上传算法金额; only the kind byte, and so the class name in flattened
// text, differs.
struct 下发算法金额 {
    static constexpr std::uint8_t kind = 15;
    static constexpr std::string_view name = "下发算法金额";
    std::uint8_t exe = kind;
    float money = 0;
    static constexpr auto fields()
    {
        return std::tuple{REEF_WIRE_FIELD(下发算法金额, exe), REEF_WIRE_FIELD(下发算法金额, money)};
    }
};

struct 下发凤凰彩金 {
    static constexpr std::uint8_t kind = 16;
    static constexpr std::string_view name = "下发凤凰彩金";
    std::uint8_t exe = kind;
    std::int32_t fh_uid = 0;
    float money = 0;
    // Decoding turns each wire byte into one code point, so 0xE9 is stored as the two bytes C3 A9
    // and the string may end up longer than its wire count.
    std::string realname;
    static constexpr auto fields()
    {
        return std::tuple{REEF_WIRE_FIELD(下发凤凰彩金, exe), REEF_WIRE_FIELD(下发凤凰彩金, fh_uid),
                          REEF_WIRE_FIELD(下发凤凰彩金, money), REEF_WIRE_FIELD(下发凤凰彩金, realname)};
    }
};

struct 捕获广播 {
    static constexpr std::uint8_t kind = 17;
    static constexpr std::string_view name = "捕获广播";
    std::uint8_t exe = kind;
    // Its length moves every later field: vip sits at byte 3 when the name is empty and at byte 7
    // when it has 4 bytes.
    std::string realname;
    std::uint8_t vip = 0;
    std::uint8_t scenes = 0;
    std::uint16_t desk = 0;
    std::uint16_t yu_bs = 0;
    float zd_bs = 0;
    std::uint16_t ybh = 0;
    static constexpr auto fields()
    {
        return std::tuple{REEF_WIRE_FIELD(捕获广播, exe),   REEF_WIRE_FIELD(捕获广播, realname),
                          REEF_WIRE_FIELD(捕获广播, vip),   REEF_WIRE_FIELD(捕获广播, scenes),
                          REEF_WIRE_FIELD(捕获广播, desk),  REEF_WIRE_FIELD(捕获广播, yu_bs),
                          REEF_WIRE_FIELD(捕获广播, zd_bs), REEF_WIRE_FIELD(捕获广播, ybh)};
    }
};

struct 上传大循环杀放次数 {
    static constexpr std::uint8_t kind = 18;
    static constexpr std::string_view name = "上传大循环杀放次数";
    std::uint8_t exe = kind;
    std::uint8_t kill = 0;
    static constexpr auto fields()
    {
        return std::tuple{REEF_WIRE_FIELD(上传大循环杀放次数, exe), REEF_WIRE_FIELD(上传大循环杀放次数, kill)};
    }
};

// Takes 6 bytes plus the text of realname. Its kind is the highest_kind of game_messages.cpp, so
// renumbering it means changing that constant too.
struct 凤凰死亡唱名 {
    static constexpr std::uint8_t kind = 23;
    static constexpr std::string_view name = "凤凰死亡唱名";
    std::uint8_t exe = kind;
    std::string realname;
    std::uint8_t scenes = 0;
    std::uint16_t desk = 0;
    static constexpr auto fields()
    {
        return std::tuple{REEF_WIRE_FIELD(凤凰死亡唱名, exe), REEF_WIRE_FIELD(凤凰死亡唱名, realname),
                          REEF_WIRE_FIELD(凤凰死亡唱名, scenes), REEF_WIRE_FIELD(凤凰死亡唱名, desk)};
    }
};

#undef REEF_WIRE_FIELD

namespace reef::wire {

// A batch of new fish has no class of its own: a count followed by 产生新鱼
// payloads.
inline constexpr std::uint8_t fish_batch_kind = 11;

// Every message class, in kind order (game_messages.cpp checks the order).
using GameMessage = std::variant<新子弹成功, 新建子弹, 子弹击中, 子弹机器人击中, 鱼爆炸, 连接测试, 测试成功, 玩家瞄准,
                                 主机下发玩家瞄准, 产生新鱼, 上传停止发炮, 下发停止发炮, 上传算法金额, 下发算法金额,
                                 下发凤凰彩金, 捕获广播, 上传大循环杀放次数, 凤凰死亡唱名>;

// The registry: a fresh message (kind and defaults set) of the class with this
// name, or nothing when no class has it.
std::optional<GameMessage> make_message(std::string_view class_name);

// The same by kind byte; nothing for kinds without a class (0, 11, 19-22, >23;
// game_messages.cpp checks this list against the classes at compile time).
std::optional<GameMessage> make_message_of_kind(std::uint8_t kind);

// The view points at the class's static name, so it stays valid after the message is gone.
std::string_view class_name(GameMessage const& message);

} // namespace reef::wire
