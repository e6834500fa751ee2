#pragma once
// Frame time as components read it. The engine advances it once per frame:
// from the host's real clock, or by a fixed step in tests and --fast runs.
namespace reef {

struct Time {
    double time = 0;       // game time, scaled
    double delta_time = 0; // this frame, scaled
    double unscaled_time = 0;
    double unscaled_delta_time = 0;
    double fixed_delta_time = 0.02;
    double fixed_time = 0;
    double time_scale = 1;
    double realtime_since_startup = 0; // wall clock, for real-time waits
    unsigned long long frame_count = 0;
    double maximum_delta_time = 1.0 / 3.0;
};

} // namespace reef
