/*
 * Text clean-up by ordered replacement, plus the number behind a single value or a pair. Each
 * function works on its own copy and keeps no state. TrimPK reads quarter values as numbers and
 * joins the two neighbouring halves with '/', while PKtoPKV goes the other way and averages a pair
 * split at '-' or '/'.
 */
#include "util/pf_text.hpp"
#include "util/pf_numbers.hpp"
#include "util/pf_text_internal.hpp"

#include <cctype>
#include <charconv>
#include <exception>

namespace pf {
namespace {

using reef::text_detail::replace_all;

// Shortest text of up to 15 significant digits, like the platform's general
// format for ordinary magnitudes.
std::string general_format(double value)
{
    char buf[32];
    // to_chars writes no terminator, so the string is cut at the returned end. Trailing zeros are
    // not written: 1.0 gives "1".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    if (ec != std::errc{})
        return {};
    return std::string(buf, end);
}

} // namespace

std::string TrimPostParam(std::string_view _str)
{
    static constexpr std::string_view escapes[][2] = {
        {"+", "%2B"}, {"-", "%2D"}, {"*", "%2A"}, {"/", "%2F"}, {"=", "%3D"}, {".", "%2E"}, {",", "%2C"}, {":", "%3A"},
    };
    std::string out(_str);
    // No escape text contains a character that a later entry looks for, so the order of the table
    // does not matter.
    for (const auto& e : escapes)
        out = replace_all(out, e[0], e[1]);
    return out;
}

std::string TrimName(std::string_view _source)
{
    std::string out(_source);
    for (std::string_view drop : {" ", "\t", "\r", "足球/"})
        out = replace_all(out, drop, "");
    return out;
}

namespace {

std::string drop_zero_fraction(std::string const& text, std::string_view zero)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // compare stops at the end of the text, so a tail shorter than zero simply does not match.
        bool match = text.compare(i, zero.size(), zero) == 0;
        std::size_t after = i + zero.size();
        // In "10.05" the ".0" at index 2 is followed by '5' and stays; in "3.0/4" it is followed
        // by '/' and goes.
        if (match && (after >= text.size() || !std::isdigit(static_cast<unsigned char>(text[after])))) {
            i = after;
            continue;
        }
        out += text[i++];
    }
    return out;
}

} // namespace

std::string TrimPK(std::optional<std::string_view> PK)
{
    if (!PK)
        return {};
    try {
        std::string pk = replace_all(*PK, " ", "");
        // Later steps call front(), which needs a non-empty string.
        if (pk.empty() || pk == "-")
            return {};
        if (pk.front() == '-' || pk.front() == '+')
            pk.erase(0, 1);
        if (pk.find(".25") != std::string::npos || pk.find(".75") != std::string::npos) {
            // The neighbours lie 0.25 to each side: "0.75" gives 0.5 and 1, so "0.5/1".
            double x = pf::StrToDouble(pk);
            pk = general_format(x - 0.25) + "/" + general_format(x + 0.25);
        }
        // ".00" before ".0", or "2.00" would become "20". A zero fraction
        // goes only where no digit follows: dropping the ".0" of "10.05"
        // would turn it into "105".
        pk = replace_all(pk, "-", "/");
        pk = replace_all(pk, ".50", ".5");
        pk = drop_zero_fraction(pk, ".00");
        pk = drop_zero_fraction(pk, ".0");
        return pk;
    } catch (const std::exception&) {
        return {};
    }
}

double PKtoPKV(std::optional<std::string_view> Pk)
{
    if (!Pk || Pk->empty())
        return 0;
    std::string_view pk = *Pk;
    // A '-' anywhere is preferred to '/'. For "0.5-1" the halves give (0.5 + 1) * 0.5 = 0.75.
    std::size_t mark = pk.find('-');
    if (mark == std::string_view::npos)
        mark = pk.find('/');
    if (mark == std::string_view::npos)
        return pf::StrToDouble(pk);
    return (pf::StrToDouble(pk.substr(0, mark)) + pf::StrToDouble(pk.substr(mark + 1))) * 0.5;
}

} // namespace pf
