/*
 * Builds UI objects from one base step: rect creates the object and sets its rectangle, and label,
 * button and canvas add their components to it.
 */
#include "app/ui_builder.hpp"

namespace reef::ui {

SceneObject& rect(Engine& e, std::string name, SceneObject* parent, glm::vec2 pos, glm::vec2 size)
{
    auto& o = e.create_object(std::move(name), parent);
    o.rect = {pos, size, true};
    return o;
}

Text& label(Engine& e, std::string name, SceneObject* parent, glm::vec2 pos, glm::vec2 size, std::string text)
{
    return rect(e, std::move(name), parent, pos, size).add_component<Text>(std::move(text));
}

Button& button(Engine& e, std::string name, SceneObject* parent, glm::vec2 pos, glm::vec2 size, std::string text,
               Component* target, std::string operation)
{
    auto& o = rect(e, std::move(name), parent, pos, size);
    o.add_component<Image>().raycast_target = true;
    // The label starts at {0, 0} under the button and takes the button's full size.
    label(e, "Label", &o, {0, 0}, size, std::move(text));
    auto& b = o.add_component<Button>();
    // With a null target the button is still built, and operation is ignored.
    if (target)
        b.add_target(target, std::move(operation));
    return b;
}

SceneObject& canvas(Engine& e, int sorting_order)
{
    // A root object, sized to the screen as it is at this moment.
    auto& c = rect(e, "Canvas", nullptr, {0, 0}, e.screen_size());
    c.add_component<Canvas>().sorting_order = sorting_order;
    return c;
}

} // namespace reef::ui
