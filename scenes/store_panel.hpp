#pragma once
// The hall's store panel: the app store plugins of channels 52 and 53 through
// a huawei_callback — choose the channel, log in, buy, restore purchases, log
// out, each with its result text. Built inactive over the hall; the button
// that opens it calls "f_open" on the returned component. Main thread.
#include "engine/scene/engine.hpp"

namespace reef {

Component& build_store_panel(Engine& e, SceneObject& canvas);

} // namespace reef
