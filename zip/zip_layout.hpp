#pragma once
// Where each entry of a ZIP archive keeps its bytes (local header and data),
// read from the archive's central directory. The unpacker uses it to refuse
// archives whose entries share data, which is how a small archive can claim
// to hold far more than it does. Reads only through the given reader; any
// thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace reef::zip_layout {

struct Extent {
    std::string name;
    std::uint64_t begin = 0; // the local header
    std::uint64_t end = 0;   // one past the entry's packed data
};

// Copies `size` bytes at `offset` into `out`; false when they are not there.
using ReadAt = std::function<bool(std::uint64_t offset, std::size_t size, std::string& out)>;

// The extents in central-directory order; nothing when the directory or a
// local header cannot be read or lies outside the archive.
std::optional<std::vector<Extent>> read_extents(ReadAt const& read_at, std::uint64_t archive_size);

// The first entry (in archive order) whose extent overlaps an earlier one's,
// with that earlier one; nothing when all are disjoint.
std::optional<std::pair<std::string, std::string>> first_overlap(std::vector<Extent> extents);

} // namespace reef::zip_layout
