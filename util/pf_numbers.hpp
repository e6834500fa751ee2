#pragma once
// Lenient text-to-number readings of the utility class. Pure functions, any
// thread. Texts are read with the invariant rules of util/text_format.hpp;
// an absent text (std::nullopt) is not the same as "" for some of them, which
// is why the argument is optional.
#include <optional>
#include <string_view>

namespace pf {

// The integer, or 0 when the text is absent or not a 32-bit integer.
int StrToInt(std::optional<std::string_view> _str);

// The number, or 0 when the text is absent or not a number.
double StrToDouble(std::optional<std::string_view> _str);

// The number, or _ExcValue when the text is not a number. An absent text
// reads as 0, not as _ExcValue.
double StrToDouble(std::optional<std::string_view> _str, double _ExcValue);

// The integer, or -1 when the text is absent or not a 32-bit integer.
int f_strtoint_ex(std::optional<std::string_view> str);

// The number, or 0 when the text is absent or not a number.
double f_strtodouble_ex(std::optional<std::string_view> str);

} // namespace pf

namespace reef {

// Optional blanks, an optional sign, decimal digits, optional blanks, within
// the signed 32-bit range. No decimal point, no group separators.
std::optional<int> try_parse_int32(std::string_view text);

// Optional blanks and sign, digits with ',' group separators in the integer
// part (after its first digit), one '.' and an exponent, optional blanks; or
// "Infinity" / "NaN" (any case, "Infinity" signed). Values beyond the double
// range fail; values too small for it read as zero.
std::optional<double> try_parse_double(std::string_view text);

} // namespace reef
