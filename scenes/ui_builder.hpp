#pragma once
// Small helpers for scene builders: UI objects with a rectangle, labelled
// buttons bound to a component operation, the game's look (its sprites and
// text styles). Main thread, while building.
#include "engine/scene/engine.hpp"
#include "engine/scene/ui_elements.hpp"

#include <functional>
#include <string>

namespace reef::ui {

enum class ButtonLook { blue, gold, green, red };

SceneObject& rect(Engine& e, std::string name, SceneObject* parent, glm::vec2 pos, glm::vec2 size);
Text& label(Engine& e, std::string name, SceneObject* parent, glm::vec2 pos, glm::vec2 size, std::string text);
// A button with an image and a child "Label"; a click sounds and calls
// operation on target.
Button& button(Engine& e, std::string name, SceneObject* parent, glm::vec2 pos, glm::vec2 size, std::string text,
               Component* target, std::string operation, ButtonLook look = ButtonLook::blue);
SceneObject& canvas(Engine& e, int sorting_order = 0);
// A full-screen picture behind everything else on the canvas.
Image& background(Engine& e, SceneObject& canvas, std::string sprite);
// A framed panel drawn on the object's own rectangle.
Image& panel(SceneObject& o);
// An opaque panel that lies over the screen and takes the clicks on it.
Image& modal_panel(SceneObject& o);
// A heading: large, bold, golden, with a shadow.
Text& title(Text& t, int font_size);
// Esc, the phone's back key, calls on_back (an object "BackKey" of the scene).
void back_key(Engine& e, std::function<void()> on_back);
// A question over the dimmed screen, inactive until shown: on_yes, or 取消
// which closes it.
SceneObject& confirm_panel(Engine& e, SceneObject& canvas, std::string name, std::string question, std::string yes_text,
                           std::function<void()> on_yes);
// The progress bar's look on a slider.
Slider& progress_bar(Slider& s);

} // namespace reef::ui
