#pragma once
// The device: build/reef runs the client core in a child process and keeps
// the run in one terminal session. The child tells the device through a pipe
// (engine/platform/device_channel.hpp) whether it kills itself on purpose (the
// quit path) or wants to be started again (the alarm's relaunch, or a patch
// set aside); the device starts it again after the delay asked for, at most
// max_restarts_per_minute times a minute, forwards SIGINT, SIGTERM and SIGHUP
// to it and ends with it. The device's own thread is its only one; it blocks
// those signals and reads them from a signalfd.
#include <chrono>
#include <functional>
#include <string>

namespace reef::launcher {

inline constexpr int max_restarts_per_minute = 5;
// A child that does not end this long after a forwarded signal is killed.
inline constexpr std::chrono::seconds signal_grace{5};
// The exit code when restarts were stopped.
inline constexpr int exit_restarts_stopped = 4;

// Runs start_core in a fresh child process for every start; start_core's
// return value is the child's exit code. trace_file (may be empty) is emptied
// once, before the first start. Returns the device's exit code: the child's
// own, 0 when it ended by the quit path, exit_restarts_stopped, or 128 + the
// signal that ended it.
int supervise(std::function<int()> const& start_core, std::string const& trace_file);

} // namespace reef::launcher
