#pragma once
// Local URLs of the download object, read on the network thread:
//   file://PATH                 the file PATH, taken as written (no decoding)
//   jar:file://PATH!/ENTRY      the entry ENTRY of the ZIP archive PATH
//   jar:file://PATH             without "!/": the file PATH itself
#include "engine/net/http_transfer.hpp"

#include <string_view>

namespace reef::detail {

bool is_local_url(std::string_view url);

// Fills the counters of t as it reads; the result has no status or headers.
TransferResult read_local_url(std::string_view url, Transfer& t);

} // namespace reef::detail
