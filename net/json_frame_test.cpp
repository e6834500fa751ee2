/*
 * Checks that reading a JSON frame keeps scalars as text, refuses anything but one flat object and
 * replaces malformed UTF-8, and that writing gives exact text which reads back to an equal Dict.
 * The last test holds two JSON string writers against each other. Each test builds its own data,
 * so the tests can run in any order.
 */
#include "net/json_frame.hpp"

#include "core/json_text.hpp"

#include <string>

#include <gtest/gtest.h>

namespace {

using reef::Dict;

TEST(JsonFrame, FlatObjectOfScalars)
{
    Dict d;
    std::string error;
    ASSERT_TRUE(reef::try_parse_json_frame(
        R"({"exe":"登陆验证","n":-12,"big":18446744073709551615,"f":1.50,"ok":true,"no":false,"z":null,"exe":"again"})",
        d, error))
        << error;
    // A repeated key keeps one entry with the later value, here "again". Numbers stay as written:
    // 1.50 keeps its zero, and 18446744073709551615 would be rounded if it went through a double.
    Dict const want{{"exe", "again"}, {"n", "-12"}, {"big", "18446744073709551615"}, {"f", "1.50"}, {"ok", "true"},
                    {"no", "false"},  {"z", ""}};
    EXPECT_EQ(d, want);
}

TEST(JsonFrame, RejectsEverythingButOneFlatObject)
{
    // 200000 open brackets could exhaust the stack of a recursive parser; the reader has to refuse
    // the first one.
    std::string const deep = "{\"a\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
    struct Case {
        std::string text;
        std::string error_part;
    };
    Case const cases[] = {
        {R"({"a":"1","inner":{"b":"2"}})", "nested object under key \"inner\""},
        {R"({"list":[1,2]})", "nested array under key \"list\""},
        {deep, "nested array"},
        {"[1]", "not an array"},
        {R"("text")", "must be an object"},
        {"", "parse error"},
        {R"({"a":"1"} x)", "parse error"},
        {R"({"a":"1")", "parse error"},
        {R"({"a" "1"})", "parse error"},
    };
    for (auto const& c : cases) {
        Dict d;
        std::string error;
        EXPECT_FALSE(reef::try_parse_json_frame(c.text, d, error)) << c.text.substr(0, 40);
        EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
    }
}

TEST(JsonFrame, MalformedUtf8ReadsAsReplacementCharacter)
{
    Dict d;
    std::string error;
    // The literal is split after \xFF because a hex escape takes in the hex digits that follow,
    // and b is one.
    ASSERT_TRUE(reef::try_parse_json_frame("{\"k\":\"a\xFF"
                                           "b\"}",
                                           d, error))
        << error;
    EXPECT_EQ(d.value_or_empty("k"), "a\uFFFD"
                                     "b");
}

TEST(JsonFrame, WritesCompactEscapedTextThatReadsBack)
{
    Dict const d{{"exe", "登陆验证"}, {"q", "say \"hi\"\\"}, {"ctl", "a\nb\tc\x01"}, {"", ""}};
    auto const text = reef::to_json_text(d);
    EXPECT_EQ(text, R"({"exe":"登陆验证","q":"say \"hi\"\\","ctl":"a\nb\tc\u0001","":""})");
    Dict back;
    std::string error;
    ASSERT_TRUE(reef::try_parse_json_frame(text, back, error)) << error;
    EXPECT_EQ(back, d);
    EXPECT_EQ(reef::to_json_text(Dict{}), "{}");
}

// The in-place writer escapes as the appending one does, every byte value
// alone and in a run, within the room it declares.
TEST(JsonFrame, PutStringMatchesAppendString)
{
    std::string all;
    for (int c = 0; c < 256; ++c) {
        std::string const one(1, static_cast<char>(c));
        // The run grows by two bytes a pass, to 512 at the end, so a byte value is also tried
        // after all smaller ones.
        all += one + "x";
        for (auto const& text : {one, all}) {
            std::string want;
            reef::append_json_string(want, text);
            std::string room(reef::max_json_string_chars(text.size()), '#');
            char* const end = reef::put_json_string(room.data(), text);
            // The '#' filler shows up in the comparison if the returned end lies too far.
            EXPECT_EQ(std::string(room.data(), end), want) << c;
        }
    }
}

} // namespace
