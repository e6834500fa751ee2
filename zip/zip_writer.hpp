#pragma once
// A ZIP archive being written. Entries are collected first and the archive is
// written by finish(), through a temporary file renamed over `archive`, so a
// failure leaves the previous file (or none), never a torn archive. A source
// file added with add_file() is read during finish(). One owner, one thread;
// an unfinished writer discards its entries when destroyed.
#include <deque>
#include <filesystem>
#include <string>

struct zip;

namespace reef {

class ZipWriter {
public:
    // Deflate levels are 0 (stored, no compression) to 9 (best).
    static constexpr int default_level = 6;

    explicit ZipWriter(std::filesystem::path archive);
    ~ZipWriter();
    ZipWriter(ZipWriter const&) = delete;
    ZipWriter& operator=(ZipWriter const&) = delete;

    // The level of the entries added from now on; throws std::invalid_argument
    // outside 0..9.
    void set_level(int level);
    int level() const { return m_level; }

    // Entries get the current local time and the current level. Throws
    // ZipHelper::ZipError when the name cannot be added (e.g. a duplicate).
    void add_file(std::string const& name, std::filesystem::path const& source);
    void add_bytes(std::string const& name, std::string content);

    // Writes the archive; throws ZipHelper::ZipError on failure.
    void finish();

private:
    void set_entry_options(long long index, std::string const& name);

    std::filesystem::path m_path;
    zip* m_archive = nullptr;
    std::deque<std::string> m_buffers;
    int m_level = default_level;
};

} // namespace reef
