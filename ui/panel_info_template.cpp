#include "ui/panel_info_template.hpp"

#include "engine/scene/engine.hpp"
#include "engine/scene/ui_elements.hpp"
#include "ui/panel_info.hpp"

namespace reef {
namespace {

SceneObject& ui_object(Engine& e, char const* name, SceneObject& parent, glm::vec2 pos, glm::vec2 size)
{
    auto& o = e.create_object(name, &parent);
    o.rect = {pos, size, true};
    return o;
}

} // namespace

std::unique_ptr<ObjectTemplate> make_panel_info_template(Engine& engine, glm::vec2 size)
{
    auto t = std::make_unique<ObjectTemplate>(engine, "Panel_info");
    SceneObject& root = t->root();
    root.rect = {{0, 0}, engine.screen_size(), true};
    // The backdrop takes the clicks meant for what lies under the panel.
    auto& backdrop = root.add_component<Image>();
    backdrop.color = {0, 0, 0, 0.45f};
    backdrop.raycast_target = true;

    auto& frame = ui_object(engine, "Frame", root, {0, 0}, size);
    frame.add_component<Image>().color = {0.12f, 0.16f, 0.26f, 0.96f};
    auto& message = ui_object(engine, "Text", frame, {0, size.y * 0.15f}, {size.x - 40, size.y * 0.55f})
                        .add_component<Text>();
    message.font_size = 30;

    auto& close = ui_object(engine, "CloseButton", frame, {0, -size.y / 2 + 55}, {220, 76});
    auto& face = close.add_component<Image>();
    face.color = {0.75f, 0.25f, 0.22f, 1};
    face.raycast_target = true;
    close.add_component<Button>();
    ui_object(engine, "Label", close, {0, 0}, {220, 76}).add_component<Text>("关闭");

    auto& panel = root.add_component<Panel_info>();
    panel.text1_path = "Frame/Text";
    panel.close_button_path = "Frame/CloseButton";
    return t;
}

} // namespace reef
