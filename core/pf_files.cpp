#include "core/pf_files.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <utf8cpp/utf8.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <set>
#include <optional>
#include <string_view>
#include <utility>
#include <stdexcept>
#include <thread>

#include "core/av.hpp"
#include "core/json_text.hpp"
#include "util/text_format.hpp"

namespace pf {
namespace {

// One write may take fewer bytes than asked, so the loop advances by what was taken. An
// interrupted call is repeated; another error gives false, possibly with part of the data written.
bool write_all(int fd, char const* data, std::size_t size)
{
    while (size > 0) {
        ssize_t const n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Counted up before use, so the first name carries 1. remove_stale_temporaries compares against it
// to tell this process's names from older ones.
std::atomic<unsigned long> g_temporaries{0};

// Several threads may replace the same file at once, so every write gets a
// temporary name of its own: "<path>.tmp.<pid>.<n>".
std::string temporary_name(std::string const& path)
{
    return path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(++g_temporaries);
}

// The pid and number of a temporary name, if `name` is one.
std::optional<std::pair<long long, unsigned long long>> temporary_parts(std::string_view name)
{
    // Split from the right, because the target's own name may contain dots: a.ini.tmp.12.3 gives
    // number 3 and pid 12.
    auto const dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    auto const pid_dot = name.rfind('.', dot - 1);
    // The test for less than 4 comes first, so that pid_dot - 4 cannot wrap around. Exactly 4
    // means that nothing stands before .tmp, which temporary_name would not produce for a named
    // file.
    if (pid_dot == std::string_view::npos || pid_dot < 4 || name.substr(pid_dot - 4, 4) != ".tmp" || pid_dot == 4)
        return std::nullopt;
    auto const digits = [](std::string_view t) {
        // At most 18 digits, so stoll and stoull below cannot overflow and throw.
        return !t.empty() && t.size() <= 18 && t.find_first_not_of("0123456789") == std::string_view::npos;
    };
    std::string_view const pid = name.substr(pid_dot + 1, dot - pid_dot - 1);
    std::string_view const n = name.substr(dot + 1);
    if (!digits(pid) || !digits(n))
        return std::nullopt;
    return std::make_pair(std::stoll(std::string(pid)), std::stoull(std::string(n)));
}

// Removes from dir the temporaries of gone writers, and any older than
// max_temporary_age (a reused pid must not keep one for ever); with a
// non-empty `of`, only those of that file name.
void sweep_temporaries(std::string const& dir, std::string_view of)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(dir, ec)))
        return;
    auto const now = std::filesystem::file_time_type::clock::now();
    for (auto const& item : std::filesystem::directory_iterator(dir, ec)) {
        std::string const name = item.path().filename().string();
        if (!of.empty() && !(name.size() > of.size() + 5 && name.starts_with(of) && name.substr(of.size(), 5) == ".tmp."))
            continue;
        auto const parts = temporary_parts(name);
        if (!parts)
            continue;
        std::error_code item_error;
        if (!std::filesystem::is_regular_file(item.symlink_status(item_error)))
            continue;
        auto const [pid, n] = *parts;
        auto const written = std::filesystem::last_write_time(item.path(), item_error);
        bool const old = !item_error && now - written > max_temporary_age;
        if (old) {
            // No write takes this long, whoever has that pid now.
        } else if (pid == ::getpid()) {
            // Ours only up to the count this process has used; beyond it the
            // file is an earlier process's that had the same number.
            if (n <= g_temporaries.load())
                continue;
        } else if (pid > 0 && pid <= INT_MAX && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) {
            continue; // its writer may still be at work
        }
        std::filesystem::remove(item.path(), item_error);
    }
}

// The first write of each file in a process sweeps what killed writers of
// that file left, so litter does not wait for the next start.
void sweep_before_first_write(std::string const& path)
{
    static std::mutex mutex;
    static pid_t owner = 0;
    static std::set<std::string> swept;
    {
        std::lock_guard lock(mutex);
        if (owner != ::getpid()) {
            owner = ::getpid(); // a forked child writes as a new process
            swept.clear();
        }
        if (!swept.insert(path).second)
            return;
    }
    std::filesystem::path const p(path);
    std::string const dir = p.has_parent_path() ? p.parent_path().string() : std::string(".");
    sweep_temporaries(dir, p.filename().string());
}

void replace_file(std::string const& path, std::string const& bytes)
{
    sweep_before_first_write(path);
    std::string const temp = temporary_name(path);
    int const fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    // Keep the permissions of the file being replaced.
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777);
    bool ok = write_all(fd, bytes.data(), bytes.size());
    // The data must be on disk before the rename makes it the file's content.
    ok = ok && ::fdatasync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0)
        ::unlink(temp.c_str());
}

