#include "util/pf_text.hpp"

#include <gtest/gtest.h>

namespace {

struct TextCase {
    std::string_view input;
    std::string_view expected;
};

TEST(PfTrim, TrimPostParamEscapesPunctuationButNotPercent)
{
    const TextCase cases[] = {
        {"a+b=c", "a%2Bb%3Dc"},
        {"1-2*3/4.5,6:7", "1%2D2%2A3%2F4%2E5%2C6%3A7"},
        {"50%", "50%"},
        {"中+", "中%2B"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pf::TrimPostParam(c.input), c.expected) << c.input;
}

TEST(PfTrim, TrimNameDropsBlanksTabsReturnsAndPrefix)
{
    const TextCase cases[] = {
        {"足球/ A\tB\r\n", "AB\n"},
        // Blanks go first, so a prefix broken by a blank is still removed.
        {"足 球/x", "x"},
        {"足球", "足球"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pf::TrimName(c.input), c.expected) << c.input;
}

TEST(PfTrim, TrimPkRewritesHandicapValues)
{
    const TextCase cases[] = {
        {"0.75", "0.5/1"},
        {"-0.25", "0/0.5"},
        {"+1.75", "1.5/2"},
        {"2.25", "2/2.5"},
        {" - 0.75 ", "0.5/1"},
        {"1.50", "1.5"},
        {"2.00", "2"},
        {"1.0", "1"},
        {"0.5-1", "0.5/1"},
        {"0.5", "0.5"},
        {" ", ""},
        {"-", ""},
        // Only one sign is dropped; the second one makes x negative.
        {"--0.25", "/0.5/0"},
        // Not a number: x reads as 0.
        {"a.25", "/0.25/0.25"},
        // A zero fraction goes only at its end: "10.05" is not "105".
        {"10.05", "10.05"},
        {"3.0/4.00", "3/4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pf::TrimPK(c.input), c.expected) << c.input;
    EXPECT_EQ(pf::TrimPK(std::nullopt), "");
}

TEST(PfTrim, PkToPkvAveragesThePair)
{
    const struct {
        std::optional<std::string_view> input;
        double expected;
    } cases[] = {
        {std::nullopt, 0},
        {"", 0},
        {"0.5-1", 0.75},
        {"1/2", 1.5},
        {"1.5", 1.5},
        // The leading minus is the mark: (0 + 0.5) / 2.
        {"-0.5", 0.25},
        // '-' wins over an earlier '/', and "1/2" is not a number.
        {"0.5-1/2", 0.25},
        {"x", 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(pf::PKtoPKV(c.input), c.expected) << c.input.value_or("<absent>");
}

} // namespace
