#pragma once
// The one date-time value type: 100-ns ticks counted from 0001-01-01 00:00:00,
// with a kind telling whether the clock reading is local or universal. Plain
// value; conversions between kinds live beside it (date_time.cpp).
//
// The conversions are pure functions, safe on any thread. Local time is the C
// library's zone (TZ honoured, re-read on every conversion).
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace reef {

enum class DateTimeKind : std::uint8_t { unspecified, local, utc };

struct DateTime {
    static constexpr std::int64_t ticks_per_second = 10'000'000;
    static constexpr std::int64_t ticks_per_millisecond = 10'000;
    static constexpr std::int64_t ticks_per_day = 864'000'000'000;
    // 1970-01-01 00:00:00 counted from 0001-01-01.
    static constexpr std::int64_t unix_epoch_ticks = 621'355'968'000'000'000;

    std::int64_t ticks = 0;
    DateTimeKind kind = DateTimeKind::unspecified;

    // Only the clock reading orders and compares, as the kind is a label.
    friend constexpr bool operator==(DateTime a, DateTime b) { return a.ticks == b.ticks; }
    friend constexpr auto operator<=>(DateTime a, DateTime b) { return a.ticks <=> b.ticks; }
};

// 9999-12-31 23:59:59.9999999, the last representable reading.
inline constexpr std::int64_t max_date_time_ticks = 3'155'378'975'999'999'999;

// A reading split into calendar fields; fraction is in ticks (0..9'999'999).
struct CivilTime {
    int year = 1;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int fraction = 0;

    friend constexpr bool operator==(CivilTime const&, CivilTime const&) = default;
};

// nullopt when a field is out of its range (day beyond the month included).
std::optional<DateTime> make_date_time(CivilTime const& fields, DateTimeKind kind = DateTimeKind::unspecified);
CivilTime civil_time(DateTime t);

DateTime now_utc();
DateTime now_local();

// Offset of local time from universal time in force at the universal reading.
std::int64_t local_offset_ticks_at(DateTime utc);

// A local value comes back unchanged from to_local, a universal one from
// to_utc; an unspecified value counts as universal for to_local and as local
// for to_utc. A local reading that occurs twice (clocks set back) is taken as
// standard time, one that never occurs (clocks set forward) with the standard
// offset. Results are clamped to the representable range.
DateTime to_local(DateTime t);
DateTime to_utc(DateTime t);

// The general date parser, leading and trailing blanks allowed:
//   yyyy-M-d, yyyy/M/d, M/d/yyyy
// each optionally followed by blanks and H:m[:s[.f]], where f is 1 to 7
// digits; year-first dates may instead use 'T' before the time. The year has
// four digits, the other fields one or two. The result is unspecified-kind.
std::optional<DateTime> parse_date_time(std::string_view text);

} // namespace reef
