/*
 * Cuts strings at markers, strips angle-bracket tags and finds the last position of a substring.
 * The two-marker PickStr and DeleteStr search the UTF-8 bytes directly, and their short forms
 * forward to them with both keep flags off. The overloads that take a number convert to UTF-16
 * first, so lengths and offsets count code units. A marker that is absent or not found is answered
 * with a return value, while a negative length or a start past the end throws.
 */
#include "util/pf_text.hpp"
#include "util/utf16.hpp"

// Searches and cuts at found markers give the same result on UTF-8 bytes as
// on code units, so only the forms that count units convert to UTF-16.

namespace pf {

std::string PickStr(std::string_view Source, std::optional<std::string_view> sub1, bool b1,
                    std::optional<std::string_view> sub2, bool b2)
{
    if (!sub1 || !sub2 || (sub1->empty() && sub2->empty()))
        return {};
    std::size_t start = 0;
    if (!sub1->empty()) {
        start = Source.find(*sub1);
        if (start == std::string_view::npos)
            return {};
        start += sub1->size();
    }
    // sub2 is searched in this remainder, so a match in front of sub1 does not count: "]a[b]" with
    // "[" and "]" gives "b".
    std::string_view rest = Source.substr(start);
    if (!sub2->empty()) {
        std::size_t end = rest.find(*sub2);
        if (end == std::string_view::npos)
            return {};
        rest = rest.substr(0, end);
    }
    std::string out;
    if (b1)
        out += *sub1;
    out += rest;
    if (b2)
        out += *sub2;
    return out;
}

std::string PickStr(std::string_view Source, std::optional<std::string_view> sub1, std::optional<std::string_view> sub2)
{
    return PickStr(Source, sub1, false, sub2, false);
}

std::string PickStr(std::optional<std::string_view> Source, std::optional<std::string_view> S, bool B, std::int32_t N)
{
    if (!Source || !S)
        return {};
    // Tested after the absent arguments, so a missing Source with a negative N gives an empty
    // string and no exception.
    if (N < 0)
        throw std::out_of_range("PickStr: negative length");
    std::u16string text = reef::to_utf16(*Source);
    std::size_t start = 0;
    if (!S->empty()) {
        std::u16string marker = reef::to_utf16(*S);
        std::size_t at = text.find(marker);
        if (at == std::u16string::npos)
            return {};
        start = at + marker.size();
    }
    std::size_t count = std::u16string::npos;
    // Zero and a length that runs past the end both leave count at npos, which takes the rest. For
    // "abcdef", marker "b" and N = 10, start is 2, 12 exceeds 6 and "cdef" is returned.
    if (N != 0 && start + static_cast<std::size_t>(N) <= text.size())
        count = static_cast<std::size_t>(N);
    std::string out = B ? std::string(*S) : std::string();
    return out + reef::to_utf8(std::u16string_view(text).substr(start, count));
}

std::string PickStr(std::optional<std::string_view> Source, std::int32_t BeginN, std::optional<std::string_view> S,
                    bool B)
{
    if (!Source || !S)
        return {};
    std::u16string text = reef::to_utf16(*Source);
    if (BeginN > 0) {
        // A start equal to the length passes and leaves an empty text; zero and negative starts
        // skip this block.
        if (static_cast<std::size_t>(BeginN) > text.size())
            throw std::out_of_range("PickStr: start beyond the text");
        text.erase(0, static_cast<std::size_t>(BeginN));
    }
    std::string rest = reef::to_utf8(text);
    // An empty S is treated like one that is not found: the rest comes back uncut and B adds
    // nothing.
    std::size_t at = S->empty() ? std::string::npos : rest.find(*S);
    if (at == std::string::npos)
        return rest;
    rest.resize(at);
    if (B)
        rest += *S;
    return rest;
}

std::string DeleteStr(std::string_view Source, std::optional<std::string_view> sub1,
                      std::optional<std::string_view> sub2)
{
    return DeleteStr(Source, sub1, false, sub2, false);
}

std::string DeleteStr(std::string_view Source, std::optional<std::string_view> sub1, bool b1,
                      std::optional<std::string_view> sub2, bool b2)
{
    // With no usable markers the text is returned unchanged, whereas a marker that is given but
    // not found gives an empty string below.
    if (!sub1 || !sub2 || (sub1->empty() && sub2->empty()))
        return std::string(Source);
    std::string_view head = Source;
    std::string_view tail;
    if (!sub1->empty()) {
        std::size_t at = Source.find(*sub1);
        if (at == std::string_view::npos)
            return {};
        head = Source.substr(0, at);
        tail = Source.substr(at + sub1->size());
    }
    if (tail.size() < sub2->size())
        return {};
    std::string_view kept;
    if (!sub2->empty()) {
        std::size_t at = tail.find(*sub2);
        if (at == std::string_view::npos)
            return {};
        kept = tail.substr(at + sub2->size());
    }
    std::string out(head);
    // The flags put the markers back around the gap: "a[b]c" with both set becomes "a[]c".
    if (b1)
        out += *sub1;
    if (b2)
        out += *sub2;
    out += kept;
    return out;
}

std::string ChooseStr(std::string_view Source)
{
    std::string out;
    bool in_tag = false;
    // Going byte by byte is enough, because bytes of multi-byte UTF-8 characters never equal '<'
    // or '>'. A '>' outside a tag is dropped too, and an unclosed '<' swallows the rest: "a<b"
    // gives "a".
    for (char c : Source) {
        if (c == '<')
            in_tag = true;
        else if (c == '>')
            in_tag = false;
        else if (!in_tag)
            out.push_back(c);
    }
    return out;
}

std::int32_t DescIndexOf(std::string_view _str, std::string_view _substr)
{
    std::u16string text = reef::to_utf16(_str);
    std::u16string sub = reef::to_utf16(_substr);
    if (sub.size() > text.size())
        return -1;
    // An empty substring matches at the very end, so the result is the length in units, 3 for
    // "abc".
    if (sub.empty())
        return static_cast<std::int32_t>(text.size());
    std::size_t at = text.rfind(sub);
    return at == std::u16string::npos ? -1 : static_cast<std::int32_t>(at);
}

} // namespace pf
