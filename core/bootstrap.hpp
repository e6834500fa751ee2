#pragma once
// Bootstrap: the bridge to the native library "bootstrap" (libbootstrap.so,
// loaded on first use and kept) and, through the Java bridge, to Android's
// process and alarm classes. kill_me is the client's one way to quit.
//
// Main thread, except f_kill_me, which runs on the thread kill_me starts.
// The native calls get their own copies of the argument strings; a string the
// library returns is copied and released with free, as its contract says.
// A missing library or function throws BootstrapError; a failing Java call
// throws reef::JavaError.
#include "engine/java/java_bridge.hpp"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace Bootstrap {

class BootstrapError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The running process's ABI in Android's naming ("x86_64", "arm64-v8a", ...).
std::string get_arch_abi();

// Registers _data_path for the next start; absent or empty on success, else
// the library's error text.
std::optional<std::string> use_data_dir(std::string const& _data_path, std::string const& _apk_path);

// Schedules the app's launch activity 1000 ms from now, finishes the activity
// and ends the process.
void reboot_app();

// Ends the process: killProcess now, and once more after 5 s from a thread of
// its own in case the first did not.
void kill_me();
void f_kill_me(reef::JavaClass const& process, int pid);

// Tests of the callers of kill_me (quit buttons, watchdogs): while a hook is
// set, kill_me calls it instead of ending the process. An empty hook restores
// the real path.
void set_kill_hook_for_tests(std::function<void()> hook);

// Tells the library that this run reached the hall, so a patch on trial is
// kept. Without the library it does nothing (logged).
void mark_healthy();

// Whether this process runs a registered hot patch still on trial; false
// without the library.
bool running_on_trial();

// Why the patch whose archive has this SHA-256 was set aside before, or
// nothing if it never was (or the library cannot tell).
std::optional<std::string> set_aside_reason(std::string const& sha256);

} // namespace Bootstrap
