#pragma once
// The device's side of the frame loop, owned by the host: before each frame it
// feeds the engine's Input with what the device received (pointer, keys,
// focus, a request to close), after it shows the frame, then waits until the
// next frame is due. Headless is one implementation; a window is another.
// Main thread only.
#include "engine/platform/frame_view.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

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
    // The frame as the device shows it, when it shows it pixel for pixel (a
    // window at the screen's size); empty otherwise. Valid until the next
    // present.
    virtual std::optional<FrameView> shown_frame() const { return std::nullopt; }
};

// Off screen: no input of its own (scenarios and tests feed it), nothing shown.
// Frames at the device's target frame rate.
std::unique_ptr<PlatformLayer> make_headless_platform(Pacing pacing);

// A window of the screen's size (scaled down to fit the display) that shows
// the frame `frame` gives after each frame. The mouse is the pointer (left
// button), keys arrive by their lower-case names ("a", "left", "space"), focus
// changes reach Engine::set_focus, closing the window asks the app to close.
// Throws std::runtime_error naming SDL's reason when no window can be opened.
std::unique_ptr<PlatformLayer> make_window_platform(Pacing pacing, std::function<FrameView()> frame,
                                                    std::string const& title);

} // namespace reef
