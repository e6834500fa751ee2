/*
 * Checks the date-time value type in both directions: calendar fields to ticks and back, text to
 * ticks, and local to universal readings. Most tests walk a table of cases, with a trace naming
 * the failing entry. Expected readings in the parsing and clock-change tables are built with
 * make_date_time, so a fault there would show up in those tests too; the first test pins it to
 * literal tick counts. The zone tests set TZ through a scoped object before converting, so their
 * results don't depend on the machine's own zone.
 */
#include "util/date_time.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "util/scoped_tz.hpp"

namespace {

using reef::CivilTime;
using reef::DateTime;
using reef::DateTimeKind;

// In ticks, so offsets can be added to readings directly.
constexpr std::int64_t hour = 3600 * DateTime::ticks_per_second;

// Builds an expected reading from fields. Bad fields record a failure without stopping the test,
// and the result is then the zero reading, 0001-01-01.
DateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int f = 0,
            DateTimeKind kind = DateTimeKind::unspecified)
{
    auto t = reef::make_date_time({y, mo, d, h, mi, s, f}, kind);
    EXPECT_TRUE(t.has_value());
    return t.value_or(DateTime{});
}

// The literal counts anchor the scale. For 2000-02-29 12:30:15.1234567 the time of day is 45,015
// s, or 450,150,000,000 ticks, plus 1,234,567 for the fraction, on top of 730,178 whole days.
TEST(DateTime, CalendarFieldsAndTicks)
{
    struct Case {
        CivilTime fields;
        std::int64_t ticks;
    };
    Case const cases[] = {
        {{1, 1, 1, 0, 0, 0, 0}, 0},
        {{1970, 1, 1, 0, 0, 0, 0}, DateTime::unix_epoch_ticks},
        {{1970, 1, 1, 0, 0, 1, 0}, DateTime::unix_epoch_ticks + DateTime::ticks_per_second},
        {{1990, 1, 1, 0, 0, 0, 0}, 627'667'488'000'000'000},
        {{2000, 2, 29, 12, 30, 15, 1234567}, 630'874'242'151'234'567},
        {{1600, 3, 1, 0, 0, 0, 0}, 504'646'848'000'000'000},
        {{9999, 12, 31, 23, 59, 59, 9'999'999}, reef::max_date_time_ticks},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.ticks);
        auto const t = reef::make_date_time(c.fields, DateTimeKind::utc);
        // ASSERT rather than EXPECT, because the lines below dereference t.
        ASSERT_TRUE(t);
        EXPECT_EQ(t->ticks, c.ticks);
        EXPECT_EQ(t->kind, DateTimeKind::utc);
        // The way back must restore the same fields, which also covers the fraction and the last
        // representable tick.
        EXPECT_EQ(reef::civil_time(*t), c.fields);
    }
}

TEST(DateTime, RejectsFieldsOutOfRange)
{
    // Fields left out take the CivilTime defaults, so one field at a time is wrong: {2024, 1, 1,
    // 24} fails on the hour alone. 1900 is divisible by 100 but not by 400, so it has no February
    // 29.
    CivilTime const cases[] = {
        {0, 1, 1},        {10000, 1, 1},       {2023, 2, 29},          {1900, 2, 29},
        {2024, 4, 31},    {2024, 13, 1},       {2024, 0, 1},           {2024, 1, 0},
        {2024, 1, 1, 24}, {2024, 1, 1, 0, 60}, {2024, 1, 1, 0, 0, 60}, {2024, 1, 1, 0, 0, 0, 10'000'000},
        {2024, 1, 1, -1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute
                                        << ":" << c.second << "." << c.fraction);
        EXPECT_FALSE(reef::make_date_time(c));
    }
    // A leap day in a leap year passes, which shows that the February rejections above depend on
    // the year.
    EXPECT_TRUE(reef::make_date_time({2024, 2, 29}));
}

TEST(DateTime, ParsesTheAcceptedForms)
{
    struct Case {
        char const* text;
        DateTime expected;
    };
    // Slash dates without a leading year are month first, so "3/5/2024" is March 5. Fraction
    // digits count from the left: ".5" is half a second, 5,000,000 ticks, not 5 ticks.
    Case const cases[] = {
        {"1990-1-1", at(1990, 1, 1)},
        {"2024-03-05", at(2024, 3, 5)},
        {"2024/3/5", at(2024, 3, 5)},
        {"3/5/2024", at(2024, 3, 5)},
        {"03/05/2024 14:07:09", at(2024, 3, 5, 14, 7, 9)},
        {"2024-03-05 14:07", at(2024, 3, 5, 14, 7)},
        {"2024-3-5 4:7:9.5", at(2024, 3, 5, 4, 7, 9, 5'000'000)},
        {"2024-03-05T14:07:09.1234567", at(2024, 3, 5, 14, 7, 9, 1'234'567)},
        {"  2024-03-05   14:07:09  ", at(2024, 3, 5, 14, 7, 9)},
        {"2024-02-29 23:59:59", at(2024, 2, 29, 23, 59, 59)},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto const t = reef::parse_date_time(c.text);
        ASSERT_TRUE(t);
        // Ticks and kind are compared separately because DateTime's == ignores the kind and would
        // let a wrong one pass.
        EXPECT_EQ(t->ticks, c.expected.ticks);
        EXPECT_EQ(t->kind, DateTimeKind::unspecified);
    }
}

TEST(DateTime, RejectsOtherTexts)
{
    // Near misses of the accepted forms: mixed separators, a two-digit year, hours without
    // minutes, a dangling ':' or '.', eight fraction digits, 'T' after a month-first date, a blank
    // after 'T', and fields with too many digits.
    char const* const cases[] = {
        "",
        "not a date",
        "2024",
        "2024-03",
        "2024-03-05x",
        "2024-03/05",
        "2023-02-29",
        "2024-13-01",
        "13/13/2024",
        "3/5/24",
        "2024-03-05 25:00",
        "2024-03-05 14",
        "2024-03-05 14:07:",
        "2024-03-05 14:07:09.",
        "2024-03-05 14:07:09.12345678",
        "3/5/2024T14:07",
        "2024-03-05T 14:07",
        "02024-03-05",
        "2024-003-05",
        "-2024-03-05",
    };
    for (char const* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(reef::parse_date_time(text));
    }
}

TEST(DateTime, LocalAndUniversalFollowTz)
{
    // POSIX zone strings count hours west of Greenwich, so "-8" means eight hours ahead of
    // universal time; the name in angle brackets is only a label.
    reef::ScopedTz tz("<+08>-8");
    DateTime const epoch_utc{DateTime::unix_epoch_ticks, DateTimeKind::utc};
    DateTime const local = reef::to_local(epoch_utc);
    EXPECT_EQ(local.kind, DateTimeKind::local);
    EXPECT_EQ(local.ticks, DateTime::unix_epoch_ticks + 8 * hour);
    EXPECT_EQ(reef::to_utc(local).ticks, epoch_utc.ticks);
    EXPECT_EQ(reef::to_utc(local).kind, DateTimeKind::utc);
    EXPECT_EQ(reef::local_offset_ticks_at(epoch_utc), 8 * hour);

    // Values already of the target kind are left alone; unspecified counts as
    // universal going to local and as local going to universal.
    EXPECT_EQ(reef::to_local(local).ticks, local.ticks);
    EXPECT_EQ(reef::to_utc(epoch_utc).ticks, epoch_utc.ticks);
    // Same ticks as epoch_utc but without a kind, so the direction of the call alone decides
    // whether the 8 hours are added or subtracted.
    DateTime const plain{DateTime::unix_epoch_ticks, DateTimeKind::unspecified};
    EXPECT_EQ(reef::to_local(plain).ticks, plain.ticks + 8 * hour);
    EXPECT_EQ(reef::to_utc(plain).ticks, plain.ticks - 8 * hour);

    // Replaces the zone while tz is still in scope. The offset is five and a half hours behind,
    // written as -11 * hour / 2 to stay in whole ticks.
    reef::ScopedTz west("<-0530>5:30");
    EXPECT_EQ(reef::to_local(epoch_utc).ticks, DateTime::unix_epoch_ticks - 11 * hour / 2);
    // The same second asked again right after the zone changed.
    EXPECT_EQ(reef::local_offset_ticks_at(epoch_utc), -11 * hour / 2);
    {
        reef::ScopedTz east("<+03>-3");
        EXPECT_EQ(reef::local_offset_ticks_at(epoch_utc), 3 * hour);
    }
    // Once the inner scope ends, the offset must be the western one again, so neither the zone nor
    // an earlier answer for this second may linger.
    EXPECT_EQ(reef::local_offset_ticks_at(epoch_utc), -11 * hour / 2);
}

TEST(DateTime, ClockChangesToUniversal)
{
    struct Case {
        char const* tz;
        DateTime local;
        DateTime utc;
    };
    // With Berlin's standard offset of one hour, the skipped 02:30 becomes 01:30 universal. In New
    // York 00:30 on the change day still has daylight time, four hours behind, giving 04:30, while
    // the repeated 01:30 is read as standard time, five hours behind, giving 06:30.
    Case const cases[] = {
        // Berlin: 02:00-03:00 occurs twice on 2021-10-31 (standard time taken)
        // and never on 2021-03-28 (standard offset taken).
        {"CET-1CEST,M3.5.0,M10.5.0/3", at(2021, 10, 31, 2, 30), at(2021, 10, 31, 1, 30)},
        {"CET-1CEST,M3.5.0,M10.5.0/3", at(2021, 3, 28, 2, 30), at(2021, 3, 28, 1, 30)},
        {"CET-1CEST,M3.5.0,M10.5.0/3", at(2021, 7, 1, 12, 0), at(2021, 7, 1, 10, 0)},
        // New York: 01:00-02:00 occurs twice on 2021-11-07.
        {"EST5EDT,M3.2.0,M11.1.0", at(2021, 11, 7, 1, 30), at(2021, 11, 7, 6, 30)},
        {"EST5EDT,M3.2.0,M11.1.0", at(2021, 11, 7, 0, 30), at(2021, 11, 7, 4, 30)},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.tz);
        reef::ScopedTz tz(c.tz);
        // The table's readings are of unspecified kind; this labels them local so that the
        // conversion of a true local value is tested.
        DateTime const local{c.local.ticks, DateTimeKind::local};
        EXPECT_EQ(reef::to_utc(local).ticks, c.utc.ticks);
    }
}

TEST(DateTime, ConversionsStayInRange)
{
    reef::ScopedTz tz("<+08>-8");
    // Eight hours ahead would push the last reading past year 9999, and going back from tick 0
    // would turn negative; both stop at the limit.
    EXPECT_EQ(reef::to_local(DateTime{reef::max_date_time_ticks, DateTimeKind::utc}).ticks, reef::max_date_time_ticks);
    EXPECT_EQ(reef::to_utc(DateTime{0, DateTimeKind::local}).ticks, 0);
}

TEST(DateTime, NowReadsTheSystemClock)
{
    // A fixed offset without clock changes lets the local reading be compared by subtracting 5
    // hours.
    reef::ScopedTz tz("<+05>-5");
    auto const before = std::chrono::system_clock::now();
    DateTime const utc = reef::now_utc();
    DateTime const local = reef::now_local();
    auto const after = std::chrono::system_clock::now();
    // Cuts to whole microseconds, 10 ticks each. The cut can put the upper bound up to 9 ticks too
    // low, hence the + 10 in the checks below.
    auto const to_ticks = [](auto tp) {
        return DateTime::unix_epoch_ticks +
               std::chrono::duration_cast<std::chrono::microseconds>(tp.time_since_epoch()).count() * 10;
    };
    EXPECT_EQ(utc.kind, DateTimeKind::utc);
    EXPECT_EQ(local.kind, DateTimeKind::local);
    EXPECT_GE(utc.ticks, to_ticks(before));
    EXPECT_LE(utc.ticks, to_ticks(after) + 10);
    // The local reading was taken after the universal one, so it can't be earlier unless the
    // system clock is set back in between.
    EXPECT_GE(local.ticks - 5 * hour, utc.ticks);
    EXPECT_LE(local.ticks - 5 * hour, to_ticks(after) + 10);
}

} // namespace
