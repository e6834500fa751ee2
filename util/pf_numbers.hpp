#pragma once
// Lenient text-to-number readings of the utility class. Pure functions, any
// thread. Texts are read with the invariant rules of util/text_format.hpp;
// an absent text (std::nullopt) is not the same as "" for some of them, which
// is why the argument is optional. The pf:: readings are inline over
// reef::parse_int32 / parse_double, so that a call builds no optional: GCC
// passes and returns optionals through memory in narrow pieces read back
// whole, a stall that cost more than the reading itself.
#include <optional>
#include <string_view>

namespace reef {

// Optional blanks, an optional sign, decimal digits, optional blanks, within
// the signed 32-bit range. No decimal point, no group separators.
std::optional<int> try_parse_int32(std::string_view text);

// Optional blanks and sign, digits with ',' group separators in the integer
// part (after its first digit), one '.' and an exponent, optional blanks; or
// "Infinity" / "NaN" (any case, "Infinity" signed). Values beyond the double
// range fail; values too small for it read as zero.
std::optional<double> try_parse_double(std::string_view text);

// The same readings answering through `value` (unspecified when false).
bool parse_int32(std::string_view text, int& value);
bool parse_double(std::string_view text, double& value);

} // namespace reef

namespace pf {

// The integer, or 0 when the text is absent or not a 32-bit integer.
inline int StrToInt(std::optional<std::string_view> _str)
{
    int value = 0;
    return _str && reef::parse_int32(*_str, value) ? value : 0;
}

// The number, or _ExcValue when the text is not a number. An absent text
// reads as 0, not as _ExcValue.
inline double StrToDouble(std::optional<std::string_view> _str, double _ExcValue)
{
    double value = 0;
    if (!_str)
        return 0.0;
    return reef::parse_double(*_str, value) ? value : _ExcValue;
}

// The number, or 0 when the text is absent or not a number.
inline double StrToDouble(std::optional<std::string_view> _str) { return StrToDouble(_str, 0.0); }

// The integer, or -1 when the text is absent or not a 32-bit integer.
inline int f_strtoint_ex(std::optional<std::string_view> str)
{
    int value = 0;
    return str && reef::parse_int32(*str, value) ? value : -1;
}

// The number, or 0 when the text is absent or not a number.
inline double f_strtodouble_ex(std::optional<std::string_view> str) { return StrToDouble(str, 0.0); }

} // namespace pf
