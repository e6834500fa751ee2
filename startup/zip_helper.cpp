#include "startup/zip_helper.hpp"

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Large enough that most entries are copied with one read and one write.
constexpr std::size_t copy_chunk = 1 << 20;

struct ArchiveDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveDiscard>;

struct EntryClose {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using Entry = std::unique_ptr<zip_file_t, EntryClose>;

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(Fd const&) = delete;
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

[[noreturn]] void raise(std::string const& what, zip_error_t* error)
{
    throw ZipHelper::ZipError(what + ": " + zip_error_strerror(error));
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
    explicit PartialFile(std::string path) : m_path(std::move(path)) {}
    ~PartialFile()
    {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    PartialFile(PartialFile const&) = delete;
    PartialFile& operator=(PartialFile const&) = delete;
    void keep() { m_path.clear(); }

private:
    std::string m_path;
};

// A new file is written in place. An existing one is replaced through a
// temporary file renamed over it, so a damaged entry or a full disk leaves the
// old content rather than a torn file, and a symbolic link at the name is
// replaced instead of written through.
void copy_entry(zip_t* archive, zip_uint64_t index, std::string_view name, std::string const& path,
                std::vector<char>& buffer)
{
    // Opened first: a wrong password or an unsupported method touches nothing.
    Entry entry(zip_fopen_index(archive, index, 0));
    if (!entry)
        raise("cannot open entry " + std::string(name), zip_get_error(archive));

    std::string temp;
    Fd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (out.get() < 0) {
        struct stat st;
        if (errno != EEXIST || ::lstat(path.c_str(), &st) != 0)
            raise_errno("cannot create", path);
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            raise_errno("cannot create", path);
        }
        temp = path + ".partXXXXXX";
        out = Fd(::mkostemp(temp.data(), O_CLOEXEC));
        if (out.get() < 0)
            raise_errno("cannot create", temp);
        // Keep the mode that truncating the file in place would have kept.
        struct stat shown;
        ::fchmod(out.get(), ::stat(path.c_str(), &shown) == 0 ? shown.st_mode & 07777 : 0644);
    }
    PartialFile partial(temp.empty() ? path : temp);

    for (;;) {
        zip_int64_t n = zip_fread(entry.get(), buffer.data(), buffer.size());
        if (n < 0)
            raise("cannot read entry " + std::string(name), zip_file_get_error(entry.get()));
        if (n == 0)
            break;
        write_all(out.get(), buffer.data(), static_cast<std::size_t>(n), path);
    }
    if (int rc = zip_fclose(entry.release()); rc != 0) {
        zip_error_t error;
        zip_error_init_with_code(&error, rc);
        std::string text = "cannot read entry " + std::string(name) + ": " + zip_error_strerror(&error);
        zip_error_fini(&error);
        throw ZipHelper::ZipError(text);
    }
    if (::close(out.release()) != 0)
        raise_errno("cannot write", path);
    if (!temp.empty() && ::rename(temp.c_str(), path.c_str()) != 0)
        raise_errno("cannot replace", path);
    partial.keep();
}

void unpack(zip_t* archive, std::string const& strDirectory, std::string const& password, bool overWrite)
{
    if (zip_set_default_password(archive, password.empty() ? nullptr : password.c_str()) != 0)
        raise("cannot set password", zip_get_error(archive));

    std::string const root = target_root(strDirectory);
    // Directories made (or found) so far; most entries share their directory
    // with the one before, and create_directories costs a stat per component.
    std::unordered_set<std::string> made;
    std::vector<char> buffer(copy_chunk);
    std::string path;

    zip_int64_t const count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        auto const index = static_cast<zip_uint64_t>(i);
        char const* raw = zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
        if (!raw)
            raise("cannot read entry name", zip_get_error(archive));
        std::string_view const name(raw);
        if (escapes_target(name))
            continue;

        std::size_t const slash = name.rfind('/');
        std::string_view const dir = slash == std::string_view::npos ? std::string_view() : name.substr(0, slash + 1);
        std::string_view const file = slash == std::string_view::npos ? name : name.substr(slash + 1);

        path.assign(root).append(dir);
        if (made.insert(path).second)
            fs::create_directories(path);
        if (file.empty())
            continue;
        path.append(file);

        if (!overWrite) {
            struct stat st;
            if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
                continue;
        }
        copy_entry(archive, index, name, path, buffer);
    }
}

} // namespace

namespace ZipHelper {

void UnZip(std::string const& zipedFile, std::string const& strDirectory, std::string const& password,
           bool overWrite)
{
    std::error_code ec;
    if (!fs::is_regular_file(zipedFile, ec))
        throw FileNotFoundError("file not exist: " + zipedFile);
    // libzip takes an empty file for an empty archive; it is no archive at all.
    if (fs::file_size(zipedFile, ec) == 0 && !ec)
        throw ZipError("cannot open archive " + zipedFile + ": Not a zip archive");
    int code = 0;
    Archive archive(zip_open(zipedFile.c_str(), ZIP_RDONLY, &code));
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string text = "cannot open archive " + zipedFile + ": " + zip_error_strerror(&error);
        zip_error_fini(&error);
        throw ZipError(text);
    }
    unpack(archive.get(), strDirectory, password, overWrite);
}

void UnZipBytes(std::span<std::uint8_t const> zipedContent, std::string const& strDirectory,
                std::string const& password, bool overWrite)
{
    if (zipedContent.empty())
        throw ZipError("cannot open archive in memory: Not a zip archive");
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(zipedContent.data(), zipedContent.size(), 0, &error);
    if (!source) {
        std::string text = std::string("cannot open archive in memory: ") + zip_error_strerror(&error);
        zip_error_fini(&error);
        throw ZipError(text);
    }
    Archive archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!archive) {
        zip_source_free(source);
        std::string text = std::string("cannot open archive in memory: ") + zip_error_strerror(&error);
        zip_error_fini(&error);
        throw ZipError(text);
    }
    zip_error_fini(&error);
    unpack(archive.get(), strDirectory, password, overWrite);
}

void UnZipBytes(std::string_view zipedContent, std::string const& strDirectory, std::string const& password,
                bool overWrite)
{
    UnZipBytes(std::span(reinterpret_cast<std::uint8_t const*>(zipedContent.data()), zipedContent.size()),
               strDirectory, password, overWrite);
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
