#pragma once
// The template "Panel_info" that scenes clone for their messages (a clone is
// named "Panel_info(Clone)", which the panel's hide takes as its root): a
// panel of the given size with a modal backdrop, the message text "Text" and
// a button "CloseButton" that hides the panel. The scene decides what a hide
// does (the panel's f_callback). Main thread; the template must not outlive
// its engine.
#include "engine/scene/object_template.hpp"

#include <glm/vec2.hpp>

#include <memory>

namespace reef {

std::unique_ptr<ObjectTemplate> make_panel_info_template(Engine& engine, glm::vec2 size = {600, 320});

} // namespace reef
