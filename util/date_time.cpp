/*
 * Converts between tick counts, calendar fields, UTC and local time, and reads dates from text.
 * Calendar work goes through a count of days from 1970, which is then shifted to the start of the
 * tick count. Zone offsets come from zone_at alone, which keeps a small cache under a lock.
 * Parsing just collects fields and leaves the range checks to make_date_time, so both ways in obey
 * the same limits.
 */
#include "util/date_time.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

namespace reef {
namespace {

constexpr std::int64_t days_0001_to_1970 = DateTime::unix_epoch_ticks / DateTime::ticks_per_day;

constexpr bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, as it indexes the table. make_date_time tests the month earlier in
// the same condition, so a bad one never gets here.
constexpr int days_in_month(int y, int m)
{
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d)
{
    // January and February count as the end of the year before, which puts the leap day last. For
    // 2000-03-01, y stays 2000, era is 5, and yoe, doy and doe are 0, so the result is 5 * 146097
    // - 719468 = 11017.
    y -= m <= 2;
    std::int64_t const era = (y >= 0 ? y : y - 399) / 400;
    auto const yoe = static_cast<unsigned>(y - era * 400);
    // The month index runs from 0 for March to 11 for February. Adding -3 to an unsigned month
    // wraps around and still gives the right small number.
    unsigned const doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned const doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Ymd {
    int y;
    int m;
    int d;
};

// The inverse of days_from_civil: 11017 + 719468 = 730485 is exactly 5 eras of 146097 days, so all
// the rests are 0 and the result is 2000-03-01.
constexpr Ymd civil_from_days(std::int64_t z)
{
    z += 719468;
    std::int64_t const era = (z >= 0 ? z : z - 146096) / 146097;
    auto const doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365. Day 1460, the last of the first four years,
    // gives 1459 / 365 = 3; without the correction it would land in year 4.
    unsigned const yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t const y = static_cast<std::int64_t>(yoe) + era * 400;
    unsigned const doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned const mp = (5 * doy + 2) / 153;
    unsigned const d = doy - (153 * mp + 2) / 5 + 1;
    unsigned const m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

std::int64_t clamp_ticks(std::int64_t t) { return std::clamp<std::int64_t>(t, 0, max_date_time_ticks); }

// The defaults mean no offset and no summer time, which is also the answer when the C library
// cannot convert the time.
struct ZoneReading {
    std::int64_t offset_ticks = 0;
    bool dst = false;
};

ZoneReading zone_at(std::int64_t utc_ticks)
{
    std::int64_t const since_epoch = utc_ticks - DateTime::unix_epoch_ticks;
    // Division rounds towards zero, but a time before 1970 belongs to the second below: one tick
    // before the epoch gives 0 here and becomes -1.
    std::int64_t seconds = since_epoch / DateTime::ticks_per_second;
    if (since_epoch % DateTime::ticks_per_second < 0)
        --seconds;
    auto const tt = static_cast<std::time_t>(seconds);
    // localtime_r need not look at TZ again by itself, so the zone is re-read
    // when TZ changed. tzset rewrites the C library's zone state, which other
    // threads' conversions read: one lock for both. The last second asked
    // is remembered: a session stamps many reads, and a batch many fish, with
    // the same second, and the zone cannot differ within it.
    static std::mutex zone_mutex;
    static std::string last_tz;
    static bool zone_read = false, had_tz = false;
    static std::time_t last_tt = 0;
    static ZoneReading last_reading;
    static bool have_last = false;
    // Held to the end of the function, because the remembered reading is shared state just like
    // the C library's zone.
    std::lock_guard lock(zone_mutex);
    char const* tz = std::getenv("TZ");
    // Compared in place: a text made per call cost a tenth of the reading.
    if (!zone_read || had_tz != (tz != nullptr) || (tz && last_tz != tz)) {
        ::tzset();
        had_tz = tz != nullptr;
        last_tz = tz ? tz : "";
        zone_read = true;
        // The remembered second was read under the old zone, so it must not answer for the new
        // one.
        have_last = false;
    }
    if (have_last && tt == last_tt)
        return last_reading;
    std::tm tm{};
    if (!::localtime_r(&tt, &tm))
        return {};
    // tm_gmtoff is in seconds east of UTC. A negative tm_isdst means unknown and counts as no
    // summer time.
    last_reading = {static_cast<std::int64_t>(tm.tm_gmtoff) * DateTime::ticks_per_second, tm.tm_isdst > 0};
    last_tt = tt;
    have_last = true;
    return last_reading;
}

} // namespace

// Gives nothing for fields outside the calendar, such as February 29 in 2023 or second 60, and
// does not carry them over into the next unit.
std::optional<DateTime> make_date_time(CivilTime const& f, DateTimeKind kind)
{
    if (f.year < 1 || f.year > 9999 || f.month < 1 || f.month > 12 || f.day < 1 ||
        f.day > days_in_month(f.year, f.month) || f.hour < 0 || f.hour > 23 || f.minute < 0 || f.minute > 59 ||
        f.second < 0 || f.second > 59 || f.fraction < 0 || f.fraction >= DateTime::ticks_per_second)
        return std::nullopt;
    std::int64_t const days =
        days_from_civil(f.year, static_cast<unsigned>(f.month), static_cast<unsigned>(f.day)) + days_0001_to_1970;
    std::int64_t const seconds = f.hour * 3600 + f.minute * 60 + f.second;
    return DateTime{days * DateTime::ticks_per_day + seconds * DateTime::ticks_per_second + f.fraction, kind};
}

CivilTime civil_time(DateTime t)
{
    // Clamping first keeps the days and the rest non-negative, so plain division and remainder are
    // correct below.
    std::int64_t const ticks = clamp_ticks(t.ticks);
    std::int64_t const days = ticks / DateTime::ticks_per_day;
    std::int64_t const in_day = ticks % DateTime::ticks_per_day;
    Ymd const ymd = civil_from_days(days - days_0001_to_1970);
    // As an example, 3725 seconds give hour 1, minute 62 % 60 = 2 and second 5.
    std::int64_t const seconds = in_day / DateTime::ticks_per_second;
    return {ymd.y,
            ymd.m,
            ymd.d,
            static_cast<int>(seconds / 3600),
            static_cast<int>(seconds / 60 % 60),
            static_cast<int>(seconds % 60),
            static_cast<int>(in_day % DateTime::ticks_per_second)};
}

DateTime now_utc()
{
    auto const since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto const ticks =
        std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(since_epoch).count();
    return {DateTime::unix_epoch_ticks + ticks, DateTimeKind::utc};
}

DateTime now_local() { return to_local(now_utc()); }

std::int64_t local_offset_ticks_at(DateTime utc) { return zone_at(utc.ticks).offset_ticks; }

DateTime to_local(DateTime t)
{
    // Guards against adding the offset twice. Whatever is not marked local is read as UTC.
    if (t.kind == DateTimeKind::local)
        return t;
    return {clamp_ticks(t.ticks + zone_at(t.ticks).offset_ticks), DateTimeKind::local};
}

DateTime to_utc(DateTime t)
{
    // The mirror of to_local: whatever is not marked UTC is read as local time.
    if (t.kind == DateTimeKind::utc)
        return t;
    // Zone offsets change by far less than a day, so the offsets a day either
    // side are the only candidates; one is right when it maps back to itself.
    ZoneReading const candidates[] = {zone_at(t.ticks - DateTime::ticks_per_day),
                                      zone_at(t.ticks + DateTime::ticks_per_day)};
    ZoneReading const* chosen = nullptr;
    for (auto const& c : candidates) {
        // Say the offset goes from +1 h to +2 h at 01:00 UTC. Local 02:30 never occurs that day:
        // +1 leads to 01:30 UTC, where +2 holds, and +2 leads to 00:30 UTC, where +1 holds. Both
        // candidates drop out.
        if (zone_at(t.ticks - c.offset_ticks).offset_ticks != c.offset_ticks)
            continue;
        // When the clock goes back an hour, both offsets fit a time in the repeated hour. The one
        // without summer time wins, which is the later of the two moments.
        if (!chosen || (chosen->dst && !c.dst))
            chosen = &c;
    }
    // For a skipped local time the offset without summer time is used: 02:30 with +1 h becomes
    // 01:30 UTC, which reads back as 03:30.
    if (!chosen) {
        chosen = &candidates[0];
        for (auto const& c : candidates)
            if (!c.dst)
                chosen = &c;
    }
    return {clamp_ticks(t.ticks - chosen->offset_ticks), DateTimeKind::utc};
}

namespace {

// A cursor over text that it does not own, so the text must outlive it. A failed number() may
// already have moved past some digits; the parsers therefore give up on a failure and do not try
// another form from there.
class Scanner {
public:
    explicit Scanner(std::string_view s) : m_s(s) {}

    bool done() const { return m_pos == m_s.size(); }
    // The zero at the end of the text is neither a digit nor a blank, so the reading loops stop
    // there without a length check of their own.
    char peek() const { return done() ? '\0' : m_s[m_pos]; }

    bool take(char c)
    {
        if (peek() != c)
            return false;
        ++m_pos;
        return true;
    }

    // Reads min..max decimal digits; the count read goes to *count.
    std::optional<int> number(int min_digits, int max_digits, int* count = nullptr)
    {
        int value = 0, n = 0;
        while (n < max_digits && std::isdigit(static_cast<unsigned char>(peek()))) {
            value = value * 10 + (m_s[m_pos++] - '0');
            ++n;
        }
        if (n < min_digits)
            return std::nullopt;
        // A longer run of digits is not this field.
        if (std::isdigit(static_cast<unsigned char>(peek())))
            return std::nullopt;
        if (count)
            *count = n;
        return value;
    }

    bool skip_blanks()
    {
        std::size_t const start = m_pos;
        while (std::isspace(static_cast<unsigned char>(peek())))
            ++m_pos;
        return m_pos != start;
    }

private:
    std::string_view m_s;
    std::size_t m_pos = 0;
};

// Reads hours and minutes, then optional seconds and an optional fraction. Parts left out keep the
// values f came with. Ranges are not checked here: 25:70 passes and is refused by make_date_time.
bool parse_time(Scanner& s, CivilTime& f)
{
    auto const h = s.number(1, 2);
    if (!h || !s.take(':'))
        return false;
    auto const m = s.number(1, 2);
    if (!m)
        return false;
    f.hour = *h;
    f.minute = *m;
    if (!s.take(':'))
        return true;
    auto const sec = s.number(1, 2);
    if (!sec)
        return false;
    f.second = *sec;
    if (!s.take('.'))
        return true;
    int digits = 0;
    auto const frac = s.number(1, 7, &digits);
    if (!frac)
        return false;
    f.fraction = *frac;
    // Scales the fraction to seven digits, the number of ticks: ".5" is read as 5 with one digit
    // and becomes 5,000,000, half a second.
    for (; digits < 7; ++digits)
        f.fraction *= 10;
    return true;
}

} // namespace

std::optional<DateTime> parse_date_time(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    Scanner s(text);
    CivilTime f;
    int lead_digits = 0;
    auto const lead = s.number(1, 4, &lead_digits);
    if (!lead)
        return std::nullopt;
    // Four leading digits mean year, month, day; one or two mean month, day, year, so "3/4/2025"
    // is March 4. Three digits fit neither form and are refused.
    bool const year_first = lead_digits == 4;
    if (year_first) {
        // Remembered so that the second separator must match the first: "2025-01/02" is refused.
        char const sep = s.peek();
        if (!(s.take('-') || s.take('/')))
            return std::nullopt;
        auto const m = s.number(1, 2);
        if (!m || !s.take(sep))
            return std::nullopt;
        auto const d = s.number(1, 2);
        if (!d)
            return std::nullopt;
        f.year = *lead;
        f.month = *m;
        f.day = *d;
    } else {
        if (lead_digits > 2 || !s.take('/'))
            return std::nullopt;
        auto const d = s.number(1, 2);
        if (!d || !s.take('/'))
            return std::nullopt;
        auto const y = s.number(4, 4);
        if (!y)
            return std::nullopt;
        f.month = *lead;
        f.day = *d;
        f.year = *y;
    }
    // A date alone is complete. Blanks at the end were trimmed above, so whatever follows must be
    // a full time, set off by blanks or, after a leading year, by a "T".
    if (!s.done()) {
        bool const separated = (year_first && s.take('T')) || s.skip_blanks();
        if (!separated || !parse_time(s, f) || !s.done())
            return std::nullopt;
    }
    return make_date_time(f);
}

} // namespace reef
