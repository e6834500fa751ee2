#pragma once
// Starting and ending processes the way the Android stand-ins need it: a
// launch that outlives this process (the alarm's relaunch) and the kill of
// this process. Both are callable from any thread, also with a JVM running.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace reef {

// Starts argv (argv[0] is the program, looked up in PATH when it has no "/")
// after `delay`, as a detached process in a session of its own that is not
// this process's child; stdin is /dev/null, stdout and stderr are inherited.
// The arguments go to the program as they are; no shell sees them. Returns
// false when the program is not found or the process cannot be made.
bool launch_detached(std::vector<std::string> const& argv, std::chrono::milliseconds delay);

// SIGKILL to this process: no destructors, no flushing beyond what the engine
// log already did line by line. The hook set by set_before_kill runs first
// (the host's last trace line), then a supervising device is told.
void kill_this_process();

// Runs in kill_this_process, on the killing thread; empty clears it.
void set_before_kill(std::function<void()> hook);

} // namespace reef
