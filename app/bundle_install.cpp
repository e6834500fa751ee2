/*
 * Brings one folder tree up to date from another, comparing contents rather than times. Each file
 * found in the source is compared with its counterpart and copied only on a difference, so a
 * second run writes nothing. A file that fails is logged and the walk goes on.
 */
#include "app/bundle_install.hpp"

#include "engine/base/log.hpp"

#include <array>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

namespace reef {
namespace {

namespace fs = std::filesystem;

bool same_bytes(fs::path const& a, fs::path const& b)
{
    std::error_code ec;
    // A missing target or another size settles it without reading.
    if (!fs::is_regular_file(b, ec) || fs::file_size(a, ec) != fs::file_size(b, ec))
        return false;
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    // Block by block: a character at a time through stream iterators cost
    // a millisecond or two of every start.
    std::array<char, 64 * 1024> p, q;
    while (x && y) {
        x.read(p.data(), p.size());
        y.read(q.data(), q.size());
        if (x.gcount() != y.gcount() || std::memcmp(p.data(), q.data(), static_cast<std::size_t>(x.gcount())) != 0)
            return false;
        // Reached when the size is an exact multiple of the block: the last full read does not yet
        // report the end.
        if (x.gcount() == 0)
            break;
    }
    return !x.bad() && !y.bad();
}

} // namespace

int install_bundles(fs::path const& from, fs::path const& to)
{
    std::error_code ec;
    if (!fs::is_directory(from, ec)) {
        log_error("bundles: the build ships none (no folder " + from.string() + ")");
        return 0;
    }
    int written = 0;
    for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        // from/hall/pictures.ab goes to hall/pictures.ab under to.
        fs::path const target = to / it->path().lexically_relative(from);
        if (same_bytes(it->path(), target))
            continue;
        fs::path const temp = target.string() + ".installing";
        fs::create_directories(target.parent_path(), ec);
        // Overwriting lets a temporary file left by an interrupted run be replaced.
        if (ec || !fs::copy_file(it->path(), temp, fs::copy_options::overwrite_existing, ec) || ec) {
            log_error("bundles: cannot install " + target.string() + ": " + ec.message());
            fs::remove(temp, ec);
            continue;
        }
        fs::rename(temp, target, ec);
        if (ec) {
            log_error("bundles: cannot install " + target.string() + ": " + ec.message());
            fs::remove(temp, ec);
            continue;
        }
        ++written;
    }
    // Set here only if the walk itself failed, since each increment resets what a single file
    // left.
    if (ec)
        log_error("bundles: cannot read " + from.string() + ": " + ec.message());
    return written;
}

} // namespace reef
