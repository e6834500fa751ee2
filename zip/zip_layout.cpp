/*
 * Works out which bytes of a ZIP archive each entry occupies and whether entries share any.
 * read_extents has find_directory locate the central directory from the archive's tail, then walks
 * its records and reads each local header to learn where the data starts. A failed read or check
 * gives nullopt for the whole archive, not a partial list. first_overlap reads nothing and works
 * on finished extents alone.
 */
#include "zip/zip_layout.hpp"

#include <algorithm>

namespace reef::zip_layout {
namespace {

constexpr std::uint32_t end_signature = 0x06054b50;
constexpr std::uint32_t zip64_end_signature = 0x06064b50;
constexpr std::uint32_t zip64_locator_signature = 0x07064b50;
constexpr std::uint32_t central_signature = 0x02014b50;
constexpr std::uint32_t local_signature = 0x04034b50;
constexpr std::size_t end_size = 22;
constexpr std::size_t central_size = 46;
constexpr std::size_t local_size = 30;

// Builds a little-endian number from its highest byte down: 50 4b 05 06 gives 0x06054b50. The
// unsigned char cast keeps a byte such as 0x80 from being sign-extended over higher bits. Callers
// must ensure that at + bytes fits in b.
std::uint64_t le(std::string const& b, std::size_t at, int bytes)
{
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

struct Directory {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t entries = 0;
};

std::optional<Directory> find_directory(ReadAt const& read_at, std::uint64_t archive_size)
{
    if (archive_size < end_size)
        return std::nullopt;
    // The end record sits within the last 22 bytes plus a comment of up to 65535.
    std::uint64_t const tail = std::min<std::uint64_t>(archive_size, end_size + 0xffff);
    std::string b;
    if (!read_at(archive_size - tail, static_cast<std::size_t>(tail), b))
        return std::nullopt;
    // Scans backwards, so the match nearest the archive's end is used. With b of 22 bytes, at
    // starts at 1 and the body runs once, with 0.
    for (std::size_t at = b.size() - end_size + 1; at-- > 0;) {
        if (le(b, at, 4) != end_signature)
            continue;
        Directory d{le(b, at + 16, 4), le(b, at + 12, 4), le(b, at + 10, 2)};
        std::uint64_t const end_at = archive_size - tail + at;
        if (d.offset == 0xffffffff || d.size == 0xffffffff || d.entries == 0xffff) {
            std::string loc;
            // The zip64 locator is the 20 bytes directly before the end record; its bytes 8 to 15
            // hold the zip64 end record's offset.
            if (end_at < 20 || !read_at(end_at - 20, 20, loc) || le(loc, 0, 4) != zip64_locator_signature)
                return std::nullopt;
            std::string z;
            if (!read_at(le(loc, 8, 8), 56, z) || le(z, 0, 4) != zip64_end_signature)
                return std::nullopt;
            d = {le(z, 48, 8), le(z, 40, 8), le(z, 32, 8)};
        }
        // Testing offset first keeps the subtraction from wrapping; offset + size could overflow
        // with 64-bit values.
        if (d.offset > archive_size || d.size > archive_size - d.offset)
            return std::nullopt;
        return d;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::vector<Extent>> read_extents(ReadAt const& read_at, std::uint64_t archive_size)
{
    auto const dir = find_directory(read_at, archive_size);
    if (!dir)
        return std::nullopt;
    std::string cd;
    if (!read_at(dir->offset, static_cast<std::size_t>(dir->size), cd))
        return std::nullopt;
    std::vector<Extent> out;
    std::size_t at = 0;
    std::string local;
    for (std::uint64_t i = 0; i < dir->entries; ++i) {
        // This subtraction cannot wrap, because at advances only by a record already checked to
        // fit.
        if (cd.size() - at < central_size || le(cd, at, 4) != central_signature)
            return std::nullopt;
        std::uint64_t packed = le(cd, at + 20, 4);
        std::uint64_t const unpacked = le(cd, at + 24, 4);
        std::size_t const name_length = le(cd, at + 28, 2);
        std::size_t const extra_length = le(cd, at + 30, 2);
        std::size_t const comment_length = le(cd, at + 32, 2);
        std::uint64_t offset = le(cd, at + 42, 4);
        std::size_t const record = central_size + name_length + extra_length + comment_length;
        if (cd.size() - at < record)
            return std::nullopt;
        Extent e;
        e.name = cd.substr(at + central_size, name_length);
        // The zip64 extra field holds, in order, the sizes and offset whose
        // 32-bit fields read 0xffffffff.
        std::size_t x = at + central_size + name_length;
        std::size_t const x_end = x + extra_length;
        while (x_end - x >= 4) {
            std::size_t const id = le(cd, x, 2);
            std::size_t const length = le(cd, x + 2, 2);
            if (x_end - x - 4 < length)
                return std::nullopt;
            if (id == 0x0001) {
                std::size_t f = x + 4;
                // Consumes eight bytes only for a saturated field. With both sizes saturated and
                // length 16, u gets the first eight and packed the next; a saturated offset would
                // then find none left and fail the archive.
                auto const take = [&](std::uint64_t& field) {
                    if (field != 0xffffffff)
                        return true;
                    if (x + 4 + length - f < 8)
                        return false;
                    field = le(cd, f, 8);
                    f += 8;
                    return true;
                };
                // The unpacked size is not kept, but must be consumed so that packed and offset
                // are read from the right place.
                std::uint64_t u = unpacked;
                if (!take(u) || !take(packed) || !take(offset))
                    return std::nullopt;
            }
            x += 4 + length;
        }
        if (offset > archive_size - local_size || !read_at(offset, local_size, local) ||
            le(local, 0, 4) != local_signature)
            return std::nullopt;
        // The local header's own lengths count here, as its extra field may differ from the
        // central one. A header at 100 with a 5-byte name, no extra field and 20 packed bytes
        // gives data 135 and end 155.
        std::uint64_t const data = offset + local_size + le(local, 26, 2) + le(local, 28, 2);
        if (data > archive_size || packed > archive_size - data)
            return std::nullopt;
        e.begin = offset;
        e.end = data + packed;
        out.push_back(std::move(e));
        at += record;
    }
    return out;
}

std::optional<std::pair<std::string, std::string>> first_overlap(std::vector<Extent> extents)
{
    std::vector<std::size_t> order(extents.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return extents[a].begin != extents[b].begin ? extents[a].begin < extents[b].begin : a < b;
    });
    std::optional<std::pair<std::string, std::string>> found;
    std::size_t found_at = extents.size();
    std::size_t reach = 0; // the entry whose extent ends last so far
    // Comparing with the furthest-reaching extent catches overlaps hidden behind a short one: for
    // 0-100, 10-20 and 50-60, the third clears the second but not the first. Both reach and k are
    // positions in order, not archive indices.
    for (std::size_t k = 1; k < order.size(); ++k) {
        std::size_t const prev = order[reach];
        std::size_t const cur = order[k];
        if (extents[cur].begin < extents[prev].end) {
            // Name the later of the two in archive order.
            std::size_t const later = std::max(cur, prev);
            std::size_t const other = std::min(cur, prev);
            if (later < found_at) {
                found_at = later;
                found = std::make_pair(extents[later].name, extents[other].name);
            }
        }
        if (extents[cur].end > extents[prev].end)
            reach = k;
    }
    return found;
}

} // namespace reef::zip_layout
