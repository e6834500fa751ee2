/*
 * Converts between UTF-8 and UTF-16, replacing malformed input instead of failing. One direction
 * leaves the repair to the utf8 library; the other pairs the surrogates by hand.
 */
#include "util/utf16.hpp"

#include <iterator>

#include <utf8cpp/utf8.h>

namespace reef {

std::u16string to_utf16(std::string_view utf8)
{
    std::u16string out;
    // Enough for any input, as no UTF-8 sequence gives more units than it has bytes.
    out.reserve(utf8.size());
    // utf8to16 throws on malformed input, so it must only see valid text.
    if (utf8::is_valid(utf8.begin(), utf8.end())) {
        utf8::utf8to16(utf8.begin(), utf8.end(), std::back_inserter(out));
        return out;
    }
    std::string repaired = utf8::replace_invalid(utf8);
    utf8::utf8to16(repaired.begin(), repaired.end(), std::back_inserter(out));
    return out;
}

std::string to_utf8(std::u16string_view utf16)
{
    constexpr char32_t replacement = 0xFFFD;
    std::string out;
    out.reserve(utf16.size());
    auto sink = std::back_inserter(out);
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t unit = utf16[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            char32_t low = utf16[++i];
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            utf8::append(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), sink);
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            // append throws on a surrogate, so a lone one is replaced; the next unit is then
            // examined separately.
            utf8::append(replacement, sink);
        } else {
            utf8::append(unit, sink);
        }
    }
    return out;
}

} // namespace reef
