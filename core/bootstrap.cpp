#include "core/bootstrap.hpp"

#include "engine/platform/device.hpp"
#include "engine/base/log.hpp"

#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

namespace Bootstrap {
namespace {

// Android loads a library named "x" from "libx.so".
constexpr char const* library_name = "bootstrap";

void* library()
{
    static std::mutex mutex;
    static void* handle = nullptr;
    std::lock_guard lock(mutex);
    if (handle)
        return handle;
    std::string file = std::string("lib") + library_name + ".so";
    // Already loaded by the launcher, or on the library path.
    handle = ::dlopen(file.c_str(), RTLD_NOW);
    std::string first_error = handle ? "" : ::dlerror();
    if (!handle) {
        std::error_code ec;
        auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (!ec)
            handle = ::dlopen((exe.parent_path() / file).c_str(), RTLD_NOW);
    }
    if (!handle)
        throw BootstrapError("the native library \"" + std::string(library_name) +
                             "\" cannot be loaded: " + first_error);
    return handle;
}

template <class F> F function(char const* name)
{
    void* f = ::dlsym(library(), name);
    if (!f)
        throw BootstrapError("the native library \"" + std::string(library_name) + "\" has no function " + name);
    return reinterpret_cast<F>(f);
}

struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};
using CString = std::unique_ptr<char, FreeDeleter>;

CString copy_of(std::string const& s)
{
    CString c(::strdup(s.c_str()));
    if (!c)
        throw std::bad_alloc();
    return c;
}

std::optional<std::string> text_of(char* returned)
{
    CString owned(returned);
    if (!owned)
        return std::nullopt;
    return std::string(owned.get());
}

std::function<void()>& kill_hook()
{
    static std::function<void()> hook;
    return hook;
}

constexpr int launch_flags = 0x14008000;  // NEW_TASK | CLEAR_TOP | CLEAR_TASK
constexpr int pending_flags = 0x08000000; // FLAG_UPDATE_CURRENT
constexpr int alarm_rtc = 1;

} // namespace

std::string get_arch_abi()
{
    auto f = function<char* (*)()>("get_arch_abi");
    return text_of(f()).value_or("");
}

std::optional<std::string> use_data_dir(std::string const& _data_path, std::string const& _apk_path)
{
    auto f = function<char* (*)(char const*, char const*)>("use_data_dir");
    CString data = copy_of(_data_path);
    CString apk = copy_of(_apk_path);
    return text_of(f(data.get(), apk.get()));
}

void reboot_app()
{
    reef::JavaClass player(reef::java_player_class);
    try {
        auto activity = player.get_static<reef::JavaObject>("currentActivity");
        auto package_manager = activity.call<reef::JavaObject>("getPackageManager");
        auto intent =
            package_manager.call<reef::JavaObject>("getLaunchIntentForPackage", {reef::device().package_identifier});
        intent.call<reef::JavaObject>("setFlags", {launch_flags});
        auto pending = reef::JavaClass("android.app.PendingIntent")
                           .call_static<reef::JavaObject>("getActivity", {activity, 0, intent, pending_flags});
        auto alarm = activity.call<reef::JavaObject>("getSystemService", {"alarm"});
        std::int64_t now = reef::JavaClass("java.lang.System").call_static<std::int64_t>("currentTimeMillis");
        long long at = now + 1000;
        alarm.call("set", {alarm_rtc, at, pending});
        reef::log_error("alarm_manager set time " + std::to_string(at));
        activity.call("finish");
        kill_me();
    } catch (...) {
        player.release();
        throw;
    }
    player.release();
}

void set_kill_hook_for_tests(std::function<void()> hook) { kill_hook() = std::move(hook); }

void kill_me()
{
    if (auto const& hook = kill_hook()) {
        hook();
        return;
    }
    reef::JavaClass process("android.os.Process");
    int pid = process.call_static<std::int32_t>("myPid");
    process.call_static("killProcess", {pid});
    std::thread([process = std::move(process), pid] {
        try {
            f_kill_me(process, pid);
        } catch (reef::JavaError const& e) {
            reef::log_error(std::string("Bootstrap.f_kill_me: ") + e.what());
        }
    }).detach();
}

void f_kill_me(reef::JavaClass const& process, int pid)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(5000));
    process.call_static("killProcess", {pid});
}

void mark_healthy()
{
    try {
        function<void (*)()>("bootstrap_mark_healthy")();
    } catch (BootstrapError const& e) {
        reef::log_info(std::string("Bootstrap.mark_healthy: ") + e.what());
    }
}

} // namespace Bootstrap

namespace Bootstrap {

bool running_on_trial()
{
    try {
        return function<int (*)()>("bootstrap_running_on_trial")() != 0;
    } catch (BootstrapError const& e) {
        reef::log_info(std::string("Bootstrap.running_on_trial: ") + e.what());
        return false;
    }
}

std::optional<std::string> set_aside_reason(std::string const& sha256)
{
    try {
        auto f = function<char* (*)(char const*)>("bootstrap_digest_set_aside");
        CString digest = copy_of(sha256);
        return text_of(f(digest.get()));
    } catch (BootstrapError const& e) {
        reef::log_error(std::string("Bootstrap.set_aside_reason: ") + e.what());
        return std::nullopt;
    }
}

} // namespace Bootstrap
