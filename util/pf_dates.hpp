#pragma once
// Date and time operations of the utility class: lenient date parsing, the
// tick conversions of the binary codec, 12- to 24-hour time texts, Unix time
// stamps and time differences. Pure functions of their arguments and the
// clock, any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/date_time.hpp"

namespace pf {

// Text read with reef::parse_date_time; 1990-01-01 00:00:00 for "", for an
// absent text and for any text the parser rejects.
reef::DateTime StrToDateTime(std::optional<std::string_view> _str);

// Whether reef::parse_date_time accepts the text; false when absent.
bool f_IsDate(std::optional<std::string_view> strDate);

// The 1970 epoch taken as universal time, moved to local time with the offset
// in force at the epoch, plus d ticks; a local date-time. Not the inverse of
// DateTimeToLong: the round trip gains the zone's offset at the epoch.
// Throws std::out_of_range when the result falls outside 0001..9999.
reef::DateTime LongToDateTime(std::int64_t d);

// Ticks from the 1970 epoch to n's clock reading; n's kind is not looked at.
std::int64_t DateTimeToLong(reef::DateTime n);

// "h:mm" + marker or "hh:mm" + marker to "HH:mm". TrimTime1 adds 12 to the
// hour for the marker 'a', TrimTime2 (exactly six characters) for 'p'; with
// the other marker the hour 12 becomes 00. Texts of the wrong length give
// "00:00". Lengths and positions count UTF-16 code units.
std::string TrimTime1(std::string_view Time);
std::string TrimTime2(std::string_view Time);

// Unix time now, in whole seconds and in whole milliseconds, as decimal text.
std::string f_get_javascript_time10();
std::string f_get_javascript_time13();

// Milliseconds from t2 to t1, cut toward zero and held within the 32-bit
// range. Kinds are not looked at.
int f_time_dec(reef::DateTime t1, reef::DateTime t2);

inline bool f_is_work_time() { return true; }

} // namespace pf
