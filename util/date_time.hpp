#pragma once
// The one date-time value type: 100-ns ticks counted from 0001-01-01 00:00:00,
// with a kind telling whether the clock reading is local or universal. Plain
// value; conversions between kinds live beside it (date_time.cpp).
#include <compare>
#include <cstdint>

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

} // namespace reef
