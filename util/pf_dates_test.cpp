/*
 * Pins down the utility date functions, including results that look odd but are part of their
 * contract: a tick round trip that shifts by the zone offset, and time texts whose unreadable
 * hours still give an answer. Tests that depend on local time fix TZ first. The others use table
 * cases or, for the time stamps, readings of the system clock taken around the calls.
 */
#include "util/pf_dates.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <stdexcept>
#include <string>

#include "util/scoped_tz.hpp"

namespace {

using reef::DateTime;
using reef::DateTimeKind;
using Text = std::optional<std::string_view>;

constexpr std::int64_t second = DateTime::ticks_per_second;
constexpr std::int64_t hour = 3600 * second;

// Invalid fields silently give tick 0 here, so the arguments must be real dates.
DateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return reef::make_date_time({y, mo, d, h, mi, s}).value_or(DateTime{});
}

TEST(PfDates, StrToDateTimeAndIsDate)
{
    struct Case {
        Text text;
        DateTime expected;
        bool is_date;
    };
    DateTime const fallback = at(1990, 1, 1);
    // "1990-1-1" parses to the same reading as the fallback, so only f_IsDate can tell it from a
    // rejected text.
    Case const cases[] = {
        {"", fallback, false},
        {"not a date", fallback, false},
        {std::nullopt, fallback, false},
        {"1990-1-1", fallback, true},
        {"2024-03-05 14:07:09", at(2024, 3, 5, 14, 7, 9), true},
        {"12/31/2023", at(2023, 12, 31), true},
        {"2023-02-29", fallback, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text ? std::string(*c.text) : std::string("<null>"));
        EXPECT_EQ(pf::StrToDateTime(c.text).ticks, c.expected.ticks);
        EXPECT_EQ(pf::f_IsDate(c.text), c.is_date);
    }
}

TEST(PfDates, DateTimeToLongIgnoresKind)
{
    EXPECT_EQ(pf::DateTimeToLong(at(1970, 1, 1)), 0);
    EXPECT_EQ(pf::DateTimeToLong(at(1970, 1, 1, 0, 0, 1)), 10'000'000);
    EXPECT_EQ(pf::DateTimeToLong(at(1969, 12, 31, 23, 59, 59)), -10'000'000);
    // With a zone eight hours off, a conversion hidden in DateTimeToLong would show as a
    // difference between the two kinds.
    reef::ScopedTz tz("<+08>-8");
    DateTime const local{DateTime::unix_epoch_ticks, DateTimeKind::local};
    DateTime const utc{DateTime::unix_epoch_ticks, DateTimeKind::utc};
    EXPECT_EQ(pf::DateTimeToLong(local), 0);
    EXPECT_EQ(pf::DateTimeToLong(utc), 0);
}

TEST(PfDates, LongToDateTimeStartsAtTheLocalEpoch)
{
    reef::ScopedTz tz("<+08>-8");
    DateTime const t = pf::LongToDateTime(0);
    EXPECT_EQ(t.kind, DateTimeKind::local);
    EXPECT_EQ(t.ticks, at(1970, 1, 1, 8).ticks);
    EXPECT_EQ(pf::LongToDateTime(90 * second).ticks, at(1970, 1, 1, 8, 1, 30).ticks);
    // Not inverses: the round trip gains the zone's offset.
    std::int64_t const d = 1'700'000'000 * second;
    // LongToDateTime counts from the epoch's local reading, 08:00, while DateTimeToLong subtracts
    // the plain 00:00 epoch, so the 8 hours stay in the result.
    EXPECT_EQ(pf::DateTimeToLong(pf::LongToDateTime(d)), d + 8 * hour);

    // Behind universal time the epoch's local reading falls on the previous day, 21:00 on December
    // 31.
    reef::ScopedTz west("<-03>3");
    EXPECT_EQ(pf::LongToDateTime(0).ticks, at(1969, 12, 31, 21).ticks);
}

TEST(PfDates, LongToDateTimeUsesTheOffsetAtTheEpoch)
{
    // Singapore was 7.5 hours ahead in 1970 and is 8 hours ahead now.
    reef::ScopedTz tz("Asia/Singapore");
    // Without the zone database the C library falls back to universal time.
    if (reef::local_offset_ticks_at(reef::now_utc()) != 8 * hour)
        GTEST_SKIP() << "no zone database";
    // The offset comes from the epoch itself; using today's would give 08:00.
    EXPECT_EQ(pf::LongToDateTime(0).ticks, at(1970, 1, 1, 7, 30).ticks);
}

