#pragma once
// The pacing both platform layers share: real time gives the wall-clock dt and
// sleeps until the next frame is due at the device's target frame rate (read
// every frame, so components can change it); fast gives a fixed dt of one
// target frame and never sleeps. Main thread.
#include "engine/platform/platform_layer.hpp"

#include <chrono>

namespace reef {

class FramePacer {
public:
    explicit FramePacer(Pacing pacing);
    // Game seconds the frame that starts now advances.
    double begin_frame();
    void wait_for_next_frame();

private:
    using clock = std::chrono::steady_clock;
    Pacing m_pacing;
    clock::time_point m_last;
    clock::time_point m_frame_start;
};

} // namespace reef
