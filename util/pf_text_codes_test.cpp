/*
 * Checks the code conversions and the successor function against fixed results. Non-ASCII inputs
 * show that the work is done per UTF-16 unit, and the failure cases check the exception type or
 * its message.
 */
#include "util/pf_text.hpp"

#include <gtest/gtest.h>

using namespace std::string_view_literals;

namespace {

// Only std::invalid_argument is caught; another exception leaves the helper and fails the test. A
// call that does not throw gives a text that matches no expected message.
template <typename F> std::string error_message(F&& call)
{
    try {
        call();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "<no error>";
}

TEST(PfCodes, StrToHexJoinsDecimalCodes)
{
    EXPECT_EQ(pf::StrToHex("AB"), "19a6");
    EXPECT_EQ(pf::StrToHex("A"), "41");
    EXPECT_EQ(pf::StrToHex("中"), "4e2d");
    // Two units: 55357 and 56832.
    EXPECT_EQ(pf::StrToHex("😀"), "149f4f220");
    EXPECT_THROW(pf::StrToHex(""), reef::NumberFormatError);
    // Twenty digits are beyond the signed 64-bit range.
    EXPECT_THROW(pf::StrToHex("AAAAAAAAAA"), reef::NumberOverflowError);
}

TEST(PfCodes, AscTakesTheFirstUnit)
{
    EXPECT_EQ(pf::Asc("AB"), 65);
    EXPECT_EQ(pf::Asc("\x7f"), 127);
    EXPECT_EQ(pf::Asc("中"), 63);
    // The first unit is the high surrogate 55357, which is above 127.
    EXPECT_EQ(pf::Asc("😀"), 63);
    EXPECT_EQ(error_message([] { pf::Asc(""); }), "Character is not valid.");
}

TEST(PfCodes, ChrGivesOneCharacter)
{
    EXPECT_EQ(pf::Chr(65), "A");
    // The sv literal keeps its length of 1; as a plain C string it would compare as empty.
    EXPECT_EQ(pf::Chr(0), "\0"sv);
    EXPECT_EQ(pf::Chr(127), "\x7f");
    EXPECT_EQ(pf::Chr(128), "?");
    EXPECT_EQ(pf::Chr(200), "?");
    EXPECT_EQ(pf::Chr(255), "?");
    EXPECT_EQ(error_message([] { pf::Chr(256); }), "ASCII Code is not valid.");
    EXPECT_EQ(error_message([] { pf::Chr(-1); }), "ASCII Code is not valid.");
}

TEST(PfCodes, NewPassCountsLikeAnOdometer)
{
    // In "9Z" both units roll over and the last carry is lost, giving "0A".
    const struct {
        std::string_view input;
        std::string_view expected;
    } cases[] = {
        {"a9", "b0"},
        {"Az", "BA"},
        {"9Z", "0A"},
        {"99", "00"},
        {"zz", "AA"},
        {"a", "b"},
        {"", ""},
        {"中9", "丮0"},
        // The low surrogate is the last unit, so the emoji steps to the next.
        {"😀9", "😁0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pf::f_get_new_pass(c.input), c.expected) << c.input;
}

} // namespace
