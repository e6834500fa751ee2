/*
 * Splits text in three ways: by nested bracket pairs, by a separator string, and by a separator
 * character that is ignored inside marked regions. The string form works on UTF-8 bytes; the other
 * two compare single UTF-16 units, so their delimiters must each fit in one unit. Both separator
 * forms keep empty pieces.
 */
#include "util/pf_text.hpp"
#include "util/utf16.hpp"

namespace pf {

std::vector<std::string> SplitStr(std::string_view Str, char16_t BeginSub, char16_t EndSub)
{
    // With equal characters every one would open and at once close a pair
    // of negative length.
    if (BeginSub == EndSub)
        throw std::invalid_argument("SplitStr: the opening and closing characters are equal");
    std::u16string text = reef::to_utf16(Str);
    // A stack of opening positions. Each closing character pairs with the latest one, so inner
    // pairs come out first: "a(b(c)d)e" gives "c", then "b(c)d". Unmatched characters on either
    // side yield nothing.
    std::vector<std::size_t> open;
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == BeginSub)
            open.push_back(i);
        if (text[i] == EndSub && !open.empty()) {
            std::size_t from = open.back() + 1;
            out.push_back(reef::to_utf8(std::u16string_view(text).substr(from, i - from)));
            open.pop_back();
        }
    }
    return out;
}

std::vector<std::string> SplitStr(std::string_view str, std::string_view sepstr)
{
    // An empty separator would match at every position without advancing start.
    if (sepstr.empty())
        return {std::string(str)};
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t at; (at = str.find(sepstr, start)) != std::string_view::npos; start = at + sepstr.size())
        out.emplace_back(str.substr(start, at - start));
    out.emplace_back(str.substr(start));
    return out;
}

std::vector<std::string> SplitStr(std::string_view str, char16_t sepstr, char16_t ReplacBeginSub, char16_t ReplacEndSub,
                                  char16_t ReplacSepstr)
{
    std::u16string text = reef::to_utf16(str);
    if (text.find(sepstr) == std::u16string::npos)
        return {std::string(str)};
    // The opening character belongs to its region, the closing one does not.
    bool inside = false;
    for (char16_t& c : text) {
        // Separators inside a region are overwritten so that the split below passes them by.
        // "a,(b,c),d" becomes "a,(b;c),d" and gives three pieces, and the replacement stays in the
        // output.
        inside = c != ReplacEndSub && (c == ReplacBeginSub || inside);
        if (inside && c == sepstr)
            c = ReplacSepstr;
    }
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(sepstr, start)) != std::u16string::npos; start = at + 1)
        out.push_back(reef::to_utf8(std::u16string_view(text).substr(start, at - start)));
    out.push_back(reef::to_utf8(std::u16string_view(text).substr(start)));
    return out;
}

} // namespace pf
