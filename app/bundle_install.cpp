#include "app/bundle_install.hpp"

#include "engine/base/file_identity.hpp"
#include "engine/base/log.hpp"

#include <sys/stat.h>

#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>

namespace reef {
namespace {

namespace fs = std::filesystem;

// Larger than any record this writes; a larger file is not a record.
constexpr std::uintmax_t max_record_bytes = 1 << 20;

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

// Per installed file (its path under the folder): the shipped file's
// identity and the copy's, as they were when last found equal.
using Record = std::map<std::string, std::pair<std::string, std::string>>;

Record read_record(fs::path const& file, long long& written_ns)
{
    Record record;
    written_ns = 0;
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uintmax_t>(st.st_size) > max_record_bytes)
        return record;
    written_ns = st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        auto const a = line.find('\t'), b = a == std::string::npos ? a : line.find('\t', a + 1);
        if (b == std::string::npos)
            return {}; // torn or not ours: everything is compared
        record[line.substr(0, a)] = {line.substr(a + 1, b - a - 1), line.substr(b + 1)};
    }
    return record;
}

void write_record(fs::path const& file, Record const& record)
{
    std::ostringstream text;
    for (auto const& [name, ids] : record)
        text << name << '\t' << ids.first << '\t' << ids.second << '\n';
    fs::path const temp = file.string() + ".writing";
    std::error_code ec;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text.str();
        if (!out.flush()) {
            fs::remove(temp, ec);
            return; // without a record the next start compares again
        }
    }
    fs::rename(temp, file, ec);
    if (ec)
        fs::remove(temp, ec);
}

} // namespace

int install_bundles(fs::path const& from, fs::path const& to)
{
    std::error_code ec;
    if (!fs::is_directory(from, ec)) {
        log_error("bundles: the build ships none (no folder " + from.string() + ")");
        return 0;
    }
    // Comparing every shipped byte with its copy cost each start a
    // millisecond: a copy whose identity and whose shipped file's are as
    // recorded when they were last found equal is not compared again. One
    // changed no earlier than the record was written may have changed
    // unseen within the clock's tick, so it is compared.
    fs::path const record_file = to.string() + ".installed";
    long long recorded_at = 0;
    Record const before = read_record(record_file, recorded_at);
    Record after;
    bool compared = false;
    int written = 0;
    for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        std::string const name = it->path().lexically_relative(from).generic_string();
        fs::path const target = to / it->path().lexically_relative(from);
        std::string const shipped = file_identity(it->path());
        long long changed_at = 0;
        std::string const copy = file_identity(target, &changed_at);
        if (auto const r = before.find(name); !shipped.empty() && !copy.empty() && r != before.end() &&
                                              r->second == std::pair(shipped, copy) && changed_at < recorded_at) {
            after[name] = r->second;
            continue;
        }
        compared = true;
        if (same_bytes(it->path(), target)) {
            if (!shipped.empty() && !copy.empty())
                after[name] = {shipped, copy};
            continue;
        }
        fs::path const temp = target.string() + ".installing";
        fs::create_directories(target.parent_path(), ec);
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
        if (std::string const installed = file_identity(target); !shipped.empty() && !installed.empty())
            after[name] = {shipped, installed};
    }
    if (ec)
        log_error("bundles: cannot read " + from.string() + ": " + ec.message());
    // Written again after any comparison, so its time moves past the copies'.
    if (compared || after != before)
        write_record(record_file, after);
    return written;
}

} // namespace reef
