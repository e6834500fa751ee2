/*
 * Checks the message codec at its three entry points: f_obj_to_byte against hand-written bytes and
 * sizes, f_byte_to_obj by round trips and broken payloads, and f_act_data by the dictionary it
 * gives. Most decode and flatten tests start from bytes the encoder made, so the fixed byte
 * examples are what pins the wire layout itself. The templates fill and expect_same_fields walk a
 * class's own field list, which lets one test cover the whole catalogue. Expected texts that show
 * a date-time need UtcZone alive for the whole test.
 */
#include "net/act_send.hpp"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <ctime>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "net/json_frame.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using reef::Dict;
using reef::wire::GameMessage;

// Takes ints so that hex values, character literals and kinds can stand in one list; the cast
// keeps the low eight bits of each.
Bytes bytes(std::initializer_list<int> list)
{
    Bytes out;
    for (int b : list)
        out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

// The first operand is taken by value and extended, so the caller's payloads stay as they were and
// calls can be nested.
Bytes cat(Bytes a, Bytes const& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Gives every field after the kind a value distinct from its default.
template <class M> void fill(M& m)
{
    // Counts the kind field too, so in a class whose kind comes first the next field is filled
    // with i = 2.
    int i = 0;
    reef::wire::for_each_field<M>([&](auto const& f) {
        using T = std::remove_cvref_t<decltype(m.*(f.member))>;
        ++i;
        if constexpr (std::is_same_v<T, std::uint8_t>) {
            // The kind must keep its default: decoding does not read byte 0, so a changed kind
            // would be missing from the decoded message and fail the comparison.
            if (reef::wire::is_kind_field(f))
                return;
        }
        auto& v = m.*(f.member);
        // The numbers are chosen to survive exactly: -1.25 times a small integer has no rounding
        // as a float (i = 2 gives -2.5). Integers get different low and high bytes, 0x0282 for i =
        // 2, of which a one-byte field keeps 0x82.
        if constexpr (std::is_same_v<T, std::string>)
            v = "name" + std::to_string(i);
        else if constexpr (std::is_same_v<T, reef::DateTime>)
            v = *reef::make_date_time({2024, 2, 29, 13, 14, 15, 1'234'567});
        else if constexpr (std::is_same_v<T, float>)
            v = -1.25f * static_cast<float>(i);
        else
            v = static_cast<T>(0x0101 * i + 0x80);
    });
}

template <class M> void expect_same_fields(M const& got, M const& want)
{
    reef::wire::for_each_field<M>([&](auto const& f) {
        using T = std::remove_cvref_t<decltype(got.*(f.member))>;
        // The wire holds a date-time as a 64-bit number made by DateTimeToLong, so the wanted
        // value goes through the same conversion and back before its ticks are compared.
        if constexpr (std::is_same_v<T, reef::DateTime>)
            EXPECT_EQ((got.*(f.member)).ticks, pf::LongToDateTime(pf::DateTimeToLong(want.*(f.member))).ticks)
                << f.name;
        else
            EXPECT_EQ(got.*(f.member), want.*(f.member)) << M::name << "." << f.name;
    });
}

// Date-times read back through local time; pins the zone for one test.
class UtcZone {
public:
    // Changes the environment of the whole process, so it must not overlap with another thread
    // that reads TZ or converts local time. The old value is copied before setenv, which may
    // invalidate the pointer from getenv; tzset then makes the C library take up the new zone.
    UtcZone()
    {
        if (char const* tz = std::getenv("TZ"))
            m_saved = tz;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    ~UtcZone()
    {
        // A variable that was not set is removed again, not left as an empty text, which would be
        // a different setting.
        if (m_saved)
            setenv("TZ", m_saved->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Empty when TZ was not set at all; a TZ set to an empty text is kept as a value.
    std::optional<std::string> m_saved;
};

TEST(ActSendEncode, ByteExamples)
{
    玩家瞄准 aim;
    aim.th = 2;
    aim.yu_id = 1000;
    aim.is_mz = 1;
    上传算法金额 amount;
    amount.money = 1.5f;
    捕获广播 broadcast;
    broadcast.realname = "abc";
    broadcast.vip = 9;

    EXPECT_EQ(act_send::f_obj_to_byte(连接测试{}), bytes({0x06}));
    EXPECT_EQ(act_send::f_obj_to_byte(上传停止发炮{}), bytes({0x0C}));
    // Numbers go out low byte first: 1000 is 0x000003E8 and becomes E8 03 00 00. In the same way
    // 1.5f, with the bits 0x3FC00000, becomes 00 00 C0 3F.
    EXPECT_EQ(act_send::f_obj_to_byte(aim), bytes({0x08, 0x02, 0xE8, 0x03, 0x00, 0x00, 0x01}));
    EXPECT_EQ(act_send::f_obj_to_byte(amount), bytes({0x0E, 0x00, 0x00, 0xC0, 0x3F}));
    // The zero date-time is minus the ticks from 0001-01-01 to 1970-01-01.
    EXPECT_EQ(act_send::f_obj_to_byte(测试成功{}), bytes({0x07, 0x00, 0x80, 0x4A, 0x08, 0x0A, 0x80, 0x60, 0xF7}));

    auto const b = act_send::f_obj_to_byte(broadcast);
    // 15 bytes with an empty name, plus the three of "abc". The name's length takes bytes 1 and 2
    // and its text 3 to 5, which puts vip at byte 6.
    ASSERT_EQ(b.size(), 18u);
    EXPECT_EQ(Bytes(b.begin() + 1, b.begin() + 6), bytes({0x03, 0x00, 'a', 'b', 'c'}));
    EXPECT_EQ(b[6], 9);
}

TEST(ActSendEncode, FishExplosionLayout)
{
    鱼爆炸 m;
    m.id = -2;
    m.zd_bs = 2.0f;
    m.yu_bs = 0x1234;
    m.th = 3;
    m.add_diamond = -1.0f;
    auto const b = act_send::f_obj_to_byte(m);
    // Fields are packed without padding: kind at 0, id at 1, zd_bs at 5, yu_bs at 9, th at 11,
    // then six floats from 12. The last float, add_diamond, therefore starts at 12 + 5 * 4 = 32.
    ASSERT_EQ(b.size(), 36u);
    EXPECT_EQ(b[0], 5);
    EXPECT_EQ(Bytes(b.begin() + 1, b.begin() + 5), bytes({0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Bytes(b.begin() + 5, b.begin() + 9), bytes({0x00, 0x00, 0x00, 0x40}));
    EXPECT_EQ(Bytes(b.begin() + 9, b.begin() + 12), bytes({0x34, 0x12, 0x03}));
    EXPECT_EQ(Bytes(b.begin() + 32, b.end()), bytes({0x00, 0x00, 0x80, 0xBF}));
}

TEST(ActSendEncode, KindFieldOnlyChangesByteZero)
{
    鱼爆炸 m;
    fill(m);
    auto const before = act_send::f_obj_to_byte(m);
    // The encoder writes the kind stored in the message, not a constant of its class, so a caller
    // who changes exe changes the first byte sent.
    m.exe = 99;
    auto const after = act_send::f_obj_to_byte(m);
    ASSERT_EQ(before.size(), after.size());
    EXPECT_EQ(after[0], 99);
    EXPECT_TRUE(std::equal(before.begin() + 1, before.end(), after.begin() + 1));
}

TEST(ActSendEncode, DefaultSizesMatchTheCatalogue)
{
    struct Case {
        std::uint8_t kind;
        std::size_t size;
    };
    // Sizes with every string empty (each then takes its 2 length bytes).
    Case const cases[] = {{1, 7},   {2, 11}, {3, 14},  {4, 14}, {5, 36}, {6, 1},   {7, 9},   {8, 7},  {9, 11},
                          {10, 24}, {12, 1}, {13, 10}, {14, 5}, {15, 5}, {16, 11}, {17, 15}, {18, 2}, {23, 6}};
    std::size_t classes = 0;
    // Tries each possible kind byte, so a class added to the catalogue without a row in the table
    // fails the count below.
    for (int k = 0; k < 256; ++k)
        classes += reef::wire::make_message_of_kind(static_cast<std::uint8_t>(k)).has_value();
    EXPECT_EQ(classes, std::size(cases));
    for (auto const& c : cases) {
        auto const msg = reef::wire::make_message_of_kind(c.kind);
        ASSERT_TRUE(msg) << int(c.kind);
        auto const b = act_send::f_obj_to_byte(*msg);
        EXPECT_EQ(b.size(), c.size) << reef::wire::class_name(*msg);
        EXPECT_EQ(b.at(0), c.kind);
    }
}

TEST(ActSendEncode, TextTooLongForItsLengthFieldGivesEmptyPayload)
{
    下发凤凰彩金 m;
    // 0xFFFF is the largest length a 16-bit field can hold. One more character must give no
    // payload at all, not one whose length has wrapped to 0.
    m.realname.assign(0xFFFF, 'x');
    EXPECT_EQ(act_send::f_obj_to_byte(m).size(), 11u + 0xFFFF);
    m.realname.push_back('x');
    EXPECT_TRUE(act_send::f_obj_to_byte(m).empty());
}

TEST(ActSendDecode, EveryClassRoundTrips)
{
    for (int k = 0; k < 256; ++k) {
        auto msg = reef::wire::make_message_of_kind(static_cast<std::uint8_t>(k));
        if (!msg)
            continue;
        std::visit(
            [&](auto& m) {
                using M = std::remove_cvref_t<decltype(m)>;
                fill(m);
                auto const payload = act_send::f_obj_to_byte(m);
                std::size_t p = 1;
                auto const back = act_send::f_byte_to_obj(payload, M::name, p);
                // Inside the lambda a failed ASSERT leaves only this class's check, and the loop
                // goes on with the next kind. It also keeps the empty optional from being
                // dereferenced below.
                ASSERT_TRUE(back) << M::name;
                // Reading has to end exactly at the payload's end; a field written but not read
                // would leave p short of it.
                EXPECT_EQ(p, payload.size()) << M::name;
                expect_same_fields(std::get<M>(*back), m);
            },
            *msg);
    }
}

TEST(ActSendDecode, TextsAreOneCharacterPerByte)
{
    std::size_t p = 1;
    auto const abc = act_send::f_byte_to_obj(bytes({23, 0x03, 0x00, 'a', 'b', 'c', 7, 0x02, 0x01}), "凤凰死亡唱名", p);
    ASSERT_TRUE(abc);
    EXPECT_EQ(std::get<凤凰死亡唱名>(*abc).realname, "abc");
    EXPECT_EQ(std::get<凤凰死亡唱名>(*abc).desk, 0x0102);

    // p is both input and output, so it has to be put back to 1, past the kind byte, before each
    // decode.
    p = 1;
    auto const latin = act_send::f_byte_to_obj(bytes({23, 0x02, 0x00, 0xE4, 0xB8, 0, 0, 0}), "凤凰死亡唱名", p);
    ASSERT_TRUE(latin);
    // E4 B8 would begin a three-byte UTF-8 character, but each wire byte stands for one code
    // point, so the result is U+00E4 and U+00B8, four bytes in UTF-8.
    EXPECT_EQ(std::get<凤凰死亡唱名>(*latin).realname, "\u00E4\u00B8");
}

TEST(ActSendDecode, Failures)
{
    auto const full = act_send::f_obj_to_byte(鱼爆炸{});
    std::size_t p = 1;
    EXPECT_FALSE(act_send::f_byte_to_obj(full, "没有这个类", p));

    // Short by one byte: the last float cannot be read; p stays in front of it.
    Bytes const short_one(full.begin(), full.end() - 1);
    p = 1;
    EXPECT_FALSE(act_send::f_byte_to_obj(short_one, "鱼爆炸", p));
    EXPECT_EQ(p, 32u);

    // A text whose bytes run past the end: p stops after its length field.
    p = 1;
    EXPECT_FALSE(act_send::f_byte_to_obj(bytes({17, 0x05, 0x00, 'a', 'b'}), "捕获广播", p));
    // The two length bytes at 1 and 2 were consumed; the five bytes they promise are not there, so
    // p rests at the start of the text.
    EXPECT_EQ(p, 3u);

    // Ticks beyond the calendar's range cannot be a date-time.
    p = 1;
    EXPECT_FALSE(act_send::f_byte_to_obj(bytes({7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), "测试成功", p));
}

TEST(ActSendFlatten, KnownKindsGiveTheirFieldsInOrder)
{
    UtcZone const utc;
    鱼爆炸 m;
    m.id = 42;
    m.zd_bs = 1.5f;
    m.yu_bs = 300;
    m.th = 2;
    m.money = 0.1f;
    m.add_diamond = -3.0f;
    auto const d = act_send::f_act_data(act_send::f_obj_to_byte(m));
    ASSERT_TRUE(d);
    Dict const want{{"exe", "鱼爆炸"}, {"id", "42"},         {"zd_bs", "1.5"},     {"yu_bs", "300"},
                    {"th", "2"},       {"money", "0.1"},     {"dec_money", "0"},   {"add_money", "0"},
                    {"diamond", "0"},  {"dec_diamond", "0"}, {"add_diamond", "-3"}};
    EXPECT_EQ(*d, want);

    测试成功 t;
    // The last number counts ticks of 100 ns, so this is half a second; the general text form ends
    // at whole seconds and drops it.
    t.server_time = *reef::make_date_time({2024, 5, 6, 7, 8, 9, 5'000'000});
    auto const td = act_send::f_act_data(act_send::f_obj_to_byte(t));
    ASSERT_TRUE(td);
    EXPECT_EQ(*td, (Dict{{"exe", "测试成功"}, {"server_time", "05/06/2024 07:08:09"}}));
}

// Short texts, floats that are not finite, and class names too long for a
// short entry each take their own way into the dictionary; all give the
// same texts.
TEST(ActSendFlatten, LongAndNotFiniteTextsGiveTheSameEntries)
{
    // Gives the shortest text that reads back as the same float. NaN and infinity are spelled out
    // in the expected entries because to_chars writes them differently.
    auto text = [](float v) {
        char buf[32];
        return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    };
    鱼爆炸 m;
    m.id = std::numeric_limits<std::int32_t>::min();
    m.zd_bs = std::numeric_limits<float>::quiet_NaN();
    m.money = -std::numeric_limits<float>::infinity();
    m.dec_money = -std::numeric_limits<float>::min();
    m.add_money = -0.00012345678f;
    // This is 2 to the power 40, exact as a float, so its thirteen digits are expected in full and
    // without an exponent.
    m.diamond = 1099511627776.0f;
    m.dec_diamond = -3.4028235e38f;
    m.add_diamond = 1e-45f;
    auto const d = act_send::f_act_data(act_send::f_obj_to_byte(m));
    ASSERT_TRUE(d);
    Dict const want{{"exe", "鱼爆炸"},
                    {"id", "-2147483648"},
                    {"zd_bs", "NaN"},
                    {"yu_bs", "0"},
                    {"th", "0"},
                    {"money", "-Infinity"},
                    {"dec_money", text(m.dec_money)},
                    {"add_money", text(m.add_money)},
                    {"diamond", "1099511627776"},
                    {"dec_diamond", text(m.dec_diamond)},
                    {"add_diamond", "1e-45"}};
    EXPECT_EQ(*d, want);

    // The class name is six characters of three UTF-8 bytes each, 18 bytes, so both it and
    // realname are longer than fifteen.
    凤凰死亡唱名 named;
    named.realname = "a name longer than fifteen bytes";
    named.scenes = 3;
    named.desk = 65535;
    auto const nd = act_send::f_act_data(act_send::f_obj_to_byte(named));
    ASSERT_TRUE(nd);
    EXPECT_EQ(*nd, (Dict{{"exe", "凤凰死亡唱名"},
                         {"realname", "a name longer than fifteen bytes"},
                         {"scenes", "3"},
                         {"desk", "65535"}}));
}

TEST(ActSendFlatten, UnreadKindsEmptyAndShortPayloads)
{
    // An empty payload gives a dictionary without entries, while a kind that is not read gives no
    // dictionary. Comparing the optional with Dict{} tells the two apart, since an empty optional
    // would not be equal.
    EXPECT_EQ(act_send::f_act_data(Bytes{}), Dict{});
    for (int kind : {0, 2, 6, 15, 19, 24, 255})
        EXPECT_FALSE(act_send::f_act_data(bytes({kind, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})).has_value()) << kind;
    auto const full = act_send::f_obj_to_byte(鱼爆炸{});
    EXPECT_EQ(act_send::f_act_data(Bytes(full.begin(), full.end() - 1)), Dict{});
}

TEST(ActSendFlatten, BatchOfNewFish)
{
    UtcZone const utc;
    产生新鱼 a;
    a.id = 1;
    a.start_time = *reef::make_date_time({2025, 1, 2, 3, 4, 5, 6'789'000});
    产生新鱼 b;
    b.id = 2;
    b.wjd = 0.5f;
    auto const fa = act_send::f_obj_to_byte(a);
    auto const fb = act_send::f_obj_to_byte(b);
    ASSERT_EQ(fa.size(), 24u);

    // A batch is its kind byte 11, the count as 16 bits low byte first, then each fish as a full
    // payload with its own kind byte.
    auto const batch = cat(cat(bytes({11, 2, 0}), fa), fb);
    ASSERT_EQ(batch.size(), 3u + 48u);
    auto const d = act_send::f_act_data(batch);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->size(), 4u);
    EXPECT_EQ(d->value_or_empty("exe"), "批量发送新鱼");
    EXPECT_EQ(d->value_or_empty("count"), "2");
    // 6'789'000 ticks are 678.9 ms; the text shows .678, so the milliseconds are cut, not rounded.
    EXPECT_EQ(d->value_or_empty("yu0"), R"({"exe":"产生新鱼","id":"1","bh":"0","xl":"0","bs":"0","wjd":"0",)"
                                        R"("start_time":"2025-01-02 03:04:05.678","yz_str":""})");
    Dict second;
    std::string error;
    ASSERT_TRUE(reef::try_parse_json_frame(d->value_or_empty("yu1"), second, error)) << error;
    EXPECT_EQ(second.value_or_empty("id"), "2");
    EXPECT_EQ(second.value_or_empty("wjd"), "0.5");

    // The fish's kind byte is skipped without being looked at.
    auto odd = batch;
    // Index 3 is the first byte after the three-byte batch header, the kind of the first fish.
    odd[3] = 0xEE;
    EXPECT_EQ(act_send::f_act_data(odd), d);

    EXPECT_EQ(act_send::f_act_data(bytes({11, 0, 0})), (Dict{{"exe", "批量发送新鱼"}, {"count", "0"}}));
    // Leaves 41 of 51 bytes. The second fish starts at 27 and has 14 of its 24 bytes, so decoding
    // stops there and exe, count and yu0 remain; count still holds the number from the header.
    auto const cut = act_send::f_act_data(Bytes(batch.begin(), batch.end() - 10));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->size(), 3u);
    EXPECT_TRUE(cut->contains("yu0"));
    // Two bytes cannot hold the count, so even the count entry is left out.
    EXPECT_EQ(act_send::f_act_data(bytes({11, 5})), (Dict{{"exe", "批量发送新鱼"}}));
}

} // namespace

namespace {

// The batch writes each fish's JSON text directly; it must be the text of
// the fish's dictionary, escapes and odd values included.
TEST(ActData, BatchFishTextIsTheJsonOfTheFishsDictionary)
{
    产生新鱼 a;
    a.id = -7;
    a.wjd = std::numeric_limits<float>::infinity();
    // Mixes characters that JSON must escape with two bytes above 0x7F, which the reader turns
    // into two separate code points.
    a.yz_str = std::string("q\"b\\s\n\x01\xC3\xA9", 9);
    产生新鱼 b;
    b.wjd = std::numeric_limits<float>::quiet_NaN();
    b.start_time = *reef::make_date_time({2030, 12, 31, 23, 59, 59, 999'000'0});
    // A route text long enough that its escaped bound passes the stack room.
    产生新鱼 c;
    // Each control character takes six characters as a JSON escape, so these alone need 120 * 6 =
    // 720, more than the 512 of the stack buffer. This fish therefore takes the branch that builds
    // a std::string.
    for (int i = 0; i < 120; ++i)
        c.yz_str += "\"\xE9\x02";
    auto const batch = cat(cat(cat(bytes({11, 3, 0}), act_send::f_obj_to_byte(a)), act_send::f_obj_to_byte(b)),
                           act_send::f_obj_to_byte(c));
    auto const d = act_send::f_act_data(batch);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->size(), 5u);
    for (auto [key, fish] : {std::pair{"yu0", a}, std::pair{"yu1", b}, std::pair{"yu2", c}}) {
        // What the reader decodes (the string's bytes come back as code points).
        产生新鱼 read;
        std::size_t p = 1;
        auto const wire = act_send::f_obj_to_byte(fish);
        ASSERT_TRUE(reef::wire::decode_fields(read, std::span{wire}, p));
        Dict one;
        // The date form has to be the one the batch uses, or start_time would differ. No zone is
        // pinned here because both texts come from decoding the same bytes in the same local zone.
        reef::wire::flatten_into(read, one, reef::wire::DateForm::ymd_millis);
        EXPECT_EQ(d->value_or_empty(key), reef::to_json_text(one)) << key;
    }
}

} // namespace
