/*
 * Wraps libzip's C handles in two move-only owners, an archive and an entry stream, and turns its
 * error codes into text or empty results. The try_open functions all end in a ZipArchive that is
 * empty on failure. Reading an entry whole goes from stat() to open_entry() to repeated
 * read_some() calls, with the size bound applied before memory is taken. The entry calls hand the
 * archive pointer straight to libzip, so callers test the handle first.
 */
#include "engine/archive/zip_archive.hpp"

#include <zip.h>

#include <utility>

namespace reef {
namespace {

int open_flags(ZipCheck check) { return ZIP_RDONLY | (check == ZipCheck::consistency ? ZIP_CHECKCONS : 0); }

} // namespace

std::string zip_error_text(int code)
{
    // The text belongs to the error object, so it is copied into a string before zip_error_fini()
    // releases it.
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    std::string text = zip_error_strerror(&e);
    zip_error_fini(&e);
    return text;
}

ZipEntryStream::~ZipEntryStream()
{
    // A failure reported by closing is lost here; a caller who wants it calls close() first, which
    // leaves nothing for the destructor to do.
    if (m_file)
        zip_fclose(m_file);
}

ZipEntryStream::ZipEntryStream(ZipEntryStream&& other) noexcept : m_file(std::exchange(other.m_file, nullptr)) {}

ZipEntryStream& ZipEntryStream::operator=(ZipEntryStream&& other) noexcept
{
    // Without this test, assigning a stream to itself would close the file and then keep the dead
    // pointer.
    if (this != &other) {
        if (m_file)
            zip_fclose(m_file);
        m_file = std::exchange(other.m_file, nullptr);
    }
    return *this;
}

std::int64_t ZipEntryStream::read_some(void* out, std::size_t size) { return zip_fread(m_file, out, size); }

std::string ZipEntryStream::error_text() const { return zip_file_strerror(m_file); }

std::optional<std::string> ZipEntryStream::close()
{
    if (!m_file)
        return std::nullopt;
    // The member is nulled before the close is attempted, so a failed close is not repeated by the
    // destructor, and a second close() returns nothing.
    if (int const code = zip_fclose(std::exchange(m_file, nullptr)); code != 0)
        return zip_error_text(code);
    return std::nullopt;
}

ZipArchive::~ZipArchive()
{
    // zip_discard() frees the archive without writing anything back, which fits handles opened
    // with ZIP_RDONLY.
    if (m_zip)
        zip_discard(m_zip);
}

ZipArchive::ZipArchive(ZipArchive&& other) noexcept : m_zip(std::exchange(other.m_zip, nullptr)) {}

ZipArchive& ZipArchive::operator=(ZipArchive&& other) noexcept
{
    if (this != &other) {
        if (m_zip)
            zip_discard(m_zip);
        m_zip = std::exchange(other.m_zip, nullptr);
    }
    return *this;
}

ZipArchive ZipArchive::try_open_file(std::filesystem::path const& path, ZipCheck check, std::string& error)
{
    int code = 0;
    zip_t* z = zip_open(path.c_str(), open_flags(check), &code);
    if (!z)
        error = zip_error_text(code);
    return ZipArchive(z);
}

ZipArchive ZipArchive::try_open_bytes(void const* data, std::size_t size, ZipCheck check, std::string& error)
{
    zip_error_t e;
    zip_error_init(&e);
    // The 0 tells libzip not to free the buffer, so ownership stays with the caller. On success
    // the source passes to try_open_source(), which settles who frees it.
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &e);
    if (!source) {
        error = zip_error_strerror(&e);
        zip_error_fini(&e);
        return {};
    }
    zip_error_fini(&e);
    return try_open_source(source, check, error);
}

ZipArchive ZipArchive::try_open_source(zip_source_t* source, ZipCheck check, std::string& error)
{
    zip_error_t e;
    zip_error_init(&e);
    zip_t* z = zip_open_from_source(source, open_flags(check), &e);
    if (!z) {
        // libzip takes over the source only when the open succeeds; after a failure it is still
        // ours and would leak without this call.
        zip_source_free(source);
        error = zip_error_strerror(&e);
    }
    zip_error_fini(&e);
    return ZipArchive(z);
}

