#pragma once
// The server's clock: Unix time in 100-ns ticks, moved by --clock-offset so a
// client's clock estimate can be tried against a server that is ahead or
// behind. Durations inside the server use the steady clock; only what goes
// on the wire reads this one.
#include <chrono>
#include <cstdint>

#include "util/date_time.hpp"

namespace reef::tableserver {

using Steady = std::chrono::steady_clock;

class ServerClock {
public:
    explicit ServerClock(double offset_seconds = 0)
        : m_offset_ticks(static_cast<std::int64_t>(offset_seconds * DateTime::ticks_per_second))
    {
    }

    // Ticks since 1970-01-01 00:00 UTC.
    std::int64_t unix_ticks() const
    {
        auto const since = std::chrono::system_clock::now().time_since_epoch();
        return std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(since)
                   .count() +
               m_offset_ticks;
    }
    double unix_seconds() const { return static_cast<double>(unix_ticks()) / DateTime::ticks_per_second; }

    // The wire form: the codec writes a date-time as its ticks from 1970.
    static DateTime wire(std::int64_t unix_ticks)
    {
        return DateTime{unix_ticks + DateTime::unix_epoch_ticks, DateTimeKind::utc};
    }
    static std::int64_t ticks_of(double unix_seconds)
    {
        return static_cast<std::int64_t>(unix_seconds * DateTime::ticks_per_second);
    }

private:
    std::int64_t m_offset_ticks;
};

} // namespace reef::tableserver
