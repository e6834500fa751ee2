#pragma once
// A regular file's identity: device, inode, size, and modification and
// change times to the nanosecond. It changes whenever anything writes to
// the file, renames another over it or changes its times, so a record of
// it tells whether a file is still the one checked before. Any thread.
#include <filesystem>
#include <string>

namespace reef {

// Empty when the file cannot be read or is not a regular file; changed_ns
// (when given) gets the change time.
std::string file_identity(std::filesystem::path const& file, long long* changed_ns = nullptr);

} // namespace reef