bool ZipArchive::set_password(std::string const& password)
{
    // A null pointer clears the default password, which is how an empty string comes to mean none.
    return zip_set_default_password(m_zip, password.empty() ? nullptr : password.c_str()) == 0;
}

std::uint64_t ZipArchive::entry_count() const
{
    zip_int64_t const n = zip_get_num_entries(m_zip, 0);
    // libzip answers -1 for a null archive; as an unsigned number that would be a huge count, so
    // it becomes 0.
    return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

std::optional<std::string_view> ZipArchive::entry_name(std::uint64_t index) const
{
    // The view points into libzip's memory, so it must not be used after the archive is closed.
    if (char const* name = zip_get_name(m_zip, index, ZIP_FL_ENC_GUESS))
        return std::string_view(name);
    return std::nullopt;
}

std::optional<std::uint64_t> ZipArchive::find(std::string const& name) const
{
    zip_int64_t const index = zip_name_locate(m_zip, name.c_str(), 0);
    if (index < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(index);
}

std::optional<ZipEntryStat> ZipArchive::stat(std::uint64_t index) const
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_zip, index, 0, &st) != 0)
        return std::nullopt;
    ZipEntryStat out;
    // libzip flags which fields it filled in; an unflagged one stays empty instead of passing for
    // a size of 0.
    if (st.valid & ZIP_STAT_SIZE)
        out.size = st.size;
    if (st.valid & ZIP_STAT_COMP_SIZE)
        out.packed_size = st.comp_size;
    return out;
}

ZipEntryStream ZipArchive::open_entry(std::uint64_t index) { return ZipEntryStream(zip_fopen_index(m_zip, index, 0)); }

std::string ZipArchive::error_text() const { return zip_strerror(m_zip); }

// Fails at the first check that does not hold. Once the resize has happened, a failure can leave
// partial data in `out`, so its content counts only when the result tests true.
template <class Bytes> ZipRead ZipArchive::read_whole(std::uint64_t index, std::uint64_t max_bytes, Bytes& out)
{
    ZipRead r;
    auto const st = stat(index);
    if (!st || !st->size) {
        r.failure = ZipRead::Failure::no_size;
        r.text = error_text();
        return r;
    }
    r.size = *st->size;
    // This precedes the resize, so a huge stated size costs no memory. A size equal to the bound
    // passes.
    if (r.size > max_bytes) {
        r.failure = ZipRead::Failure::too_large;
        return r;
    }
    ZipEntryStream f = open_entry(index);
    if (!f) {
        r.failure = ZipRead::Failure::cannot_open;
        r.text = error_text();
        return r;
    }
    out.resize(static_cast<std::size_t>(r.size));
    std::uint64_t got = 0;
    // One read may return less than asked. With 3004 bytes stated and 3000 delivered, the next
    // turn asks for the last 4 at offset 3000. A 0 before the end leaves the loop, which would
    // otherwise spin forever.
    while (got < r.size) {
        std::int64_t const n = f.read_some(out.data() + got, static_cast<std::size_t>(r.size - got));
        if (n < 0) {
            r.failure = ZipRead::Failure::cannot_read;
            r.text = f.error_text();
            return r;
        }
        if (n == 0)
            break;
        got += static_cast<std::uint64_t>(n);
    }
    if (got != r.size) {
        r.failure = ZipRead::Failure::ends_early;
        return r;
    }
    // One more read: at the entry's end libzip compares the checksum.
    char extra;
    // The answer 0 is success, a negative one is damage, and 1 means data beyond the stated size.
    // An empty entry skips the loop and comes straight here.
    if (std::int64_t const n = f.read_some(&extra, 1); n != 0) {
        r.failure = n < 0 ? ZipRead::Failure::cannot_read : ZipRead::Failure::runs_long;
        r.text = f.error_text();
    }
    return r;
}

ZipRead ZipArchive::read_entry(std::uint64_t index, std::uint64_t max_bytes, std::vector<std::uint8_t>& out)
{
    return read_whole(index, max_bytes, out);
}

ZipRead ZipArchive::read_entry(std::uint64_t index, std::uint64_t max_bytes, std::string& out)
{
    return read_whole(index, max_bytes, out);
}

} // namespace reef
