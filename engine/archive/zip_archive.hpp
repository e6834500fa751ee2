#pragma once
// Reading ZIP archives through libzip, for every part of the client that
// reads one: an open archive (ZipArchive), its entries by index or name, an
// entry as a stream (ZipEntryStream), or an entry read whole into memory
// under a size bound. Failures come back as values carrying libzip's own
// text; each caller puts its own words around it. An archive and its streams
// are used by one thread at a time; a stream must be closed or dropped
// before its archive, and an archive opened over memory or a source borrows
// them for its whole life.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct zip;
struct zip_file;
struct zip_source;

namespace reef {

// libzip's text for one of its error codes.
std::string zip_error_text(int code);

// Whether opening checks the archive's directory against its local headers
// (libzip's consistency check).
enum class ZipCheck { none, consistency };

struct ZipEntryStat {
    std::optional<std::uint64_t> size;        // unpacked, when the directory gives it
    std::optional<std::uint64_t> packed_size; // in the archive
};

// Why reading an entry whole failed; `text` is libzip's where it has one.
struct ZipRead {
    enum class Failure {
        none,
        no_size,     // the entry's size is not known (text: the archive's error)
        too_large,   // its size is above the bound; nothing was read
        cannot_open, // text: the archive's error
        cannot_read, // damaged data, a CRC mismatch; text: the entry's error
        ends_early,  // fewer bytes than its stated size
        runs_long,   // more bytes than its stated size; text: the entry's error
    };
    Failure failure = Failure::none;
    std::uint64_t size = 0; // the stated size, once known
    std::string text;

    explicit operator bool() const { return failure == Failure::none; }
};

class ZipEntryStream {
public:
    ZipEntryStream() = default;
    ~ZipEntryStream();
    ZipEntryStream(ZipEntryStream&& other) noexcept;
    ZipEntryStream& operator=(ZipEntryStream&& other) noexcept;
    ZipEntryStream(ZipEntryStream const&) = delete;
    ZipEntryStream& operator=(ZipEntryStream const&) = delete;

    explicit operator bool() const { return m_file != nullptr; }

    // Up to `size` unpacked bytes into `out`: how many, 0 at the entry's end
    // (where libzip checks the CRC), -1 on a failure (error_text()).
    std::int64_t read_some(void* out, std::size_t size);
    std::string error_text() const;
    // Closes the stream: libzip's text when closing reports a failure.
    std::optional<std::string> close();

private:
    friend class ZipArchive;
    explicit ZipEntryStream(::zip_file* file) : m_file(file) {}
    ::zip_file* m_file = nullptr;
};

class ZipArchive {
public:
    // An empty handle: no archive.
    ZipArchive() = default;
    ~ZipArchive();
    ZipArchive(ZipArchive&& other) noexcept;
    ZipArchive& operator=(ZipArchive&& other) noexcept;
    ZipArchive(ZipArchive const&) = delete;
    ZipArchive& operator=(ZipArchive const&) = delete;

    // Read-only. An empty handle with libzip's text in `error` on failure.
    static ZipArchive try_open_file(std::filesystem::path const& path, ZipCheck check, std::string& error);
    // Over `size` bytes at `data`, which must outlive the archive.
    static ZipArchive try_open_bytes(void const* data, std::size_t size, ZipCheck check, std::string& error);
    // Over a libzip source: the archive takes it, or frees it on failure.
    static ZipArchive try_open_source(::zip_source* source, ZipCheck check, std::string& error);

    explicit operator bool() const { return m_zip != nullptr; }

    // The password for encrypted entries; "" for none. False when refused.
    bool set_password(std::string const& password);

    std::uint64_t entry_count() const;
    // Names as stored, their encoding guessed; nothing when libzip has none.
    std::optional<std::string_view> entry_name(std::uint64_t index) const;
    std::optional<std::uint64_t> find(std::string const& name) const;
    std::optional<ZipEntryStat> stat(std::uint64_t index) const;

    // An empty stream on failure (error_text()).
    ZipEntryStream open_entry(std::uint64_t index);

    // The whole entry into `out`, which is resized to its stated size when it
    // is at most `max_bytes`. Read to its end, so libzip checks the CRC.
    ZipRead read_entry(std::uint64_t index, std::uint64_t max_bytes, std::vector<std::uint8_t>& out);
    ZipRead read_entry(std::uint64_t index, std::uint64_t max_bytes, std::string& out);

    // libzip's text for the archive's last failure.
    std::string error_text() const;

private:
    explicit ZipArchive(::zip* archive) : m_zip(archive) {}
    template <class Bytes> ZipRead read_whole(std::uint64_t index, std::uint64_t max_bytes, Bytes& out);
    ::zip* m_zip = nullptr;
};

} // namespace reef
