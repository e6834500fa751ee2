/*
 * Turns the text values of decoded messages into checked numbers, dates and strings. The readers
 * look a key up in the Dict and give nothing for a missing or malformed value, so a caller has one
 * case to handle. read_amount narrows read_number's result further. narrow_wire_text stands apart
 * and returns its input unchanged whenever narrowing fails.
 */
#include "table/wire_values.hpp"

#include <charconv>
#include <cmath>

#include "util/date_time.hpp"

namespace reef::table {

std::optional<long long> read_int(Dict const& d, std::string_view key)
{
    auto const* v = d.find_value(key);
    if (!v || v->empty())
        return std::nullopt;
    long long out = 0;
    auto const [end, ec] = std::from_chars(v->data(), v->data() + v->size(), out);
    // Parsing must use up the whole text: "12x" stops at the x and gives nothing, as does a value
    // too large for long long.
    if (ec != std::errc{} || end != v->data() + v->size())
        return std::nullopt;
    return out;
}

std::optional<double> read_number(Dict const& d, std::string_view key)
{
    auto const* v = d.find_value(key);
    if (!v || v->empty())
        return std::nullopt;
    double out = 0;
    auto const [end, ec] = std::from_chars(v->data(), v->data() + v->size(), out);
    // from_chars accepts "inf" and "nan" as doubles, so finiteness needs its own test.
    if (ec != std::errc{} || end != v->data() + v->size() || !std::isfinite(out))
        return std::nullopt;
    return out;
}

std::optional<double> read_amount(Dict const& d, std::string_view key)
{
    auto const v = read_number(d, key);
    if (!v || *v < 0)
        return std::nullopt;
    return v;
}

std::optional<std::int64_t> read_date_ticks(Dict const& d, std::string_view key)
{
    auto const* v = d.find_value(key);
    if (!v)
        return std::nullopt;
    auto const t = parse_date_time(*v);
    if (!t)
        return std::nullopt;
    return t->ticks;
}

namespace {

bool is_utf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        auto const c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the sequence's length, or 0 for a stray continuation byte.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

} // namespace

std::string narrow_wire_text(std::string_view widened)
{
    std::string bytes;
    bytes.reserve(widened.size());
    for (std::size_t i = 0; i < widened.size(); ++i) {
        auto const c = static_cast<unsigned char>(widened[i]);
        if (c < 0x80) {
            bytes.push_back(static_cast<char>(c));
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < widened.size()) {
            // Folds two bytes into one: C3 A9 gives (3 << 6) | 0x29 = E9.
            auto const d = static_cast<unsigned char>(widened[i + 1]);
            bytes.push_back(static_cast<char>(((c & 0x03) << 6) | (d & 0x3F)));
            ++i;
        } else {
            // A code point above 255: not a text the codec widened.
            return std::string(widened);
        }
    }
    // A lone E9 is not UTF-8, so a text narrowed to that comes back widened.
    return is_utf8(bytes) ? bytes : std::string(widened);
}

} // namespace reef::table
