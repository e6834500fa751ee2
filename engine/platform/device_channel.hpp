#pragma once
// The client core's line to the device that supervises it (build/reef): a
// pipe the device opens for each start and names in REEF_DEVICE_FD. The core
// tells the device, before its process ends, that it is being killed (the
// quit path) or that it wants to be started again after a delay (the alarm's
// relaunch); the device acts on that when the process is gone. Without the
// variable the core is not supervised and nothing is written.
// Any thread; each message is one write of one short line.
#include <chrono>

namespace reef {

bool device_supervised();

// "relaunch MS": start the client again MS after this process ends. False
// when not supervised or the device is gone.
bool device_request_relaunch(std::chrono::milliseconds delay);
// Whether this process asked for a relaunch.
bool device_relaunch_requested();

// "alive", at most once a second (the frame loop calls it every frame): the
// device kills a core that has said it once and then stays silent too long.
// Main thread only.
void device_heartbeat();

// "kill": this process is ending itself on purpose.
void device_announce_kill();

// The environment variable naming the pipe.
inline constexpr char const* device_fd_variable = "REEF_DEVICE_FD";

} // namespace reef
