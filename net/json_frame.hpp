#pragma once
// JSON frames: one flat object of text values. Writing follows the frame
// form of the wire (compact, keys in insertion order, every value a JSON
// string, non-ASCII as raw UTF-8, quote, backslash and control characters
// escaped). Reading streams the text and refuses the first nested object or
// array, so a hostile frame never builds a tree. Pure functions, any thread.
#include <string>
#include <string_view>

#include "core/json_text.hpp"
#include "engine/base/dict.hpp"

namespace reef {

// Parses one JSON frame payload into out (cleared first). Scalars become text:
// strings as they are, numbers as written, true/false, and null as "". Bytes
// that are not UTF-8 read as U+FFFD. On failure answers false, with a message
// for the session's log line in error; out then holds the entries read so far.
bool try_parse_json_frame(std::string_view payload, Dict& out, std::string& error);

// A payload is a JSON frame when its first byte is '{'; an empty payload is not.
inline bool is_json_frame(std::string_view payload) { return !payload.empty() && payload.front() == '{'; }

} // namespace reef
