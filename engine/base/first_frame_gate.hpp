#pragma once
// Start-up work the first frame does not need (loading the network library
// and its TLS stack, say) waits here until the first frame is on the screen,
// so that it does not take the CPU from it. The gate is open unless a host
// holds it; a wait never lasts longer than its limit, so work held by a host
// that never shows a frame is only late, never stuck. Any thread.
#include <chrono>

namespace reef {

// The host, before it builds its first scene.
void hold_until_first_frame();
// The host, once a frame has been presented (later calls cost one atomic read).
void first_frame_shown();
// Returns at once when the gate is open, else when it opens or after limit.
void wait_for_first_frame(std::chrono::milliseconds limit);

} // namespace reef
