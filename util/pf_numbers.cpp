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

// The common case, without the full check below: a text that starts with a
// digit or '.', holds ',' only in the integer part after a digit, and that
// from_chars reads whole and within range once the ',' are gone. Both readings
// agree on every such text; anything else (and a value out of range, whose
// overflow and underflow the full check tells apart) is left to the full check.
bool read_plain_number(std::string_view text, double& value)
{
    if (text.empty() || !(is_digit(text.front()) || text.front() == '.'))
        return false;
    char ungrouped[64];
    if (text.find(',') != std::string_view::npos) {
        if (text.size() > sizeof ungrouped)
            return false;
        std::size_t n = 0;
        bool in_integer = true;
        for (char c : text) {
            if (c == ',') {
                if (!in_integer || n == 0)
                    return false;
                continue;
            }
            in_integer = in_integer && is_digit(c);
            ungrouped[n++] = c;
        }
        text = std::string_view(ungrouped, n);
    }
    auto const [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    return ec == std::errc() && end == text.data() + text.size();
}

} // namespace

bool parse_int32(std::string_view text, int& value)
{
    text = trim_blanks(text);
    // from_chars reads a '-' directly followed by digits, within the range;
    // a '+' it does not take must be followed by a digit as well.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || !is_digit(text.front()))
            return false;
    }
    auto const [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

std::optional<int> try_parse_int32(std::string_view text)
{
    int value = 0;
    if (!parse_int32(text, value))
        return std::nullopt;
    return value;
}

namespace {

// The full check of a number without its sign, telling a value too large for
// a double (nothing) from one too small (zero).
std::optional<double> read_checked_number(std::string_view text)
{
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
        return 0.0;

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
        return 0.0;
    }
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

bool parse_double(std::string_view text, double& value)
{
    text = trim_blanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    double const sign = negative ? -1.0 : 1.0;
    double v = 0;
    if (iequals(text, "infinity"))
        v = std::numeric_limits<double>::infinity();
    else if (!negative && iequals(text, "nan"))
        v = std::numeric_limits<double>::quiet_NaN();
    else if (!read_plain_number(text, v)) {
        auto const checked = read_checked_number(text);
        if (!checked)
            return false;
        v = *checked;
    }
    value = sign * v;
    return true;
}

std::optional<double> try_parse_double(std::string_view text)
{
    double value = 0;
    if (!parse_double(text, value))
        return std::nullopt;
    return value;
}

} // namespace reef
