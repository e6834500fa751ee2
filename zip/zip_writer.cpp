/*
 * Builds a ZIP archive through libzip, which holds the added entries in memory and writes them
 * when finish() closes the archive. Until then m_archive is the live handle and m_buffers owns the
 * bytes that libzip only points to, so the buffers must outlive the handle. finish() nulls
 * m_archive on success and failure alike, after which adding or finishing again throws
 * std::logic_error. libzip failures surface as ZipHelper::ZipError through the raise overloads.
 */
#include "zip/zip_writer.hpp"

#include "zip/zip_error.hpp"

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <system_error>

namespace reef {

namespace {

[[noreturn]] void raise(std::string const& what, zip_error_t* error)
{
    throw ZipHelper::ZipError(what + ": " + zip_error_strerror(error));
}

// For zip_open, which on failure leaves only a code and no archive to ask. The text is copied
// before zip_error_fini, which may release the string.
[[noreturn]] void raise(std::string const& what, int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = what + ": " + zip_error_strerror(&error);
    zip_error_fini(&error);
    throw ZipHelper::ZipError(text);
}

// libzip writes no file for an archive without entries; a valid empty archive
// is just its end-of-central-directory record.
void write_empty_archive(std::filesystem::path const& path)
{
    // The 18 bytes not listed are zero: no entries, an empty directory and no comment.
    static constexpr char eocd[22] = {'P', 'K', 5, 6};
    // Placed beside the target so that rename stays within one file system and replaces it in one
    // step. mkostemp overwrites the X's in tmp with the real name.
    std::string tmp = path.string() + ".partXXXXXX";
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        throw ZipHelper::ZipError("cannot write archive " + path.string() + ": " + std::strerror(errno));
    // mkostemp creates the file with mode 0600, so the usual read permissions are set explicitly.
    bool ok = ::fchmod(fd, 0644) == 0 && ::write(fd, eocd, sizeof eocd) == sizeof eocd;
    // close comes first in the expression so that the descriptor is released even when ok is
    // already false.
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        std::string const why = std::strerror(errno);
        ::unlink(tmp.c_str());
        throw ZipHelper::ZipError("cannot write archive " + path.string() + ": " + why);
    }
}

} // namespace

ZipWriter::ZipWriter(std::filesystem::path archive) : m_path(std::move(archive))
{
    int code = 0;
    m_archive = zip_open(m_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!m_archive)
        raise("cannot create archive " + m_path.string(), code);
}

// The body runs before m_buffers is destroyed, so the handle goes while its bytes still exist.
ZipWriter::~ZipWriter()
{
    if (m_archive)
        zip_discard(m_archive);
}

void ZipWriter::set_level(int level)
{
    if (level < 0 || level > 9)
        throw std::invalid_argument("deflate level out of range 0..9: " + std::to_string(level));
    m_level = level;
}

void ZipWriter::add_file(std::string const& name, std::filesystem::path const& source)
{
    if (!m_archive)
        throw std::logic_error("ZipWriter: archive already finished");
    zip_source_t* src = zip_source_file(m_archive, source.c_str(), 0, -1);
    if (!src)
        raise("cannot read " + source.string(), zip_get_error(m_archive));
    zip_int64_t index = zip_file_add(m_archive, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    // zip_file_add takes over src only on success; after a failure it must be freed here.
    if (index < 0) {
        zip_source_free(src);
        raise("cannot add entry " + name, zip_get_error(m_archive));
    }
    set_entry_options(index, name);
}

void ZipWriter::add_bytes(std::string const& name, std::string content)
{
    if (!m_archive)
        throw std::logic_error("ZipWriter: archive already finished");
    // libzip reads the bytes during finish(); the deque keeps them in place.
    std::string const& kept = m_buffers.emplace_back(std::move(content));
    // The final 0 leaves ownership with m_buffers. Short content may sit inside the string object
    // itself, so moving that string would leave src dangling.
    zip_source_t* src = zip_source_buffer(m_archive, kept.data(), kept.size(), 0);
    if (!src)
        raise("cannot add entry " + name, zip_get_error(m_archive));
    zip_int64_t index = zip_file_add(m_archive, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(src);
        raise("cannot add entry " + name, zip_get_error(m_archive));
    }
    set_entry_options(index, name);
}

void ZipWriter::set_entry_options(long long index, std::string const& name)
{
    auto const i = static_cast<zip_uint64_t>(index);
    // Level 0 needs its own method, because libzip takes 0 for deflate as its default level, not
    // as no compression.
    int rc = m_level == 0 ? zip_set_file_compression(m_archive, i, ZIP_CM_STORE, 0)
                          : zip_set_file_compression(m_archive, i, ZIP_CM_DEFLATE, static_cast<zip_uint32_t>(m_level));
    if (rc == 0)
        rc = zip_file_set_mtime(m_archive, i, std::time(nullptr), 0);
    if (rc != 0)
        raise("cannot add entry " + name, zip_get_error(m_archive));
}

void ZipWriter::finish()
{
    if (!m_archive)
        throw std::logic_error("ZipWriter: archive already finished");
    zip_t* archive = m_archive;
    if (zip_get_num_entries(archive, 0) == 0) {
        // Cleared before write_empty_archive can throw, so the destructor does not discard the
        // handle twice.
        m_archive = nullptr;
        zip_discard(archive);
        m_buffers.clear();
        write_empty_archive(m_path);
        return;
    }
    if (zip_close(archive) != 0) {
        m_archive = nullptr;
        // A failed zip_close leaves the archive open and owning its error, so the text is built
        // before zip_discard frees both.
        std::string what =
            "cannot write archive " + m_path.string() + ": " + zip_error_strerror(zip_get_error(archive));
        zip_discard(archive);
        m_buffers.clear();
        throw ZipHelper::ZipError(what);
    }
    m_archive = nullptr;
    m_buffers.clear();
}

} // namespace reef
