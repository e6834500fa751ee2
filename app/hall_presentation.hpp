#pragma once
// The hall's presentation pieces: its message panels (cloned from the
// template "Panel_info"; a lost or failed game connection shows one, a new
// connection closes it through fun), the screenshot and share buttons with
// their status text and share overlay, the fade curtain over the hall's entry,
// the frame-time bar in the top-left corner and the portrait lock. Main
// thread, while building the hall.
#include "engine/scene/engine.hpp"

namespace reef {

// "ShotButton", "ShareButton" and "ShotStatus" under canvas; the roots
// "MessageCanvas", "ShareOverlay" and "FadeCanvas" over it.
void build_hall_presentation(Engine& e, SceneObject& canvas);

} // namespace reef
