// The registration store: "<data>/bootstrap/registration", a few key=value
// lines, replaced through a temporary file so a crash keeps the old or the new
// record. A record set aside is kept in "<data>/bootstrap/set_aside" for
// whoever wants to know why.
#include "bootstrap/bootstrap.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace fs = std::filesystem;

// Gives the function C linkage, so its symbol is the plain name, and default visibility, so it
// stays exported even when the library is built with hidden symbols.
#define REEF_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr char const* core_file = "libnucore.so";
constexpr int trial_starts = 2;
// The digest the client wrote beside the patch it registers.
constexpr char const* digest_file = "patch.sha256";
// Remembered set-aside digests, newest last; older ones drop out.
constexpr std::size_t max_set_aside_digests = 64;

// One registration as it is stored on disk. A fresh one has zero starts and is not healthy, which
// is what being on trial means; load treats an empty dir as no record.
struct Registration {
    unsigned long long serial = 0;
    std::string dir;
    int starts = 0;
    bool healthy = false;
    std::string sha256; // of the archive it came from; may be unknown
};

// Guards the two globals below and each read-change-write of the store's files. The exported
// functions that touch them take it; the helpers in this namespace expect it to be held and must
// not lock it again, since std::mutex is not recursive.
std::mutex g_mutex;
std::string g_app_dir;
// The registration this process runs, by serial; 0 = the installed core.
unsigned long long g_running_serial = 0;

char* dup(std::string const& s)
{
    // The extra byte takes the terminator from c_str, so an empty string still becomes a real
    // allocation, distinct from the NULL that means "no string".
    char* out = static_cast<char*>(std::malloc(s.size() + 1));
    if (out)
        std::memcpy(out, s.c_str(), s.size() + 1);
    return out;
}

fs::path store_dir() { return fs::path(g_app_dir) / "bootstrap"; }

