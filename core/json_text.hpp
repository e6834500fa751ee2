#pragma once
// The one JSON form in which dictionaries are written (settings file, JSON
// frames): a compact object, members in insertion order, every value a JSON
// string, characters outside ASCII as raw UTF-8, quote, backslash and control
// characters as escapes. Pure, any thread.
#include <string>
#include <string_view>

#include "engine/base/dict.hpp"

namespace reef {

enum class InvalidUtf8 { fail, replace };

// With InvalidUtf8::fail a key or value that is not valid UTF-8 throws
// std::invalid_argument; with replace its bad sequences become U+FFFD.
std::string dict_to_json(Dict const& dict, InvalidUtf8 invalid = InvalidUtf8::fail);

// The same form without looking at the bytes: the wire's hot path, whose
// texts are UTF-8 by construction.
std::string to_json_text(Dict const& dict);

// Appends the JSON string literal of text (quotes included) to out.
void append_json_string(std::string& out, std::string_view text);

// The same literal written at out, which has room for
// max_json_string_chars(text.size()); answers its end.
char* put_json_string(char* out, std::string_view text);
constexpr std::size_t max_json_string_chars(std::size_t n) { return 2 + 6 * n; }

} // namespace reef
