/*
 * Converts between characters and their numeric codes, and steps a text to its successor. The
 * functions that take text work on its UTF-16 units, so one emoji counts as two. They share no
 * state; StrToHex, Asc and Chr throw on input they cannot convert.
 */
#include "util/pf_text.hpp"
#include "util/utf16.hpp"

#include <charconv>

namespace pf {

std::string StrToHex(std::string_view _str)
{
    std::string joined;
    for (char16_t unit : reef::to_utf16(_str))
        joined += std::to_string(static_cast<unsigned>(unit));
    if (joined.empty())
        throw reef::NumberFormatError("Input string was not in a correct format.");
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(joined.data(), joined.data() + joined.size(), value);
    if (ec == std::errc::result_out_of_range)
        throw reef::NumberOverflowError("Value was either too large or too small for an Int64.");
    if (ec != std::errc{} || end != joined.data() + joined.size())
        throw reef::NumberFormatError("Input string was not in a correct format.");
    // The joined digits carry no sign, so the largest value is 7fffffffffffffff, 16 characters.
    // to_chars adds no terminator, hence the pointer pair below.
    char buf[17];
    auto hex = std::to_chars(buf, buf + sizeof buf, value, 16);
    return std::string(buf, hex.ptr);
}

std::int32_t Asc(std::string_view character)
{
    std::u16string units = reef::to_utf16(character);
    if (units.empty())
        throw std::invalid_argument("Character is not valid.");
    return units[0] <= 127 ? units[0] : '?';
}

std::string Chr(std::int32_t asciiCode)
{
    if (asciiCode < 0 || asciiCode > 255)
        throw std::invalid_argument("ASCII Code is not valid.");
    return std::string(1, asciiCode <= 127 ? static_cast<char>(asciiCode) : '?');
}

std::string f_get_new_pass(std::string_view p)
{
    std::u16string units = reef::to_utf16(p);
    // Goes left from the last unit for as long as units roll over: in "a9" the 9 becomes 0 and the
    // a becomes b. A carry past the first unit is dropped.
    for (auto it = units.rbegin(); it != units.rend(); ++it) {
        if (*it == u'9') {
            *it = u'0';
        } else if (*it == u'Z' || *it == u'z') {
            *it = u'A';
        } else {
            ++*it; // wraps at U+FFFF, as a 16-bit unit does
            break;
        }
    }
    return reef::to_utf8(units);
}

} // namespace pf
