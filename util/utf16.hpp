#pragma once
// Conversions between the UTF-8 text the client keeps and the UTF-16 form in
// which the utility class counts lengths and positions. Pure functions, any
// thread. Both directions are total: malformed input is not an error here,
// because the texts come from servers and escapes that may be broken.
#include <string>
#include <string_view>

namespace reef {

// Malformed UTF-8 sequences become U+FFFD.
std::u16string to_utf16(std::string_view utf8);

// Unpaired surrogate code units become U+FFFD; pairs become one character.
std::string to_utf8(std::u16string_view utf16);

} // namespace reef
