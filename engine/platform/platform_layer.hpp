#pragma once
// The device's side of the frame loop, owned by the host: before each frame it
// feeds the engine's Input with what the device received (pointer, keys,
// focus, a request to close), after it shows the frame, then waits until the
// next frame is due. Headless is one implementation; a window is another.
// Main thread only.
#include <chrono>
#include <memory>

namespace reef {

class Engine;

enum class Pacing {
    real_time, // frames at the target rate, dt from the wall clock
    fast,      // a fixed dt per frame, no waiting
};

class PlatformLayer {
public:
    virtual ~PlatformLayer() = default;
    // Game seconds the coming frame advances; feeds what arrived since the last.
    virtual double begin_frame(Engine& engine) = 0;
    // After the frame: shows it (a window) or nothing (headless).
    virtual void present(Engine& engine) = 0;
    // Sleeps until the next frame is due (never, when fast).
    virtual void wait_for_next_frame() = 0;
    // The user asked to close the app (window closed); headless never does.
    virtual bool close_requested() const { return false; }
};

// Off screen: no input of its own (scenarios and tests feed it), nothing shown.
// Frames at the device's target frame rate.
std::unique_ptr<PlatformLayer> make_headless_platform(Pacing pacing);

} // namespace reef