// On failure the old file is left as it was and the temporary one is removed. The temporary file
// sits beside its target so that the rename stays within one directory, and the process id in its
// name keeps two processes from writing the same one.
bool write_atomically(fs::path const& path, std::string const& content)
{
    std::error_code ec;
    // The error needs no check of its own: without the directory the stream cannot open, and the
    // test of out below returns false.
    fs::create_directories(path.parent_path(), ec);
    fs::path tmp = path;
    tmp += ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << content;
        // Buffered data may fail only when it is written out, so the flush comes before the check.
        // The enclosing block closes the file before the rename.
        out.flush();
        if (!out) {
            fs::remove(tmp, ec);
            return false;
        }
    }
    fs::rename(tmp, path, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

// A missing record, a damaged one and one without a directory all read as "no registration".
// Unknown keys and lines without '=' are skipped, and absent keys keep their defaults.
std::optional<Registration> load()
{
    std::ifstream in(store_dir() / "registration");
    if (!in)
        return std::nullopt;
    Registration r;
    std::string line;
    while (std::getline(in, line)) {
        // Splits at the first '=' only, so a directory may contain one: "dir=/a=b" gives the key
        // "dir" and the value "/a=b".
        auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        try {
            if (key == "serial")
                r.serial = std::stoull(value);
            else if (key == "dir")
                r.dir = value;
            else if (key == "starts")
                r.starts = std::stoi(value);
            else if (key == "healthy")
                r.healthy = value == "1";
            else if (key == "sha256")
                r.sha256 = value;
        } catch (std::exception const&) {
            return std::nullopt; // a damaged record registers nothing
        }
    }
    if (r.dir.empty())
        return std::nullopt;
    return r;
}

bool save(Registration const& r)
{
    std::ostringstream out;
    out << "serial=" << r.serial << "\ndir=" << r.dir << "\nstarts=" << r.starts << "\nhealthy=" << (r.healthy ? 1 : 0)
        << "\n";
    if (!r.sha256.empty())
        out << "sha256=" << r.sha256 << "\n";
    return write_atomically(store_dir() / "registration", out.str());
}

// Accepts lower-case digits only; text from outside goes through lower first.
bool is_digest(std::string const& s)
{
    return s.size() == 64 && std::all_of(s.begin(), s.end(), [](unsigned char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Changes only A to F. Any other capital stays as it is, and is_digest then rejects the text.
std::string lower(std::string s)
{
    for (auto& c : s)
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// "<digest> <reason>" lines.
std::vector<std::string> set_aside_digest_lines()
{
    std::vector<std::string> lines;
    std::ifstream in(store_dir() / "set_aside_digests");
    std::string line;
    // The size test comes first so that line[64] exists. A line with an empty reason still counts:
    // 64 digits and the space make 65 characters.
    while (std::getline(in, line))
        if (line.size() > 64 && is_digest(line.substr(0, 64)) && line[64] == ' ')
            lines.push_back(line);
    return lines;
}

// A digest already listed moves to the end with its new reason, so it never appears twice. With 64
// other digests stored, the new line is the 65th and the first one drops out.
void remember_set_aside_digest(std::string const& digest, std::string const& reason)
{
    auto lines = set_aside_digest_lines();
    std::erase_if(lines, [&](std::string const& l) { return l.compare(0, 64, digest) == 0; });
    // The file holds one entry per line, so a line break inside the reason would cut it short when
    // read back.
    std::string clean = reason;
    std::replace(clean.begin(), clean.end(), '\n', ' ');
    lines.push_back(digest + " " + clean);
    if (lines.size() > max_set_aside_digests)
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(max_set_aside_digests));
    std::string text;
    for (auto const& l : lines)
        text += l + "\n";
    write_atomically(store_dir() / "set_aside_digests", text);
}

// Needs g_mutex held. The record is loaded before it is removed because its directory and digest
// are written down afterwards. A damaged record is removed too but leaves no note, and clearing
// the running serial turns a later bootstrap_mark_healthy in this process into a no-op.
void set_aside_locked(std::string const& reason)
{
    auto r = load();
    std::error_code ec;
    fs::remove(store_dir() / "registration", ec);
    if (r) {
        write_atomically(store_dir() / "set_aside", "dir=" + r->dir + "\nreason=" + reason + "\n");
        if (is_digest(r->sha256))
            remember_set_aside_digest(r->sha256, reason);
    }
    g_running_serial = 0;
}

// Takes the first word of the file, so a file name after the digest does no harm. A missing file
// or a malformed digest gives "", and the patch is then registered without one.
std::string digest_beside(fs::path const& dir)
{
    std::ifstream in(dir / digest_file);
    std::string d;
    in >> d;
    d = lower(d);
    return is_digest(d) ? d : "";
}

bool has_core(fs::path const& dir)
{
    // With an error code, a path that is missing or cannot be examined counts as "no core" instead
    // of throwing.
    std::error_code ec;
    return fs::is_regular_file(dir / core_file, ec);
}

// p strictly below base, both canonical.
bool is_below(fs::path const& p, fs::path const& base)
{
    // Compares whole path components, so "/data/apple" is not below "/data/app". Base must be used
    // up entirely, and p must have something left, which rules out p equal to base.
    auto [b, pi] = std::mismatch(base.begin(), base.end(), p.begin(), p.end());
    return b == base.end() && pi != p.end();
}

// Returns "" and fills canonical_out when the directory is accepted; otherwise returns the reason
// and leaves canonical_out alone.
std::string check_dir(char const* data_path, fs::path& canonical_out)
{
    if (g_app_dir.empty())
        return "the app's data directory is not known to bootstrap";
    if (!data_path || !*data_path)
        return "no directory given";
    std::error_code ec;
    // Resolves symbolic links and "..", so a link inside the data directory that leads out of it
    // is judged by its target.
    fs::path p = fs::canonical(data_path, ec);
    if (ec)
        return std::string("directory does not exist: ") + data_path;
    if (!fs::is_directory(p, ec))
        return std::string("not a directory: ") + data_path;
    // g_app_dir is only normalised as text, so it is resolved here as well; otherwise a data
    // directory reached through a link would not match p.
    fs::path base = fs::canonical(g_app_dir, ec);
    if (ec)
        return "the app's data directory does not exist: " + g_app_dir;
    if (!is_below(p, base))
        return std::string("outside the app's data directory: ") + data_path;
    // The launcher copies the core into "nucore"; registering that would copy it onto itself.
    if (p == base / "nucore" || is_below(p, base / "nucore"))
        return std::string("the launcher's own directory cannot be registered: ") + data_path;
    if (!has_core(p))
        return std::string("no core in ") + data_path + ": " + core_file + " is missing";
    canonical_out = p;
    return "";
}

} // namespace

REEF_EXPORT char* get_arch_abi(void)
{
#if defined(__aarch64__)
    return dup("arm64-v8a");
#elif defined(__arm__)
    return dup("armeabi-v7a");
#elif defined(__x86_64__)
    return dup("x86_64");
#elif defined(__i386__)
    return dup("x86");
#else
#error "no Android ABI name for this processor"
#endif
}

// Replaces any earlier registration with one on trial at zero starts. The running serial stays as
// it was, so a healthy mark for the core now running does not reach the new record.
REEF_EXPORT char* use_data_dir(const char* _data_path, const char* /*_apk_path*/)
{
    std::lock_guard lock(g_mutex);
    fs::path dir;
    std::string error = check_dir(_data_path, dir);
    if (!error.empty())
        return dup(error);
    Registration r;
    auto previous = load();
    // Unique across set-asides too, so an old trial never matches a new one.
    auto now = static_cast<unsigned long long>(std::chrono::system_clock::now().time_since_epoch().count());
    // Adding one to the previous serial keeps it rising when the clock was set back: previous 900
    // and now 850 give 901.
    r.serial = std::max(previous ? previous->serial + 1 : 1, now);
    r.dir = dir.string();
    r.sha256 = digest_beside(dir);
    if (!save(r))
        return dup("cannot write the registration in " + store_dir().string());
    return nullptr;
}

// A relative path is fixed against the working directory of this moment, so a later change of that
// directory does not move the store. The directory need not exist yet; use_data_dir refuses until
// it does.
REEF_EXPORT char* bootstrap_set_app_data_dir(const char* dir)
{
    if (!dir || !*dir)
        return dup("no directory given");
    std::error_code ec;
    fs::path p = fs::absolute(dir, ec);
    if (ec)
        return dup(std::string("cannot resolve ") + dir);
    std::lock_guard lock(g_mutex);
    g_app_dir = p.lexically_normal().string();
    g_running_serial = 0;
    return nullptr;
}

// A patch that never becomes healthy goes through starts 0 to 1, then 1 to 2, and the third call
// finds 2 and sets it aside. The running serial is set only on the path that returns a directory.
REEF_EXPORT char* bootstrap_begin_start(char** set_aside_reason)
{
    if (set_aside_reason)
        *set_aside_reason = nullptr;
    std::lock_guard lock(g_mutex);
    g_running_serial = 0;
    if (g_app_dir.empty())
        return nullptr;
    auto r = load();
    if (!r)
        return nullptr;
    std::string reason;
    // Checked before the trial count and for healthy registrations too, since a kept patch can
    // also lose its files.
    if (!has_core(r->dir))
        reason = r->dir + "/" + core_file + " is missing";
    else if (!r->healthy && r->starts >= trial_starts)
        reason = "it started " + std::to_string(r->starts) + " times without reaching the hall";
    if (!reason.empty()) {
        set_aside_locked(reason);
        if (set_aside_reason)
            *set_aside_reason = dup(reason);
        return nullptr;
    }
    // The start is counted on disk before the core runs, so a core that brings the process down
    // has still used up one of its trials. A healthy record is not rewritten.
    if (!r->healthy) {
        ++r->starts;
        if (!save(*r)) {
            // An uncounted trial could repeat forever.
            reason = "its trial start cannot be recorded";
            set_aside_locked(reason);
            if (set_aside_reason)
                *set_aside_reason = dup(reason);
            return nullptr;
        }
    }
    g_running_serial = r->serial;
    return dup(r->dir);
}

REEF_EXPORT void bootstrap_set_aside(const char* reason)
{
    std::lock_guard lock(g_mutex);
    if (!g_app_dir.empty())
        set_aside_locked(reason ? reason : "");
}

// The serial, not the directory, decides whether the record is the one this process started,
// because the same directory may have been registered again since.
REEF_EXPORT void bootstrap_mark_healthy(void)
{
    std::lock_guard lock(g_mutex);
    if (g_app_dir.empty() || g_running_serial == 0)
        return;
    auto r = load();
    if (!r || r->serial != g_running_serial || r->healthy)
        return;
    r->healthy = true;
    save(*r);
}

REEF_EXPORT char* bootstrap_registered_dir(void)
{
    std::lock_guard lock(g_mutex);
    if (g_app_dir.empty())
        return nullptr;
    auto r = load();
    return r ? dup(r->dir) : nullptr;
}

// Reads the record anew, so it turns 0 once the patch is marked healthy, set aside or replaced by
// another registration.
REEF_EXPORT int bootstrap_running_on_trial(void)
{
    std::lock_guard lock(g_mutex);
    if (g_app_dir.empty() || g_running_serial == 0)
        return 0;
    auto r = load();
    return r && r->serial == g_running_serial && !r->healthy ? 1 : 0;
}

REEF_EXPORT char* bootstrap_digest_set_aside(const char* sha256)
{
    std::lock_guard lock(g_mutex);
    if (g_app_dir.empty() || !sha256)
        return nullptr;
    std::string const want = lower(sha256);
    if (!is_digest(want))
        return nullptr;
    // Characters 0 to 63 are the digest and 64 is the space, so the reason begins at 65. It may be
    // empty, which still returns a string and not NULL.
    for (auto const& line : set_aside_digest_lines())
        if (line.compare(0, 64, want) == 0)
            return dup(line.substr(65));
    return nullptr;
}

REEF_EXPORT char* bootstrap_describe_registration(void)
{
    std::lock_guard lock(g_mutex);
    if (g_app_dir.empty())
        return nullptr;
    auto r = load();
    if (!r)
        return nullptr;
    std::string text = r->dir + (r->healthy ? ", kept (it reached the hall)"
                                            : ", on trial (" + std::to_string(r->starts) + " of " +
                                                  std::to_string(trial_starts) + " starts used)");
    if (!r->sha256.empty())
        text += ", archive SHA-256 " + r->sha256;
    return dup(text);
}
