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
// The exit code when a start passed its time limit and the device ended it.
inline constexpr int exit_time_limit = 3;
// The exit code when the client stopped answering and was killed.
inline constexpr int exit_not_answering = 5;

// A running core says "alive" about once a second from its frame loop. Once
// it has said so, a core silent for longer than this is taken as stopped
// (a stopped process, a frame that never ends) and killed. Generous, so a
// long frame of a healthy core (a large scene load) is never cut.
inline constexpr std::chrono::milliseconds default_silence_limit{15'000};
// The environment variable that changes it (seconds; 0 turns the watch off).
inline constexpr char const* silence_limit_variable = "REEF_WATCHDOG_SECONDS";
// After a start's own --max-seconds, the device waits this long for the
// core's own exit 3 before killing it (counted from the start, so the core's
// set-up before its first frame fits in it).
inline constexpr std::chrono::milliseconds time_limit_grace{10'000};

struct SuperviseOptions {
    std::string trace_file;                                     // may be empty
    std::chrono::milliseconds silence_limit = default_silence_limit; // 0: not watched
    std::chrono::milliseconds max_start_time{0};                // 0: no limit
    std::chrono::milliseconds max_start_grace = time_limit_grace;
};

// The silence limit of the environment variable, else the default; a value
// that is not a number of seconds is said and the default kept.
std::chrono::milliseconds silence_limit_from_environment();

// Runs start_core in a fresh child process for every start; start_core's
// return value is the child's exit code. trace_file (may be empty) is emptied
// once, before the first start. Returns the device's exit code: the child's
// own, 0 when it ended by the quit path, exit_restarts_stopped, or 128 + the
// signal that ended it.
int supervise(std::function<int()> const& start_core, std::string const& trace_file);
// Also watches each start: a core silent past the silence limit after its
// first "alive" ends the run with exit_not_answering; a start running past
// max_start_time + max_start_grace ends it with exit_time_limit.
int supervise(std::function<int()> const& start_core, SuperviseOptions const& options);

} // namespace reef::launcher
