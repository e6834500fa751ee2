#pragma once
// Tests only: a data directory for the self-update, the build tree's
// libbootstrap.so loaded before the client looks for it by name, and patch
// archives made with ZipHelper.
#include "core/av.hpp"
#include "engine/base/temp_dir_for_tests.hpp"
#include "engine/base/run_frames_for_tests.hpp"
#include "engine/platform/device.hpp"
#include "engine/scene/engine.hpp"
#include "zip/zip_helper.hpp"

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace reef::test {

namespace fs = std::filesystem;

inline void write_file(fs::path const& path, std::string const& content)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// Loaded once with its full path; the client's dlopen by name then finds it.
inline void* build_tree_bootstrap()
{
    static void* handle = ::dlopen(REEF_BINARY_DIR "/libbootstrap.so", RTLD_NOW | RTLD_GLOBAL);
    if (!handle)
        throw std::runtime_error(std::string("libbootstrap.so: ") + ::dlerror());
    return handle;
}

template <class F> F bootstrap_function(char const* name)
{
    return reinterpret_cast<F>(::dlsym(build_tree_bootstrap(), name));
}

inline void bootstrap_app_dir(std::string const& dir)
{
    std::free(bootstrap_function<char* (*)(char const*)>("bootstrap_set_app_data_dir")(dir.c_str()));
}

inline std::string bootstrap_registered()
{
    char* s = bootstrap_function<char* (*)()>("bootstrap_registered_dir")();
    std::string out = s ? s : "";
    std::free(s);
    return out;
}

inline std::string bootstrap_abi()
{
    char* s = bootstrap_function<char* (*)()>("get_arch_abi")();
    std::string out = s;
    std::free(s);
    return out;
}

// A data directory that is the device's, av's and the library's for the test.
class UpdateDataDir : public TempDir {
public:
    explicit UpdateDataDir(std::string const& name) : TempDir("reef-" + name)
    {
        device().data_dir = str();
        av::path = str();
        av::ini_file = av::path + "/login_set.ini";
        bootstrap_app_dir(str());
    }
};

// Packs the tree at dir into zip (names relative to dir).
inline void pack(fs::path const& dir, fs::path const& zip) { ZipHelper::ZipFileDirectory(dir.string(), zip.string()); }

// Runs frames until done() or 10 s of wall time have passed (a failure).
inline bool run_until(Engine& engine, std::function<bool()> const& done)
{
    return run_frames_until([&] { engine.run_frames(1); }, done, std::chrono::seconds(10),
                            std::chrono::milliseconds(10));
}

} // namespace reef::test
