/*
 * Turns loose text and raw tick counts into date-times and back, on top of the reef date-time
 * functions. Bad date text yields a fixed fallback, out-of-range ticks throw, and time differences
 * saturate. The two time-text functions only check and pad the length, then share one step that
 * works on UTF-16 units and converts back to UTF-8 at the end.
 */
#include "util/pf_dates.hpp"

#include <limits>
#include <stdexcept>
#include <utf8cpp/utf8.h>

#include "util/pf_numbers.hpp"

namespace pf {
namespace {

using reef::DateTime;
using reef::DateTimeKind;

constexpr DateTime fallback_date{627'667'488'000'000'000, DateTimeKind::unspecified}; // 1990-01-01

// Invalid bytes are replaced first, because utf8to16 throws on them.
std::u16string to_utf16(std::string_view s) { return utf8::utf8to16(utf8::replace_invalid(s)); }

// Cutting by code units can split a surrogate pair; such halves come out as
// U+FFFD instead of making the conversion throw.
std::string to_utf8(std::u16string s)
{
    for (std::size_t i = 0; i < s.size(); ++i) {
        char16_t const c = s[i];
        bool const high = c >= 0xD800 && c <= 0xDBFF;
        bool const low = c >= 0xDC00 && c <= 0xDFFF;
        // A complete pair is stepped over whole; otherwise its low half would be taken for a lone
        // one.
        if (high && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        if (high || low)
            s[i] = u'\uFFFD';
    }
    return utf8::utf16to8(s);
}

// The shared step of both forms; u has at least six code units.
std::string trim_time(std::u16string const& u, char16_t add_twelve_marker)
{
    std::u16string hour = u.substr(0, 2);
    std::u16string const rest = u.substr(2, 3);
    // Any unit other than the marker takes the second branch, not just the opposite letter. With
    // marker 'a', "09:30a" splits into "09" and ":30" and gives "21:30".
    if (u[5] == add_twelve_marker) {
        if (hour != u"12") {
            int const h = StrToInt(to_utf8(hour)) + 12;
            hour = to_utf16(std::to_string(h));
        }
    } else if (hour == u"12") {
        hour = u"00";
    }
    return to_utf8(hour + rest);
}

std::int64_t unix_ticks_now() { return reef::now_utc().ticks - DateTime::unix_epoch_ticks; }

} // namespace

DateTime StrToDateTime(std::optional<std::string_view> _str)
{
    if (!_str)
        return fallback_date;
    return reef::parse_date_time(*_str).value_or(fallback_date);
}

bool f_IsDate(std::optional<std::string_view> strDate)
{
    return strDate && reef::parse_date_time(*strDate).has_value();
}

DateTime LongToDateTime(std::int64_t d)
{
    DateTime const epoch = reef::to_local(DateTime{DateTime::unix_epoch_ticks, DateTimeKind::utc});
    // The limits are compared with d itself, since adding first could overflow for extreme values.
    if (d > reef::max_date_time_ticks - epoch.ticks || d < -epoch.ticks)
        throw std::out_of_range("LongToDateTime: ticks beyond the date-time range");
    return {epoch.ticks + d, DateTimeKind::local};
}

std::int64_t DateTimeToLong(DateTime n) { return n.ticks - DateTime::unix_epoch_ticks; }

std::string TrimTime1(std::string_view Time)
{
    std::u16string u = to_utf16(Time);
    if (u.size() < 5)
        return "00:00";
    // Pads a one-digit hour, "9:30a" to "09:30a", so that the marker lands at index 5. Longer
    // texts are left as they are, and whatever follows the sixth unit is ignored.
    if (u.size() == 5)
        u.insert(u.begin(), u'0');
    return trim_time(u, u'a');
}

std::string TrimTime2(std::string_view Time)
{
    std::u16string const u = to_utf16(Time);
    if (u.size() != 6)
        return "00:00";
    return trim_time(u, u'p');
}

std::string f_get_javascript_time10() { return std::to_string(unix_ticks_now() / DateTime::ticks_per_second); }

std::string f_get_javascript_time13() { return std::to_string(unix_ticks_now() / DateTime::ticks_per_millisecond); }

int f_time_dec(DateTime t1, DateTime t2)
{
    std::int64_t diff = 0;
    // On overflow the sign of the true difference follows from which reading is smaller.
    if (__builtin_sub_overflow(t1.ticks, t2.ticks, &diff))
        diff =
            t1.ticks < t2.ticks ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    std::int64_t const ms = diff / DateTime::ticks_per_millisecond;
    if (ms > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    // The lower limit is -INT_MAX, so INT_MIN is never returned.
    if (ms < -std::numeric_limits<int>::max())
        return -std::numeric_limits<int>::max();
    return static_cast<int>(ms);
}

} // namespace pf
