#include "zip/zip_helper.hpp"
#include "engine/archive/zip_archive.hpp"
#include "zip/zip_file_source.hpp"
#include "zip/zip_layout.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Large enough that most entries are copied with one read and one write.
constexpr std::size_t copy_chunk = 1 << 20;

using reef::ZipArchive;

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(Fd const&) = delete;
    Fd(Fd&& other) noexcept : m_fd(other.release()) {}
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            if (m_fd >= 0)
                ::close(m_fd);
            m_fd = other.release();
        }
        return *this;
    }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

[[noreturn]] void raise(std::string const& what, std::string const& why)
{
    throw ZipHelper::ZipError(what + ": " + why);
}

[[noreturn]] void raise_errno(char const* what, std::string const& path)
{
    throw fs::filesystem_error(what, fs::path(path), std::error_code(errno, std::generic_category()));
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// An entry may only land under the target: no absolute name, no drive letter,
// no ".." component. Backslashes count as separators here because archives
// made on other systems use them, even though we place entries by "/" only.
bool escapes_target(std::string_view name)
{
    if (name.empty())
        return false;
    if (is_separator(name.front()))
        return true;
    if (name.size() >= 2 && name[1] == ':')
        return true;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !is_separator(name[end]))
            ++end;
        if (name.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

std::string target_root(std::string const& strDirectory)
{
    std::string root = strDirectory.empty() ? fs::current_path().string() : strDirectory;
    if (root.back() != '/')
        root += '/';
    return root;
}

[[noreturn]] void refuse(std::string_view name, std::string const& why)
{
    throw ZipHelper::ZipError("entry " + std::string(name) + ": " + why);
}

void write_all(int fd, char const* data, std::size_t size, std::string const& path)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            raise_errno("cannot write", path);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Removes a file this unpacking created unless the copy into it completed.
class PartialFile {
public:
    PartialFile(int dir, std::string name) : m_dir(dir), m_name(std::move(name)) {}
    ~PartialFile()
    {
        if (!m_name.empty())
            ::unlinkat(m_dir, m_name.c_str(), 0);
    }
    PartialFile(PartialFile const&) = delete;
    PartialFile& operator=(PartialFile const&) = delete;
    void keep() { m_name.clear(); }

private:
    int m_dir;
    std::string m_name;
};

// A fresh name next to `file` for the copy that replaces it.
Fd create_temporary(int dir, std::string const& file, std::string& temp)
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 gen{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = file + ".part";
        for (int i = 0; i < 6; ++i)
            temp += letters[gen() % (sizeof letters - 1)];
        Fd fd(::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.get() >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return Fd(-1);
}

// Puts the temporary file in the place of the old one. It is called only
// once the new content is complete and its size and CRC verified, so a bad
// entry never gets here and the old file is untouched until then. The two
// names are exchanged, so the name holds a whole file (old, then new) at every
// moment; only then is the old file, now under the temporary name, removed.
// A rename over the old file would do the same in one step, but on ext4 it
// starts the writeback of the new data before returning (auto_da_alloc),
// which doubled the time of unpacking over an existing tree; an exchange
// does not. Where the file system cannot exchange, the rename does.
void replace(int dir, std::string const& temp, std::string const& file, std::string const& path)
{
#ifdef RENAME_EXCHANGE
    if (::renameat2(dir, temp.c_str(), dir, file.c_str(), RENAME_EXCHANGE) == 0) {
        ::unlinkat(dir, temp.c_str(), 0);
        return;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        raise_errno("cannot replace", path);
#endif
    if (::renameat(dir, temp.c_str(), dir, file.c_str()) != 0)
        raise_errno("cannot replace", path);
}

// A new file is written in place. An existing one is written in full to a
// temporary file beside it and only then, its size and checksum verified,
// put in its place (see replace), so a damaged entry, a wrong password or a
// full disk leaves the old content and no temporary file, never a torn file,
// and a symbolic link at the name is replaced instead of written through. The
// entry must inflate to exactly its declared size; reading stops one chunk
// past it.
void copy_entry(ZipArchive& archive, std::uint64_t index, std::string_view name, int dir, std::string const& file,
                std::string const& path, std::uint64_t declared, std::vector<char>& buffer)
{
    // Opened first: a wrong password or an unsupported method touches nothing.
    reef::ZipEntryStream entry = archive.open_entry(index);
    if (!entry)
        raise("cannot open entry " + std::string(name), archive.error_text());

    std::string temp;
    Fd out(::openat(dir, file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (out.get() < 0) {
        struct stat st;
        if (errno != EEXIST || ::fstatat(dir, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            raise_errno("cannot create", path);
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            raise_errno("cannot create", path);
        }
        out = create_temporary(dir, file, temp);
        if (out.get() < 0)
            raise_errno("cannot create", path + ".part");
        // Keep the mode that truncating the file in place would have kept,
        // which for a link is that of the file it leads to.
        if (S_ISLNK(st.st_mode) && ::fstatat(dir, file.c_str(), &st, 0) != 0)
            st.st_mode = 0644;
        ::fchmod(out.get(), st.st_mode & 07777);
    }
    PartialFile partial(dir, temp.empty() ? file : temp);

    std::uint64_t written = 0;
    for (;;) {
        std::int64_t const n = entry.read_some(buffer.data(), buffer.size());
        if (n < 0)
            raise("cannot read entry " + std::string(name), entry.error_text());
        if (n == 0)
            break;
        if (static_cast<std::uint64_t>(n) > declared - written)
            refuse(name, "inflates to more than the " + std::to_string(declared) + " bytes its header declares");
        write_all(out.get(), buffer.data(), static_cast<std::size_t>(n), path);
        written += static_cast<std::uint64_t>(n);
    }
    if (auto const failed = entry.close())
        raise("cannot read entry " + std::string(name), *failed);
    if (written != declared)
        refuse(name,
               "inflates to " + std::to_string(written) + " bytes, its header declares " + std::to_string(declared));
    if (::close(out.release()) != 0)
        raise_errno("cannot write", path);
    if (!temp.empty())
        replace(dir, temp, file, path);
    partial.keep();
}

// The directories under the target, opened (made where missing) one
// component at a time and never through a symbolic link, so a link that
// already sits inside the target cannot lead an entry out of it. Entries of
// one archive share few directories, visited in no particular order, so each
// stays open for the rest of the unpacking, up to a bound on descriptors.
class Directories {
public:
    Directories(int root, std::string root_path) : m_root(root), m_root_path(std::move(root_path)) {}

    // The directory `rel` ("" or ending in "/"), valid until the next call.
    int open(std::string_view rel, std::string_view name)
    {
        if (auto const it = m_open.find(rel); it != m_open.end())
            return it->second.get();
        int dir = m_root;
        std::size_t start = 0;
        while (start < rel.size()) {
            std::size_t end = rel.find('/', start);
            if (end == std::string_view::npos)
                end = rel.size();
            std::string const part(rel.substr(start, end - start));
            std::string_view const prefix = rel.substr(0, end + 1);
            start = end + 1;
            if (part.empty() || part == ".")
                continue;
            if (auto const it = m_open.find(prefix); it != m_open.end()) {
                dir = it->second.get();
                continue;
            }
            Fd next(::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (next.get() < 0 && errno == ENOENT) {
                if (::mkdirat(dir, part.c_str(), 0777) != 0 && errno != EEXIST)
                    raise_errno("cannot create directory", m_root_path + std::string(prefix));
                next = Fd(::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            }
            if (next.get() < 0) {
                if (errno == ELOOP || errno == ENOTDIR)
                    refuse(name, std::string(rel.substr(0, end)) + " is a symbolic link or not a directory");
                raise_errno("cannot open directory", m_root_path + std::string(prefix));
            }
            if (m_open.size() < max_open) {
                dir = next.get();
                m_open.emplace(std::string(prefix), std::move(next));
            } else {
                // Replaced only once the next one is open from it.
                m_spare = std::move(next);
                dir = m_spare.get();
            }
        }
        return dir;
    }

private:
    static constexpr std::size_t max_open = 256;
    int m_root;
    std::string m_root_path;
    std::map<std::string, Fd, std::less<>> m_open;
    Fd m_spare{-1};
};

struct Planned {
    std::uint64_t index;
    std::string name;
    std::uint64_t size;
    std::uint64_t offset; // of the local header
};

// Everything that can be judged before a byte is written: the entries to
// unpack, their declared sizes against the limits, and no two sharing data.
// The entries come in the order of their data in the archive, so that reading
// them goes front to back through the file.
std::vector<Planned> plan(ZipArchive const& archive, ZipHelper::UnzipLimits const& limits, reef::zip_layout::ReadAt const& read_at,
                          std::uint64_t archive_size)
{
    auto const extents = reef::zip_layout::read_extents(read_at, archive_size);
    if (!extents)
        throw ZipHelper::ZipError("cannot read the archive's directory: Not a zip archive");
    std::uint64_t const count = archive.entry_count();
    if (count != extents->size())
        throw ZipHelper::ZipError("the archive's directory lists " + std::to_string(extents->size()) +
                                  " entries, libzip found " + std::to_string(count));
    if (auto const shared = reef::zip_layout::first_overlap(*extents))
        refuse(shared->first, "its data overlaps that of entry " + shared->second);

    std::vector<Planned> out;
    std::uint64_t total = 0;
    for (std::uint64_t index = 0; index < count; ++index) {
        auto const entry_name = archive.entry_name(index);
        if (!entry_name)
            raise("cannot read entry name", archive.error_text());
        std::string_view const name = *entry_name;
        if (escapes_target(name))
            continue;
        auto const st = archive.stat(index);
        if (!st)
            raise("cannot read entry " + std::string(name), archive.error_text());
        if (!st->size || !st->packed_size)
            refuse(name, "its sizes are unknown");
        std::uint64_t const size = *st->size;
        std::uint64_t const packed = *st->packed_size;
        if (size > limits.ratio_floor && size / std::max<std::uint64_t>(packed, 1) >= limits.max_ratio)
            refuse(name, "it unpacks " + std::to_string(packed) + " bytes to " + std::to_string(size) +
                             ", beyond the compression ratio limit of " + std::to_string(limits.max_ratio) + ":1");
        if (size > limits.max_total - total)
            refuse(name,
                   "the archive unpacks to more than the limit of " + std::to_string(limits.max_total) + " bytes");
        total += size;
        out.push_back({index, std::string(name), size, (*extents)[index].begin});
    }
    std::stable_sort(out.begin(), out.end(), [](Planned const& a, Planned const& b) { return a.offset < b.offset; });
    return out;
}

void unpack(ZipArchive& archive, std::string const& strDirectory, std::string const& password, bool overWrite,
            ZipHelper::UnzipLimits const& limits, reef::zip_layout::ReadAt const& read_at, std::uint64_t archive_size)
{
    if (!archive.set_password(password))
        raise("cannot set password", archive.error_text());
    std::vector<Planned> const entries = plan(archive, limits, read_at, archive_size);

    std::string const root = target_root(strDirectory);
    fs::create_directories(root);
    Fd const root_dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root_dir.get() < 0)
        raise_errno("cannot open", root);
    Directories directories(root_dir.get(), root);
    std::vector<char> buffer(copy_chunk);

    for (Planned const& e : entries) {
        std::string_view const name = e.name;
        std::size_t const slash = name.rfind('/');
        std::string_view const rel = slash == std::string_view::npos ? std::string_view() : name.substr(0, slash + 1);
        std::string const file(slash == std::string_view::npos ? name : name.substr(slash + 1));
        int const dir = directories.open(rel, name);
        if (file.empty() || file == "." || file == "..")
            continue;
        std::string const path = root + std::string(rel) + file;
        if (!overWrite) {
            struct stat st;
            if (::fstatat(dir, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
                continue;
        }
        copy_entry(archive, e.index, name, dir, file, path, e.size, buffer);
    }
}

} // namespace

namespace ZipHelper {

void UnZip(std::string const& zipedFile, std::string const& strDirectory, std::string const& password, bool overWrite,
           UnzipLimits const& limits)
{
    std::error_code ec;
    if (!fs::is_regular_file(zipedFile, ec))
        throw FileNotFoundError("file not exist: " + zipedFile);
    auto const cannot_open = [&](std::string const& why) {
        return ZipError("cannot open archive " + zipedFile + ": " + why);
    };
    int const fd = ::open(zipedFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw cannot_open(std::error_code(errno, std::generic_category()).message());
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        int const saved = errno;
        ::close(fd);
        throw cannot_open(std::error_code(saved, std::generic_category()).message());
    }
    // Declared before the archive, which borrows it.
    reef::zip_layout::FileSource file(fd, static_cast<std::uint64_t>(st.st_size));
    // libzip takes an empty file for an empty archive; it is no archive at all.
    if (file.size() == 0)
        throw cannot_open("Not a zip archive");
    std::string why;
    ZipArchive archive;
    if (zip_source_t* source = file.make_source(why))
        archive = ZipArchive::try_open_source(source, reef::ZipCheck::none, why);
    if (!archive)
        throw cannot_open(why);
    auto const read_at = [&file](std::uint64_t offset, std::size_t size, std::string& out) {
        return file.read_at(offset, size, out);
    };
    unpack(archive, strDirectory, password, overWrite, limits, read_at, file.size());
}

void UnZipBytes(std::span<std::uint8_t const> zipedContent, std::string const& strDirectory,
                std::string const& password, bool overWrite, UnzipLimits const& limits)
{
    if (zipedContent.empty())
        throw ZipError("cannot open archive in memory: Not a zip archive");
    std::string why;
    ZipArchive archive = ZipArchive::try_open_bytes(zipedContent.data(), zipedContent.size(), reef::ZipCheck::none, why);
    if (!archive)
        throw ZipError("cannot open archive in memory: " + why);
    auto const read_at = [zipedContent](std::uint64_t offset, std::size_t size, std::string& out) {
        if (offset > zipedContent.size() || size > zipedContent.size() - offset)
            return false;
        out.assign(reinterpret_cast<char const*>(zipedContent.data()) + offset, size);
        return true;
    };
    unpack(archive, strDirectory, password, overWrite, limits, read_at, zipedContent.size());
}

void UnZipBytes(std::string_view zipedContent, std::string const& strDirectory, std::string const& password,
                bool overWrite, UnzipLimits const& limits)
{
    UnZipBytes(std::span(reinterpret_cast<std::uint8_t const*>(zipedContent.data()), zipedContent.size()), strDirectory,
               password, overWrite, limits);
}

void ZipFile(std::string const& fileToZip, std::string const& filePathInZip, std::string const& zipedFile,
             int compressionLevel)
{
    std::error_code ec;
    if (!fs::is_regular_file(fileToZip, ec))
        throw FileNotFoundError("file not exist: " + fileToZip);
    reef::ZipWriter s(zipedFile);
    s.set_level(compressionLevel);
    s.add_file(filePathInZip, fileToZip);
    s.finish();
}

void ZipFile(std::string const& fileToZip, std::string const& zipedFile)
{
    std::error_code ec;
    if (!fs::is_regular_file(fileToZip, ec))
        throw FileNotFoundError("file not exist: " + fileToZip);
    std::size_t const slash = fileToZip.rfind('/');
    std::string const name = slash == std::string::npos ? fileToZip : fileToZip.substr(slash + 1);
    reef::ZipWriter s(zipedFile);
    s.set_level(5);
    s.add_file(name, fileToZip);
    s.finish();
}

void ZipFileDirectory(std::string const& strDirectory, std::string const& zipedFile)
{
    reef::ZipWriter s(zipedFile);
    ZipSetp(strDirectory, s, "");
    s.finish();
}

void ZipSetp(std::string strDirectory, reef::ZipWriter& s, std::string const& parentPath)
{
    if (strDirectory.empty() || strDirectory.back() != '/')
        strDirectory += '/';
    for (fs::directory_entry const& item : fs::directory_iterator(strDirectory)) {
        std::string const name = item.path().filename().string();
        if (item.is_directory())
            ZipSetp(item.path().string(), s, parentPath + name + "/");
        else
            s.add_file(parentPath + name, item.path());
    }
}

} // namespace ZipHelper
