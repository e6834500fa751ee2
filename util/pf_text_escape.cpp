/*
 * Decodes several escape notations to UTF-8 and percent-encodes bytes. The decoders first convert
 * to UTF-16, so positions and lengths count code units, and the two parse_hex helpers report bad
 * digits as nullopt. Malformed hex makes a decoder return an empty string for the whole text, not
 * a partial result. A bad decimal reference throws instead, with throw_number_error choosing
 * between overflow and format errors.
 */
#include "util/pf_text.hpp"
#include "util/pf_numbers.hpp"
#include "util/pf_text_internal.hpp"
#include "util/utf16.hpp"

#include <cstdint>
#include <vector>

#include <utf8cpp/utf8.h>

namespace pf {
namespace {

using reef::text_detail::hex_digit;

// A piece of an "%XX" list: optional "0x", then 1 to 8 hex digits.
std::optional<std::uint32_t> parse_hex_piece(std::u16string_view piece)
{
    if (piece.size() >= 2 && piece[0] == u'0' && (piece[1] == u'x' || piece[1] == u'X'))
        piece.remove_prefix(2);
    // A bare "0x" is empty by now and is refused. Eight digits are the most that fit the 32-bit
    // value without losing high bits.
    if (piece.empty() || piece.size() > 8)
        return std::nullopt;
    std::uint32_t value = 0;
    for (char16_t c : piece) {
        int d = hex_digit(c);
        if (d < 0)
            return std::nullopt;
        value = value << 4 | static_cast<std::uint32_t>(d);
    }
    return value;
}

// Two hex digits at text[at], or nothing when either is missing or not hex.
std::optional<int> parse_hex_byte(std::u16string_view text, std::size_t at)
{
    // Comes before any indexing, because callers pass positions that may lie past the end of the
    // text.
    if (at + 2 > text.size())
        return std::nullopt;
    int hi = hex_digit(text[at]);
    int lo = hex_digit(text[at + 1]);
    if (hi < 0 || lo < 0)
        return std::nullopt;
    return hi << 4 | lo;
}

// A body that try_parse_int32 refused: out of range if it is otherwise a
// well-formed integer, else not a number at all.
[[noreturn]] void throw_number_error(std::string_view body)
{
    constexpr std::string_view blanks = " \t\n\v\f\r";
    auto first = body.find_first_not_of(blanks);
    auto last = body.find_last_not_of(blanks);
    std::string_view core = first == std::string_view::npos ? std::string_view{} : body.substr(first, last - first + 1);
    if (!core.empty() && (core.front() == '+' || core.front() == '-'))
        core.remove_prefix(1);
    // One sign and surrounding blanks are removed by now, so "99999999999" counts as overflow,
    // while "x41", "#65" and an empty body are format errors.
    bool digits_only = !core.empty() && core.find_first_not_of("0123456789") == std::string_view::npos;
    if (digits_only)
        throw reef::NumberOverflowError("Value was either too large or too small for an Int32.");
    throw reef::NumberFormatError("Input string was not in a correct format.");
}

} // namespace

std::string ASCIIToChinese(std::optional<std::string_view> _src)
{
    if (!_src)
        return {};
    std::u16string src = reef::to_utf16(*_src);
    // One slot per three units, the length of "%XX". "%4%1" has four units and thus one slot, so
    // its second piece fails. Longer pieces leave slots unfilled.
    std::string bytes(src.size() / 3, '\0');
    std::size_t filled = 0;
    std::size_t start = 0;
    while (start <= src.size()) {
        std::size_t end = src.find(u'%', start);
        if (end == std::u16string::npos)
            end = src.size();
        std::u16string_view piece = std::u16string_view(src).substr(start, end - start);
        // Empty pieces are skipped, such as the one in front of a leading '%' or after a trailing
        // one.
        if (!piece.empty()) {
            auto value = parse_hex_piece(piece);
            if (!value || filled == bytes.size())
                return {};
            // Only the low byte is kept: "%41abcdef" parses to 0x41ABCDEF and stores 0xEF.
            bytes[filled++] = static_cast<char>(*value & 0xFF);
        }
        start = end + 1;
    }
    // Unfilled slots stay as U+0000 at the end, as the decoder always did.
    return utf8::replace_invalid(bytes);
}

std::string ASCIIToChinese1(std::optional<std::string_view> _str)
{
    if (!_str)
        return {};
    std::u16string text = reef::to_utf16(*_str);
    std::u16string out;
    std::size_t copied = 0;
    // The last unit is never examined, so a trailing "%" stays as text.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'%')
            continue;
        auto value = parse_hex_byte(text, i + 1);
        if (!value)
            return {};
        out.append(text, copied, i - copied);
        // The byte becomes a UTF-16 unit of its own, so "%E4" is "ä" here, whereas ASCIIToChinese
        // would read it as part of a UTF-8 sequence.
        out.push_back(static_cast<char16_t>(*value));
        // `copied` marks the first unit not yet written out. The escape is three units long; i
        // moves by two here and by one more in the loop header.
        copied = i + 3;
        i += 2;
    }
    if (copied < text.size())
        out.append(text, copied);
    return reef::to_utf8(out);
}

