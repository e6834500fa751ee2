/*
 * Turns texts and dictionaries into JSON. The escaping exists twice: one form writes through a raw
 * pointer into room the caller provides, the other appends to a string. to_json_text builds an
 * object with the appending form, and dict_to_json puts a UTF-8 check in front of that. Both forms
 * give the same literal, so a change to one belongs in the other as well.
 */
#include "core/json_text.hpp"

#include <utf8cpp/utf8.h>

#include <iterator>
#include <stdexcept>

namespace reef {

// Does no bounds check. The longest output comes from control characters: the byte 0x01 becomes
// six characters, which is where 6 * n plus two quotes comes from.
char* put_json_string(char* out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    *out++ = '"';
    for (char ch : text) {
        // Plain char may be signed; the bytes of a multi-byte character would then compare below
        // 0x20 and be escaped.
        auto const c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != '"' && c != '\\') {
            *out++ = ch;
            continue;
        }
        *out++ = '\\';
        switch (c) {
        case '"':
            *out++ = '"';
            break;
        case '\\':
            *out++ = '\\';
            break;
        case '\b':
            *out++ = 'b';
            break;
        case '\f':
            *out++ = 'f';
            break;
        case '\n':
            *out++ = 'n';
            break;
        case '\r':
            *out++ = 'r';
            break;
        case '\t':
            *out++ = 't';
            break;
        // Only bytes below 0x20 get here, so two zeros and two hex digits are enough: 0x1F ends as
        // u001f.
        default:
            *out++ = 'u';
            *out++ = '0';
            *out++ = '0';
            *out++ = hex[c >> 4];
            *out++ = hex[c & 0xF];
        }
    }
    *out++ = '"';
    return out;
}

void append_json_string(std::string& out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    // Start of the bytes not yet copied. In ab"c the quote at index 2 first flushes ab, then run
    // becomes 3.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto const c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text.data() + run, i - run);
        run = i + 1;
        out.push_back('\\');
        switch (c) {
        case '"':
            out.push_back('"');
            break;
        case '\\':
            out.push_back('\\');
            break;
        case '\b':
            out.push_back('b');
            break;
        case '\f':
            out.push_back('f');
            break;
        case '\n':
            out.push_back('n');
            break;
        case '\r':
            out.push_back('r');
            break;
        case '\t':
            out.push_back('t');
            break;
        default:
            out.append("u00");
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    // The tail after the last escape, or the whole text when nothing was escaped.
    out.append(text.data() + run, text.size() - run);
    out.push_back('"');
}

std::string to_json_text(Dict const& dict)
{
    std::string out;
    out.push_back('{');
    bool first = true;
    for (auto const& [key, value] : dict) {
        if (!first)
            out.push_back(',');
        first = false;
        append_json_string(out, key);
        out.push_back(':');
        append_json_string(out, value);
    }
    out.push_back('}');
    return out;
}

std::string dict_to_json(Dict const& dict, InvalidUtf8 invalid)
{
    // Checked before anything is built, so a valid dictionary is written without being copied.
    bool clean = true;
    for (auto const& [key, value] : dict)
        if (!utf8::is_valid(key.begin(), key.end()) || !utf8::is_valid(value.begin(), value.end()))
            clean = false;
    if (clean)
        return to_json_text(dict);
    if (invalid == InvalidUtf8::fail)
        throw std::invalid_argument("dictionary text is not UTF-8");
    Dict fixed;
    for (auto const& [key, value] : dict) {
        std::string k, v;
        utf8::replace_invalid(key.begin(), key.end(), std::back_inserter(k));
        utf8::replace_invalid(value.begin(), value.end(), std::back_inserter(v));
        fixed.set(k, std::move(v));
    }
    return to_json_text(fixed);
}

} // namespace reef
