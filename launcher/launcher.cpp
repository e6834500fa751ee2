#include "launcher/launcher.hpp"

#include "bootstrap/bootstrap.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace reef::launcher {
namespace {

constexpr char const* core_name = "libnucore.so";
constexpr int exit_no_core = 126;

using CoreMain = int (*)(int, char**);

std::optional<std::string> take(char* s)
{
    if (!s)
        return std::nullopt;
    std::string out(s);
    std::free(s);
    return out;
}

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
    std::vector<char*> args(argv, argv + argc);
    args.push_back(nullptr);
    ::execv("/proc/self/exe", args.data());
    log_error(data_dir, std::string("cannot start the launcher again: ") + std::strerror(errno));
    return exit_no_core;
}

} // namespace

fs::path data_dir_from_args(int argc, char** argv)
{
    static constexpr std::string_view with_value[] = {"--config", "--set",   "--scene",      "--script",
                                                      "--trace",  "--data-dir", "--max-seconds"};
    std::optional<std::string> given;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        bool takes_value = std::find(std::begin(with_value), std::end(with_value), a) != std::end(with_value);
        if (!takes_value || i + 1 >= argc)
            continue;
        if (a == "--data-dir")
            given = argv[i + 1];
        ++i;
    }
    if (given)
        return fs::absolute(*given);
    if (char const* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return fs::path(xdg) / "reef";
    if (char const* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".local/share/reef";
    return fs::temp_directory_path() / "reef";
}

fs::path stage_core(fs::path const& core, fs::path const& data_dir)
{
    fs::path dir = data_dir / "nucore";
    fs::path staged = dir / core_name;
    fs::path stamp_file = dir / "source";
    std::string stamp = stamp_of(core);
    std::error_code ec;
    if (fs::exists(staged, ec) && read_all(stamp_file) == stamp)
        return staged;
    fs::create_directories(dir);
    // Renamed into place: a process still running the old copy keeps its mapping.
    fs::path tmp = dir / (std::string(core_name) + ".tmp" + std::to_string(::getpid()));
    fs::copy_file(core, tmp, fs::copy_options::overwrite_existing);
    fs::rename(tmp, staged);
    std::ofstream(stamp_file, std::ios::binary | std::ios::trunc) << stamp;
    return staged;
}

void log_error(fs::path const& data_dir, std::string const& text)
{
    std::fprintf(stderr, "E launcher: %s\n", text.c_str());
    std::ofstream log(data_dir / "engine.log", std::ios::app);
    log << "E launcher: " << text << '\n';
}

int run(int argc, char** argv)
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
        CoreMain entry = nullptr;
        try {
            entry = load(stage_core(fs::path(*patch) / core_name, data), error);
        } catch (fs::filesystem_error const& e) {
            error = e.what();
        }
        if (entry)
            return entry(argc, argv);
        std::string reason = "its core does not load: " + error;
        bootstrap_set_aside(reason.c_str());
        log_error(data, "the hot patch in " + *patch + " was set aside (" + reason + "); running the installed core");
        return restart(argc, argv, data);
    }

    fs::path installed = executable_dir() / core_name;
    CoreMain entry = nullptr;
    try {
        entry = load(stage_core(installed, data), error);
    } catch (fs::filesystem_error const& e) {
        error = e.what();
    }
    if (!entry) {
        log_error(data, "cannot run the installed core " + installed.string() + ": " + error);
        return exit_no_core;
    }
    return entry(argc, argv);
}

} // namespace reef::launcher
