#pragma once
// Reading the values of decoded messages (all texts) with their bounds, and
// the texts the codec widened a byte per character. Pure functions.
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/dict.hpp"

namespace reef::table {

// A whole number; nothing when absent or not one.
std::optional<long long> read_int(Dict const& d, std::string_view key);
// A finite number; nothing when absent, not a number, NaN or infinite.
std::optional<double> read_number(Dict const& d, std::string_view key);
// A balance or multiple: finite and not negative.
std::optional<double> read_amount(Dict const& d, std::string_view key);
// A date-time text as the codec writes it, as ticks of its reading.
std::optional<std::int64_t> read_date_ticks(Dict const& d, std::string_view key);

// The codec reads a text a byte per character (each byte as one code point
// below 256, in UTF-8): the original bytes again, or, when they are not
// UTF-8 themselves, the widened text as it came.
std::string narrow_wire_text(std::string_view widened);

} // namespace reef::table
