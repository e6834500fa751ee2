#pragma once
// Small pieces shared by the pf_text_*.cpp files; not for other modules.
#include <string>
#include <string_view>

namespace reef::text_detail {

// Replaces every occurrence of `from` (not "") left to right, never
// rescanning what was put in.
inline std::string replace_all(std::string_view text, std::string_view from, std::string_view to)
{
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(from, start)) != std::string_view::npos; start = at + from.size()) {
        out.append(text.substr(start, at - start));
        out.append(to);
    }
    out.append(text.substr(start));
    return out;
}

// The value of a hex digit of either case, or -1.
constexpr int hex_digit(char32_t c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A' + 10);
    return -1;
}

} // namespace reef::text_detail
