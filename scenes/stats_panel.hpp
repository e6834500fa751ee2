#pragma once
// The hall's statistics panel: a button that opens a small table of the
// device statistics fetched through SupportPhoneStat (placed by the Login
// scene), with refresh and close. Main thread, while building the hall.
#include "engine/scene/engine.hpp"

namespace reef {

// "StatsButton" and the panel "Stats" (inactive until opened) under canvas.
void build_stats_panel(Engine& e, SceneObject& canvas);

} // namespace reef