TEST(PfDates, LongToDateTimeRejectsTicksBeyondTheRange)
{
    // At zero offset the local epoch equals the plain one, so the accepted range for d ends
    // exactly at to_max and at -unix_epoch_ticks.
    reef::ScopedTz tz("UTC0");
    std::int64_t const to_max = reef::max_date_time_ticks - DateTime::unix_epoch_ticks;
    EXPECT_EQ(pf::LongToDateTime(to_max).ticks, reef::max_date_time_ticks);
    EXPECT_EQ(pf::LongToDateTime(-DateTime::unix_epoch_ticks).ticks, 0);
    // One tick past either end, then the 64-bit extremes, INT64_MAX being one where adding the
    // epoch before checking would overflow.
    for (std::int64_t d : {to_max + 1, -DateTime::unix_epoch_ticks - 1, INT64_MAX, INT64_MIN})
        EXPECT_THROW(pf::LongToDateTime(d), std::out_of_range) << d;
}

TEST(PfDates, TrimTime)
{
    struct Case {
        char const* in;
        char const* trim1;
        char const* trim2;
    };
    // An hour that isn't a number counts as 0, so "xx:30a" becomes "12:30" when 12 is added but
    // stays "xx:30" when it isn't. "09:30" has five units and is padded to "009:30", of which the
    // first five remain. Text after the marker is ignored by TrimTime1 but makes TrimTime2 answer
    // "00:00".
    Case const cases[] = {
        {"9:30a", "21:30", "00:00"},
        {"9:30p", "09:30", "00:00"},
        {"12:15a", "12:15", "00:15"},
        {"12:15p", "00:15", "12:15"},
        {"09:30p", "09:30", "21:30"},
        {"09:30a", "21:30", "09:30"},
        {"12:05a", "12:05", "00:05"},
        {"xx:30a", "12:30", "xx:30"},
        {"09:30a and more", "21:30", "00:00"},
        {"1234", "00:00", "00:00"},
        {"09:30", "009:3", "00:00"},
        {"", "00:00", "00:00"},
        // Positions count UTF-16 units, not bytes.
        {"时9:30a", "12:30", "时9:30"},
        {"09:3时p", "09:3时", "21:3时"},
        // Cutting through a surrogate pair: rejoined halves make the pair
        // again, a lone half becomes a replacement character.
        {"a😀30p", "a😀30", "12\uFFFD30"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(pf::TrimTime1(c.in), c.trim1);
        EXPECT_EQ(pf::TrimTime2(c.in), c.trim2);
    }
}

TEST(PfDates, UnixTimeStamps)
{
    auto const unix_ms = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    // The readings before and after bracket both calls, so the checks hold however long the calls
    // take, provided the clock isn't set back.
    long long const before = unix_ms();
    std::string const s10 = pf::f_get_javascript_time10();
    std::string const s13 = pf::f_get_javascript_time13();
    long long const after = unix_ms();
    // Ten digits of seconds hold for clock readings from 2001 to 2286.
    EXPECT_EQ(s10.size(), 10u);
    EXPECT_EQ(s13.size(), 13u);
    // Dividing by 1000 cuts the bounds to whole seconds, as the function does with its own value.
    EXPECT_GE(std::stoll(s10), before / 1000);
    EXPECT_LE(std::stoll(s10), after / 1000);
    EXPECT_GE(std::stoll(s13), before);
    EXPECT_LE(std::stoll(s13), after);
}

TEST(PfDates, TimeDifferenceInMilliseconds)
{
    DateTime const t0 = at(2024, 1, 1);
    struct Case {
        std::int64_t t1_minus_t2;
        int ms;
    };
    // 19,999 ticks are 1.9999 ms and give 1, and the negative gives -1, not -2. Thirty days are
    // 2,592,000,000 ms, more than an int holds, so the result stops at the limit.
    Case const cases[] = {
        {second, 1000},
        {-second, -1000},
        {19'999, 1},
        {-19'999, -1},
        {9'999, 0},
        {30LL * 24 * hour, INT_MAX},
        {-30LL * 24 * hour, -INT_MAX},
        {2'147'483'647LL * 10'000, INT_MAX},
        {-2'147'483'648LL * 10'000, -INT_MAX},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.t1_minus_t2);
        EXPECT_EQ(pf::f_time_dec(DateTime{t0.ticks + c.t1_minus_t2}, t0), c.ms);
    }
    // This difference doesn't even fit in 64 bits, so it takes the overflow branch before the cut
    // to int.
    EXPECT_EQ(pf::f_time_dec(DateTime{INT64_MAX}, DateTime{INT64_MIN}), INT_MAX);
    EXPECT_TRUE(pf::f_is_work_time());
}

} // namespace
