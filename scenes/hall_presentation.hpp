#pragma once
// The hall's presentation pieces: its message panels (cloned from the
// template "Panel_info"; a lost or failed game connection shows one, a new
// connection closes it through fun), the screenshot and share buttons with
// their status text and share overlay, the fade curtain over the hall's entry,
// the frame-time bar in the top-left corner and the portrait lock. Main
// thread, while building the hall.
#include "engine/scene/engine.hpp"
#include "util/date_time.hpp"

#include <functional>

namespace reef {

// The clock of the screenshot names: the local clock, unless the
// environment variable REEF_TEST_CLOCK holds a date and time
// ("2027-01-02T03:04:05", local), which then stands still. Only the golden
// screenshots set it (tools/goldens), so their picture of the status line
// does not change with the time of day; a value that does not parse is one
// error line and the local clock.
inline constexpr char const* pinned_clock_variable = "REEF_TEST_CLOCK";
std::function<DateTime()> screenshot_clock();

// "ShotButton", "ShareButton" and "ShotStatus" under canvas; the roots
// "MessageCanvas", "ShareOverlay" and "FadeCanvas" over it.
void build_hall_presentation(Engine& e, SceneObject& canvas);

} // namespace reef
