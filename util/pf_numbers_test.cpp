/*
 * Runs tables of texts through the pf number readings and compares each result with the expected
 * one. The tables cover readable texts, malformed ones and values at or beyond the range limits;
 * SCOPED_TRACE puts the current text into a failure message. Absent texts, NaN and signed zero
 * have their own double checks, since they need a different call or comparison.
 */
#include "util/pf_numbers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

namespace {

using Text = std::optional<std::string_view>;

// Both columns hold the same number when the text can be read, and 0 against -1 when it cannot.
struct IntCase {
    Text text;
    int str_to_int;
    int strtoint_ex;
};

TEST(PfNumbers, IntegerReadings)
{
    IntCase const cases[] = {
        {"12", 12, 12},
        {"-7", -7, -7},
        {"+7", 7, 7},
        {"  42\t\r\n", 42, 42},
        {"0000012", 12, 12},
        {"2147483647", 2147483647, 2147483647},
        {"-2147483648", std::numeric_limits<int>::min(), std::numeric_limits<int>::min()},
        {"2147483648", 0, -1},
        {"-2147483649", 0, -1},
        {"99999999999999999999", 0, -1},
        {"12abc", 0, -1},
        {"1.5", 0, -1},
        {"1,000", 0, -1},
        {"- 5", 0, -1},
        {"1 2", 0, -1},
        {"", 0, -1},
        {"   ", 0, -1},
        {"-", 0, -1},
        {std::nullopt, 0, -1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text ? std::string(*c.text) : std::string("<null>"));
        EXPECT_EQ(pf::StrToInt(c.text), c.str_to_int);
        EXPECT_EQ(pf::f_strtoint_ex(c.text), c.strtoint_ex);
    }
}

struct DoubleCase {
    std::string_view text;
    std::optional<double> value; // nullopt: not a number
};

TEST(PfNumbers, DoubleReadings)
{
    // Both 1e-400 and 1e400 are outside the double range. The decimal position plus the exponent
    // decides: 1 - 400 = -399 reads as zero, 1 + 400 = 401 is a failure.
    DoubleCase const cases[] = {
        {"3.25", 3.25},
        {"-0.5", -0.5},
        {"+.5", 0.5},
        {"5.", 5.0},
        {" 1e3 ", 1000.0},
        {"2.5E-2", 0.025},
        {"1e+2", 100.0},
        {"1,234,567.5", 1234567.5},
        {"1,,2", 12.0},
        {"0.1", 0.1},
        {"1e-400", 0.0},
        {"0e99999", 0.0},
        {"-Infinity", -std::numeric_limits<double>::infinity()},
        {"infinity", std::numeric_limits<double>::infinity()},
        {",5", std::nullopt},
        {"1.000,5", std::nullopt},
        {"1.2.3", std::nullopt},
        {".", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"1e400", std::nullopt},
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"x", std::nullopt},
        {"", std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        // The fallback 5.0 tells a failure from a text read as zero: "1e-400" still gives 0.0,
        // while "x" gives 5.0.
        if (c.value) {
            EXPECT_EQ(pf::StrToDouble(c.text), *c.value);
            EXPECT_EQ(pf::StrToDouble(c.text, 5.0), *c.value);
            EXPECT_EQ(pf::f_strtodouble_ex(c.text), *c.value);
        } else {
            EXPECT_EQ(pf::StrToDouble(c.text), 0.0);
            EXPECT_EQ(pf::StrToDouble(c.text, 5.0), 5.0);
            EXPECT_EQ(pf::f_strtodouble_ex(c.text), 0.0);
        }
    }
}

TEST(PfNumbers, AbsentTextReadsAsZeroEvenWithFallback)
{
    EXPECT_EQ(pf::StrToDouble(std::nullopt), 0.0);
    EXPECT_EQ(pf::StrToDouble(std::nullopt, 5.0), 0.0);
    EXPECT_EQ(pf::f_strtodouble_ex(std::nullopt), 0.0);
}

TEST(PfNumbers, NanAndSignedZero)
{
    // NaN is unequal to itself and -0.0 equals 0.0, so EXPECT_EQ could check neither.
    EXPECT_TRUE(std::isnan(pf::StrToDouble("NaN", 5.0)));
    EXPECT_TRUE(std::signbit(pf::StrToDouble("-0.0")));
    // The underflow gives 0.0, which the sign factor -1.0 then turns into -0.0.
    EXPECT_TRUE(std::signbit(pf::StrToDouble("-1e-400")));
}

} // namespace
