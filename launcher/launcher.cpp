#include "launcher/launcher.hpp"

#include "core/build_settings.hpp"
#include "scenes/scene_names.hpp"

#include "bootstrap/bootstrap.h"
#include "engine/base/command_line.hpp"
#include "engine/base/file_identity.hpp"
#include "engine/platform/device_channel.hpp"
#include "launcher/device.hpp"
#include "launcher/needed_libraries.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace reef::launcher {
namespace {

constexpr char const* core_name = "libnucore.so";
constexpr int exit_no_core = 126;

using CoreMain = int (*)(int, char**);

// Takes ownership of a malloc'ed string from the bootstrap calls: copies it and frees it. Null
// becomes an empty optional, which callers read as "no error" or "no patch".
std::optional<std::string> take(char* s)
{
    if (!s)
        return std::nullopt;
    std::string out(s);
    std::free(s);
    return out;
}

// A file that cannot be opened reads as empty, so to stage_core a missing record is just one that
// does not match.
std::string read_all(fs::path const& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

fs::path executable_dir()
{
    std::error_code ec;
    auto self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : self.parent_path();
}

// Identifies a source core by its resolved path, size and modification time. The newline after
// each value keeps a time ending in 12 from matching a record that has 123 there. Throws
// filesystem_error when the core is missing, which run_core catches.
std::string stamp_of(fs::path const& core)
{
    auto canonical = fs::canonical(core);
    auto time = fs::last_write_time(canonical).time_since_epoch();
    std::ostringstream out;
    out << canonical.string() << "\n"
        << fs::file_size(canonical) << "\n"
        << std::chrono::duration_cast<std::chrono::nanoseconds>(time).count() << "\n";
    return out.str();
}

// Loads the staged core and finds its entry point; empty with error set otherwise.
CoreMain load(fs::path const& staged, std::string& error)
{
    // RTLD_NOW resolves functions at once, so a core with a missing symbol fails here, where the
    // launcher can still fall back, and not in the middle of a run.
    void* lib = ::dlopen(staged.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        char const* e = ::dlerror();
        error = e ? e : "dlopen failed";
        return nullptr;
    }
    auto entry = reinterpret_cast<CoreMain>(::dlsym(lib, "nucore_main"));
    if (!entry)
        error = "it has no nucore_main";
    // Not closed on failure: the process starts over instead (see run()).
    return entry;
}

// After setting a patch aside the launcher runs itself again, so the
// installed core starts in a clean process (a core that loaded halfway can
// not always be unloaded).
int restart(int argc, char** argv, fs::path const& data_dir)
{
    // Under the device it is enough to ask for a relaunch and exit: the request outweighs the exit
    // code. Without the variable, or when the write fails, the process replaces itself instead.
    if (char const* fd = std::getenv(device_fd_variable)) {
        static constexpr char line[] = "relaunch 0\n";
        if (::write(std::atoi(fd), line, sizeof line - 1) == static_cast<ssize_t>(sizeof line - 1))
            return exit_no_core;
    }
    std::vector<char*> args(argv, argv + argc);
    // execv needs the closing null, and returns only when it fails.
    args.push_back(nullptr);
    ::execv("/proc/self/exe", args.data());
    log_error(data_dir, std::string("cannot start the launcher again: ") + std::strerror(errno));
    return exit_no_core;
}

} // namespace

bool check_client_arguments(CommandLine const& options, std::string& error)
{
    BuildSettings settings;
    if (!options.config.empty() && !settings.try_load_file(options.config, error))
        return false;
    for (auto const& [k, v] : options.sets)
        if (!settings.try_set(k, v, error))
            return false;
    std::error_code ec;
    if (!settings.ca_file.empty() && !fs::is_regular_file(settings.ca_file, ec)) {
        error = "setting \"ca_file\": " + settings.ca_file + " is not a readable file";
        return false;
    }
    if (!options.scene.empty() &&
        std::find(scene_names.begin(), scene_names.end(), options.scene) == scene_names.end()) {
        std::string known;
        for (auto const& name : scene_names)
            known += (known.empty() ? "" : ", ") + std::string(name);
        error = "there is no scene named \"" + options.scene + "\" (the scenes are " + known + ")";
        return false;
    }
    return true;
}

fs::path data_dir_from_args(int argc, char** argv)
{
    auto parsed = parse_command_line(argc, argv);
    return data_dir_of(parsed.options);
}

// Deletes temporary copies whose launcher is gone. Only names ending in digits alone qualify:
// "libnucore.so.tmp4711" does, "libnucore.so.tmp" and "libnucore.so.tmp12x" stay.
void remove_staging_litter(fs::path const& data_dir)
{
    fs::path const dir = data_dir / "nucore";
    std::error_code ec;
    // Only our own folder, never through a link to somewhere else.
    if (!fs::is_directory(fs::symlink_status(dir, ec)))
        return;
    std::string const prefix = std::string(core_name) + ".tmp";
    for (auto const& item : fs::directory_iterator(dir, ec)) {
        std::string const name = item.path().filename().string();
        if (!name.starts_with(prefix) || name.size() == prefix.size() ||
            name.find_first_not_of("0123456789", prefix.size()) != std::string::npos)
            continue;
        std::error_code status_error;
        if (!fs::is_regular_file(item.symlink_status(status_error)))
            continue;
        // A launcher that is still staging keeps its copy.
        auto const pid = std::strtoll(name.c_str() + prefix.size(), nullptr, 10);
        // Signal 0 only asks whether the process exists, and EPERM means it does but belongs to
        // someone else. A file with our own pid is a leftover from an earlier process, because
        // stage_core calls this before it creates its own copy. Numbers that cannot be a pid
        // protect nothing.
        if (pid > 0 && pid <= INT_MAX && static_cast<pid_t>(pid) != ::getpid() &&
            (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM))
            continue;
        fs::remove(item.path(), status_error);
    }
}

namespace {

bool write_all(int fd, char const* data, std::size_t size)
{
    while (size > 0) {
        ssize_t const w = ::write(fd, data, size);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        data += w;
        size -= static_cast<std::size_t>(w);
    }
    return true;
}

// Copies the file in the kernel (copy_file_range: no pass through a buffer
// of ours, a quarter of the time of reading and writing it), a MiB at a
// time; false with errno set when it cannot.
bool copy_file(fs::path const& from, fs::path const& to, std::function<void()> const& between_chunks)
{
    int const in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    int const out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        int const e = errno;
        ::close(in);
        errno = e;
        return false;
    }
    constexpr std::size_t chunk = 1 << 20;
    std::vector<char> buffer; // only where the kernel cannot copy between the two
    bool ok = true;
    for (;;) {
        ssize_t n = 0;
        if (buffer.empty()) {
            n = ::copy_file_range(in, nullptr, out, nullptr, chunk, 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
                buffer.resize(chunk);
                continue;
            }
        } else {
            n = ::read(in, buffer.data(), chunk);
            if (n > 0 && !write_all(out, buffer.data(), static_cast<std::size_t>(n)))
                n = -1;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (between_chunks)
            between_chunks();
    }
    int const e = errno;
    if (::close(out) != 0)
        ok = false;
    else
        errno = e;
    ::close(in);
    return ok;
}

} // namespace

fs::path stage_core(fs::path const& core, fs::path const& data_dir, std::function<void()> const& between_chunks,
                    std::function<void(fs::path const&)> const& meanwhile, std::function<void()> const& while_copying)
{
    fs::path dir = data_dir / "nucore";
    fs::path staged = dir / core_name;
    fs::path stamp_file = dir / "source";
    std::string stamp = stamp_of(core);
    remove_staging_litter(data_dir);
    // The record ends with the copy's identity (inode, size, times) as it
    // was made: a copy changed after staging (truncated, written to, replaced)
    // would crash on every start, so one whose identity differs is made
    // again. Copying costs a millisecond; reading a digest of the copy to
    // find it unchanged cost more, and hashing the source beside the first
    // start's loading slowed the loading down.
    std::string const record = read_all(stamp_file);
    std::error_code ec;
    if (record.starts_with(stamp) && fs::is_regular_file(staged, ec)) {
        std::istringstream rest(record.substr(stamp.size()));
        std::string recorded_identity;
        rest >> recorded_identity;
        std::string const identity = file_identity(staged);
        if (!identity.empty() && identity == recorded_identity) {
            if (meanwhile)
                meanwhile(staged);
            return staged;
        }
        log_error(data_dir, "the staged core " + staged.string() + " does not match its record; staging it again");
    }
    fs::create_directories(dir);
    // Renamed into place: a process still running the old copy keeps its mapping.
    fs::path tmp = dir / (std::string(core_name) + ".tmp" + std::to_string(::getpid()));
    // The copy is made by a process of its own while while_copying runs (the
    // libraries' loading): a thread beside the loading slowed it by as much
    // as the copy took, every change of the mappings having to reach the
    // other core. Tests that stop the copy midway copy here.
    pid_t const copier = between_chunks ? -1 : ::fork();
    if (copier == 0) {
        // Nothing of the caller's runs here: every way out is _exit.
        bool copied = false;
        try {
            copied = copy_file(core, tmp, std::function<void()>());
        } catch (...) {
            errno = EIO;
        }
        ::_exit(copied ? 0 : errno > 0 && errno < 256 ? errno : EIO);
    }
    if (copier > 0) {
        if (while_copying)
            while_copying();
        int status = 0;
        while (::waitpid(copier, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            errno = WIFEXITED(status) ? WEXITSTATUS(status) : EINTR;
            throw fs::filesystem_error("cannot copy", core, tmp, std::error_code(errno, std::generic_category()));
        }
    } else {
        if (!copy_file(core, tmp, between_chunks)) {
            auto const error = std::error_code(errno, std::generic_category());
            throw fs::filesystem_error("cannot copy", core, tmp, error);
        }
        if (while_copying)
            while_copying();
    }
    std::uintmax_t const copied = fs::file_size(tmp);
    if (copied != fs::file_size(core))
        throw fs::filesystem_error("cannot copy (the copy's size differs)", core, tmp,
                                   std::make_error_code(std::errc::io_error));
    fs::permissions(tmp, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
    fs::rename(tmp, staged);
    if (meanwhile)
        meanwhile(staged);
    // A source changed while it was copied has another stamp by now: the
    // next start stages it again.
    if (stamp_of(core) == stamp)
        std::ofstream(stamp_file, std::ios::binary | std::ios::trunc) << stamp << file_identity(staged) << "\n";
    else
        log_error(data_dir,
                  "the core " + core.string() + " changed while it was staged; it is staged again at the next start");
    return staged;
}

// The message goes to stderr first, so it is still seen when the data directory does not exist and
// the log cannot be opened.
void log_error(fs::path const& data_dir, std::string const& text)
{
    std::fprintf(stderr, "E launcher: %s\n", text.c_str());
    std::ofstream log(data_dir / "engine.log", std::ios::app);
    log << "E launcher: " << text << '\n';
}

namespace {

void print_version(CommandLine const& options)
{
    fs::path installed = executable_dir() / core_name;
    std::string version = "unknown";
    // Read without staging or starting anything.
    if (void* lib = ::dlopen(installed.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (auto f = reinterpret_cast<char const* (*)()>(::dlsym(lib, "nucore_version")))
            version = f();
    } else if (char const* e = ::dlerror()) {
        version = std::string("unknown (") + e + ")";
    }
    std::printf("reef device %s\ninstalled core: %s (%s)\n", REEF_DEVICE_VERSION, version.c_str(), installed.c_str());
    std::string data = data_dir_of(options);
    std::optional<std::string> patch;
    // A returned string is a refusal, so the registration is asked for only when bootstrap
    // accepted the directory.
    if (!take(bootstrap_set_app_data_dir(data.c_str())))
        patch = take(bootstrap_describe_registration());
    std::printf("hot patch: %s\n", patch ? patch->c_str() : "none registered");
}

} // namespace

int run(int argc, char** argv)
{
    auto parsed = parse_command_line(argc, argv);
    switch (parsed.outcome) {
    case ParsedCommandLine::Outcome::help:
        std::fputs(command_line_usage().c_str(), stdout);
        return 0;
    case ParsedCommandLine::Outcome::version:
        print_version(parsed.options);
        return 0;
    case ParsedCommandLine::Outcome::usage_error:
        return report_usage_error(parsed.error);
    case ParsedCommandLine::Outcome::run:
        break;
    }
    // A usage error touches nothing: no data directory, no staged core.
    if (std::string error; !check_client_arguments(parsed.options, error))
        return report_usage_error(error);
    SuperviseOptions watch;
    watch.trace_file = parsed.options.trace;
    watch.silence_limit = silence_limit_from_environment();
    watch.max_start_time = std::chrono::milliseconds(static_cast<long long>(parsed.options.max_seconds * 1000));
    return supervise([&] { return run_core(argc, argv); }, watch);
}

namespace {

// Stages the core and loads the copy. Its libraries are opened once:
// while a new copy is being made (from the source's list, the same bytes),
// else just before the copy is loaded.
CoreMain stage_and_load(fs::path const& core, fs::path const& data_dir, std::string& error)
{
    CoreMain entry = nullptr;
    bool preloaded = false;
    try {
        stage_core(
            core, data_dir, {},
            [&](fs::path const& staged) {
                if (!preloaded)
                    preload_needed_lazily(staged);
                entry = load(staged, error);
            },
            [&] {
                preload_needed_lazily(core);
                preloaded = true;
            });
    } catch (fs::filesystem_error const& e) {
        error = e.what();
    }
    return entry;
}

} // namespace

int run_core(int argc, char** argv)
{
    fs::path data = data_dir_from_args(argc, argv);
    std::error_code ec;
    fs::create_directories(data, ec);
    if (auto e = take(bootstrap_set_app_data_dir(data.c_str()))) {
        log_error(data, "bootstrap refused the data directory: " + *e);
        return exit_no_core;
    }

    char* why = nullptr;
    auto patch = take(bootstrap_begin_start(&why));
    if (auto reason = take(why))
        log_error(data, "the hot patch was set aside (" + *reason + "); running the installed core");

    std::string error;
    if (patch) {
        CoreMain const entry = stage_and_load(fs::path(*patch) / core_name, data, error);
        if (entry)
            return entry(argc, argv);
        std::string reason = "its core does not load: " + error;
        bootstrap_set_aside(reason.c_str());
        log_error(data, "the hot patch in " + *patch + " was set aside (" + reason + "); running the installed core");
        return restart(argc, argv, data);
    }

    fs::path installed = executable_dir() / core_name;
    CoreMain const entry = stage_and_load(installed, data, error);
    if (!entry) {
        log_error(data, "cannot run the installed core " + installed.string() + ": " + error);
        return exit_no_core;
    }
    return entry(argc, argv);
}

} // namespace reef::launcher
