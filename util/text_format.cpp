/*
 * Turns numbers and date-times into text by writing characters into small stack buffers. The put
 * helpers each write at a pointer and return the position after their last character, so calls can
 * be chained. Both date layouts share the same time part, and the year-first one can also be
 * written straight into a caller's buffer.
 */
#include "util/text_format.hpp"

#include <charconv>
#include <cmath>
#include <type_traits>

#include "util/float_text.hpp"

namespace reef {
namespace {

template <class F> std::string format_floating(F v)
{
    // Handled before to_chars, which would write its own spellings "nan" and "inf".
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v < 0 ? "-Infinity" : "Infinity";
    char buf[32];
    // A float is written as a float. Widened to double first, 0.1f would come out as
    // "0.10000000149011612".
    if constexpr (std::is_same_v<F, float>)
        return std::string(buf, put_shortest(buf, buf + sizeof buf, v));
    else
        return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// Needs v from 0 to 99 and pads with a zero: 4 gives "04".
char* put2(char* p, int v)
{
    p[0] = static_cast<char>('0' + v / 10);
    p[1] = static_cast<char>('0' + v % 10);
    return p + 2;
}

// Needs v from 0 to 9999: 2024 is written as 20 and then 24.
char* put4(char* p, int v)
{
    p = put2(p, v / 100);
    return put2(p, v % 100);
}

char* put_time(char* p, CivilTime const& c)
{
    p = put2(p, c.hour);
    *p++ = ':';
    p = put2(p, c.minute);
    *p++ = ':';
    return put2(p, c.second);
}

} // namespace

std::string format_float(float v) { return format_floating(v); }
std::string format_double(double v) { return format_floating(v); }

std::string format_date_time(DateTime t)
{
    CivilTime const c = civil_time(t);
    // Exactly the length of the text: 10 for the date, 1 for the blank and 8 for the time.
    char buf[19];
    char* p = put2(buf, c.month);
    *p++ = '/';
    p = put2(p, c.day);
    *p++ = '/';
    p = put4(p, c.year);
    *p++ = ' ';
    p = put_time(p, c);
    return std::string(buf, p);
}

std::string format_date_time_ymd(DateTime t, int fraction_digits)
{
    char buf[max_date_time_ymd_chars];
    return std::string(buf, put_date_time_ymd(buf, t, fraction_digits));
}

char* put_date_time_ymd(char* out, DateTime t, int fraction_digits)
{
    CivilTime const c = civil_time(t);
    char* p = put4(out, c.year);
    *p++ = '-';
    p = put2(p, c.month);
    *p++ = '-';
    p = put2(p, c.day);
    *p++ = ' ';
    p = put_time(p, c);
    if (fraction_digits > 0) {
        if (fraction_digits > 7)
            fraction_digits = 7;
        *p++ = '.';
        int f = c.fraction;
        char digits[7];
        // Filled from the last digit backwards so that leading zeros are kept: a fraction of 5
        // gives "0000005".
        for (int i = 6; i >= 0; --i) {
            digits[i] = static_cast<char>('0' + f % 10);
            f /= 10;
        }
        // The digits are cut, not rounded: 1234567 with three digits gives "123".
        for (int i = 0; i < fraction_digits; ++i)
            *p++ = digits[i];
    }
    return p;
}

} // namespace reef