std::string UnicodeToChinese(std::optional<std::string_view> _str)
{
    if (!_str || _str->empty())
        return {};
    std::u16string text = reef::to_utf16(*_str);
    std::u16string out;
    std::u16string digits;
    bool amp = false;
    bool hash = false;
    for (char16_t c : text) {
        // With both flags set, everything up to ';' is collected as the number, even another '#',
        // so "&##65;" throws. The flags may be set in either order, which makes "#&20013;" work
        // too. Without a closing ';' the collected digits are dropped: "x&#65" gives "x".
        if (amp && hash) {
            if (c != u';') {
                digits.push_back(c);
                continue;
            }
            std::string body = reef::to_utf8(digits);
            auto value = reef::try_parse_int32(body);
            if (!value)
                throw_number_error(body);
            // Numbers above 0xFFFF lose their high bits: 128512 is 0x1F600 and becomes 0xF600.
            // Units are joined before the final conversion, so two references can form a surrogate
            // pair.
            out.push_back(static_cast<char16_t>(static_cast<std::uint32_t>(*value) & 0xFFFF));
            digits.clear();
            amp = hash = false;
        } else if (c == u'#') {
            // The '#' or '&' itself is never written out, even when no reference follows: "a&b#c"
            // becomes "abc".
            hash = true;
        } else if (c == u'&') {
            amp = true;
        } else {
            out.push_back(c);
            amp = hash = false;
        }
    }
    return reef::to_utf8(out);
}

std::string UnicodeToGB2312(std::optional<std::string_view> _str)
{
    if (!_str)
        return {};
    std::u16string text = reef::to_utf16(*_str);
    std::u16string out;
    std::size_t copied = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'\\' || text[i + 1] != u'u')
            continue;
        auto high = parse_hex_byte(text, i + 2);
        auto low = parse_hex_byte(text, i + 4);
        if (!high || !low)
            return {};
        out.append(text, copied, i - copied);
        char16_t unit = static_cast<char16_t>(*high << 8 | *low);
        // Each escape is decoded on its own, so even a well-formed pair of
        // surrogate escapes gives two replacement characters.
        out.push_back(unit >= 0xD800 && unit <= 0xDFFF ? char16_t{0xFFFD} : unit);
        // An escape is six units long; the loop header adds the sixth step to i.
        copied = i + 6;
        i += 5;
    }
    if (copied < text.size())
        out.append(text, copied);
    return reef::to_utf8(out);
}

std::string toUrlcode(std::string_view _str)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(_str.size() * 3);
    // The unsigned loop variable keeps b >> 4 within 0 to 15 for bytes above 0x7F. Letters and
    // digits are escaped as well, so the output is three times the input length.
    for (unsigned char b : _str) {
        out.push_back('%');
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0xF]);
    }
    return out;
}

} // namespace pf
