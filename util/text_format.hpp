#pragma once
// The general text formats, one convention for the whole client. Pure
// functions, any thread, no iostreams and no locale:
//  - floats and doubles: the shortest text that reads back to the same value
//    (std::to_chars), '.' as decimal point; not-finite values as "Infinity",
//    "-Infinity" and "NaN";
//  - date-times: "MM/dd/yyyy HH:mm:ss" (24-hour clock, the fraction dropped);
//  - numbers are read the same invariant way (reef::try_parse_int32 and
//    reef::try_parse_double in util/pf_numbers.hpp): '.' decimal point, ','
//    group separator only in the integer part of a floating number, never in
//    an integer.
// Every text written here reads back with those readers and
// reef::parse_date_time.
#include <string>

#include "util/date_time.hpp"

namespace reef {

std::string format_float(float v);
std::string format_double(double v);

// "MM/dd/yyyy HH:mm:ss".
std::string format_date_time(DateTime t);

// "yyyy-MM-dd HH:mm:ss", then '.' and the first fraction_digits digits of the
// fraction when fraction_digits is 1 to 7 (the client log uses 3).
std::string format_date_time_ymd(DateTime t, int fraction_digits = 0);

// The same text written at out (room for max_date_time_ymd_chars); answers
// its end.
inline constexpr int max_date_time_ymd_chars = 27;
char* put_date_time_ymd(char* out, DateTime t, int fraction_digits = 0);

} // namespace reef
