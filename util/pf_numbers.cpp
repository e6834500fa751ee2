#include "util/pf_numbers.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace reef {
namespace {

constexpr bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trim_blanks(std::string_view s)
{
    while (!s.empty() && is_blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool iequals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

std::optional<int> try_parse_int32(std::string_view text)
{
    text = trim_blanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // Accumulate as a negative number so that INT32_MIN fits.
    std::int64_t value = 0;
    for (char c : text) {
        if (!is_digit(c))
            return std::nullopt;
        value = value * 10 - (c - '0');
        if (value < std::numeric_limits<int>::min())
            return std::nullopt;
    }
    if (!negative) {
        value = -value;
        if (value > std::numeric_limits<int>::max())
            return std::nullopt;
    }
    return static_cast<int>(value);
}

std::optional<double> try_parse_double(std::string_view text)
{
    text = trim_blanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    double const sign = negative ? -1.0 : 1.0;
    if (iequals(text, "infinity"))
        return sign * std::numeric_limits<double>::infinity();
    if (!negative && iequals(text, "nan"))
        return std::numeric_limits<double>::quiet_NaN();

    std::size_t i = 0;
    bool grouped = false;
    std::size_t int_digits = 0, frac_digits = 0;
    bool nonzero = false;
    // Decimal position of the first significant digit, to tell overflow from
    // underflow when from_chars reports the value out of range.
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (is_digit(c)) {
            ++int_digits;
            if (nonzero || c != '0') {
                nonzero = true;
                ++magnitude;
            }
        } else if (c == ',' && int_digits > 0) {
            grouped = true;
        } else {
            break;
        }
    }
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && is_digit(text[i]); ++i) {
            ++frac_digits;
            if (!nonzero) {
                if (text[i] == '0')
                    --magnitude;
                else
                    nonzero = true;
            }
        }
    }
    if (int_digits == 0 && frac_digits == 0)
        return std::nullopt;
    std::int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool exp_negative = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            exp_negative = text[j] == '-';
            ++j;
        }
        // Without digits the 'e' is not part of the number (and then fails
        // below as a stray character).
        if (j < text.size() && is_digit(text[j])) {
            for (; j < text.size() && is_digit(text[j]); ++j) {
                if (exponent < 1'000'000'000)
                    exponent = exponent * 10 + (text[j] - '0');
            }
            if (exp_negative)
                exponent = -exponent;
            i = j;
        }
    }
    if (i != text.size())
        return std::nullopt;
    if (!nonzero)
        return sign * 0.0;

    // What is left is in the syntax from_chars reads, once the group
    // separators are gone.
    std::string ungrouped;
    if (grouped) {
        ungrouped.reserve(text.size());
        for (char c : text)
            if (c != ',')
                ungrouped += c;
        text = ungrouped;
    }
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        if (magnitude + exponent > 0)
            return std::nullopt;
        return sign * 0.0;
    }
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return sign * value;
}

} // namespace reef

namespace pf {

int StrToInt(std::optional<std::string_view> _str)
{
    if (!_str)
        return 0;
    return reef::try_parse_int32(*_str).value_or(0);
}

double StrToDouble(std::optional<std::string_view> _str) { return StrToDouble(_str, 0.0); }

double StrToDouble(std::optional<std::string_view> _str, double _ExcValue)
{
    if (!_str)
        return 0.0;
    return reef::try_parse_double(*_str).value_or(_ExcValue);
}

int f_strtoint_ex(std::optional<std::string_view> str)
{
    if (!str)
        return -1;
    return reef::try_parse_int32(*str).value_or(-1);
}

double f_strtodouble_ex(std::optional<std::string_view> str)
{
    if (!str)
        return 0.0;
    return reef::try_parse_double(*str).value_or(0.0);
}

} // namespace pf
