#pragma once
// Small helpers for scene builders: UI objects with a rectangle, labelled
// buttons bound to a component operation. Main thread, while building.
#include "engine/scene/engine.hpp"
#include "engine/scene/ui_elements.hpp"

#include <string>

namespace reef::ui {

SceneObject& rect(Engine& e, std::string name, SceneObject* parent, glm::vec2 pos, glm::vec2 size);
Text& label(Engine& e, std::string name, SceneObject* parent, glm::vec2 pos, glm::vec2 size, std::string text);
// A button with an image and a child "Label"; a click calls operation on target.
Button& button(Engine& e, std::string name, SceneObject* parent, glm::vec2 pos, glm::vec2 size,
               std::string text, Component* target, std::string operation);
SceneObject& canvas(Engine& e, int sorting_order = 0);

} // namespace reef::ui