// Gives the text of a scalar. An object or array gives nullopt, which makes ini_text_to_dic refuse
// the whole text.
std::optional<std::string> member_text(nlohmann::ordered_json const& v)
{
    switch (v.type()) {
    case nlohmann::json::value_t::string:
        return v.get<std::string>();
    case nlohmann::json::value_t::number_integer:
        return std::to_string(v.get<std::int64_t>());
    // The parser stores non-negative integers as unsigned, so values above the signed 64-bit range
    // keep their digits.
    case nlohmann::json::value_t::number_unsigned:
        return std::to_string(v.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
        return reef::format_double(v.get<double>());
    case nlohmann::json::value_t::boolean:
        return v.get<bool>() ? "true" : "false";
    case nlohmann::json::value_t::null:
        return std::string();
    default:
        return std::nullopt;
    }
}

} // namespace

std::string f_read_file(std::string const& path)
{
    // Opened for writing too: a file that cannot be written is not read either.
    int const fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string bytes;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok) {
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        // A read may return less than asked. A result of 0 means the file became shorter after
        // fstat, and the text is then cut to what was read.
        while (got < bytes.size()) {
            ssize_t const n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
    }
    ::close(fd);
    if (!ok)
        return {};
    if (utf8::is_valid(bytes.begin(), bytes.end()))
        return bytes;
    std::string text;
    text.reserve(bytes.size());
    utf8::replace_invalid(bytes.begin(), bytes.end(), std::back_inserter(text));
    return text;
}

void f_write_file(std::string const& path, std::string const& str)
{
    try {
        replace_file(path, str);
    } catch (...) {
    }
}

std::optional<reef::Dict> f_read_ini_to_dic()
{
    std::error_code ec;
    if (!std::filesystem::exists(av::ini_file, ec))
        return std::nullopt;
    return ini_text_to_dic(f_read_file(av::ini_file));
}

std::optional<reef::Dict> ini_text_to_dic(std::string const& text)
{
    auto const parsed = nlohmann::ordered_json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    reef::Dict dict;
    for (auto const& [key, value] : parsed.items()) {
        auto member = member_text(value);
        if (!member)
            return std::nullopt;
        dict.set(key, std::move(*member));
    }
    return dict;
}

bool f_write_dic_to_ini(reef::Dict const& act)
{
    std::string text;
    try {
        // Serialised before the file is touched, so a text that is not UTF-8 leaves the old
        // settings in place.
        text = reef::dict_to_json(act, reef::InvalidUtf8::fail);
    } catch (std::exception const&) {
        return false;
    }
    f_write_file(av::ini_file, text);
    return true;
}

void remove_stale_temporaries(std::string const& dir) { sweep_temporaries(dir, {}); }

void f_write_txt_file(std::string const& file, std::string const& text)
{
    // Both strings are captured by copy, because the detached thread may outlive the caller's.
    // Nothing waits for it, so a write still running when the process exits is lost.
    std::thread([file, text] { f_write_txt_file_thread(file, text); }).detach();
}

void f_write_txt_file_thread(std::string const& file, std::string const& text) { f_write_file(file, text); }

} // namespace pf
