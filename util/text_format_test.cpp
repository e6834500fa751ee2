/*
 * Checks the text formats in two ways: against fixed expected strings, and by reading the text
 * back with the parsers. The second way covers the extremes of each type, where a lost digit would
 * change the value.
 */
#include "util/text_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "util/pf_numbers.hpp"

namespace {

using reef::DateTime;

TEST(TextFormat, FloatsAreShortest)
{
    struct Case {
        float value;
        char const* text;
    };
    Case const cases[] = {
        {0.1f, "0.1"},
        {1.5f, "1.5"},
        {100.0f, "100"},
        {-0.25f, "-0.25"},
        {0.0f, "0"},
        {-0.0f, "-0"},
        {3.4028235e38f, "3.4028235e+38"},
        {1e-45f, "1e-45"},
        {std::numeric_limits<float>::infinity(), "Infinity"},
        {-std::numeric_limits<float>::infinity(), "-Infinity"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(reef::format_float(c.value), c.text);
    EXPECT_EQ(reef::format_double(0.1), "0.1");
    // The float is widened by the call, so the shortest double text shows the error that 0.1f
    // carries.
    EXPECT_EQ(reef::format_double(0.1f), "0.10000000149011612");
    EXPECT_EQ(reef::format_double(123456789.125), "123456789.125");
}

TEST(TextFormat, NumbersReadBackUnchanged)
{
    // Includes the largest finite double, the smallest positive one and an integer with more
    // digits than a double can hold exactly.
    double const doubles[] = {0.1, 1.0 / 3, -2.5e-300, 1.7976931348623157e308, 5e-324, 123456789012345678.0, -0.0, 42};
    for (double v : doubles) {
        auto const text = reef::format_double(v);
        SCOPED_TRACE(text);
        auto const back = reef::try_parse_double(text);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, v);
        // -0.0 == 0.0 is true, so a lost minus sign would pass the comparison above.
        EXPECT_EQ(std::signbit(*back), std::signbit(v));
    }
    float const floats[] = {0.1f, 1.0f / 3, 16777217.0f, 1e-45f, 3.4028235e38f, -7.75f};
    for (float v : floats) {
        auto const text = reef::format_float(v);
        SCOPED_TRACE(text);
        auto const back = reef::try_parse_double(text);
        ASSERT_TRUE(back);
        // The reader yields a double; narrowing it must give back the original float.
        EXPECT_EQ(static_cast<float>(*back), v);
    }
    EXPECT_EQ(reef::try_parse_double(reef::format_double(-std::numeric_limits<double>::infinity())),
              -std::numeric_limits<double>::infinity());
    // NaN is not equal to itself, so isnan is used. The fallback 0 makes a failed read fail the
    // test.
    EXPECT_TRUE(std::isnan(reef::try_parse_double(reef::format_float(NAN)).value_or(0)));
}

TEST(TextFormat, DateTimes)
{
    auto const t = reef::make_date_time({2024, 3, 5, 4, 7, 9, 1'234'567}, reef::DateTimeKind::local);
    ASSERT_TRUE(t);
    EXPECT_EQ(reef::format_date_time(*t), "03/05/2024 04:07:09");
    EXPECT_EQ(reef::format_date_time_ymd(*t), "2024-03-05 04:07:09");
    EXPECT_EQ(reef::format_date_time_ymd(*t, 3), "2024-03-05 04:07:09.123");
    EXPECT_EQ(reef::format_date_time_ymd(*t, 7), "2024-03-05 04:07:09.1234567");
    // Tick 0 and the largest tick are the two ends of the range, and the year 1 must be padded to
    // four digits.
    EXPECT_EQ(reef::format_date_time(DateTime{0}), "01/01/0001 00:00:00");
    EXPECT_EQ(reef::format_date_time(DateTime{reef::max_date_time_ticks}), "12/31/9999 23:59:59");
    auto const small = reef::make_date_time({1999, 12, 31, 23, 0, 0, 5});
    // A fraction of 5 ticks needs six leading zeros.
    EXPECT_EQ(reef::format_date_time_ymd(*small, 7), "1999-12-31 23:00:00.0000005");

    // The fraction is dropped, the rest reads back.
    auto const back = reef::parse_date_time(reef::format_date_time(*t));
    ASSERT_TRUE(back);
    // The fraction is counted in ticks, so the text without it reads back exactly 1'234'567 ticks
    // earlier.
    EXPECT_EQ(back->ticks, t->ticks - 1'234'567);
    auto const back_ymd = reef::parse_date_time(reef::format_date_time_ymd(*t, 7));
    ASSERT_TRUE(back_ymd);
    // Seven digits hold the whole fraction, so nothing is lost.
    EXPECT_EQ(back_ymd->ticks, t->ticks);
}

} // namespace
