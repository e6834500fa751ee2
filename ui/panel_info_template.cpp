/*
 * Builds one modal message panel as a template: a root as large as the screen, a frame centred in
 * it, and a text and a labelled button inside the frame. The Panel_info added to the root finds
 * the text and the button by path, so the object names given here and the two paths set at the end
 * must stay equal.
 */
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
    auto& face_of_frame = frame.add_component<Image>();
    face_of_frame.sprite = "panel_modal"; // a plain colour where the build has no such sprite
    face_of_frame.slice_border = 40;
    face_of_frame.color = {1, 1, 1, 0.97f};
    auto& message =
        ui_object(engine, "Text", frame, {0, size.y * 0.15f}, {size.x - 40, size.y * 0.55f}).add_component<Text>();
    message.font_size = 30;

    // Positions count from the parent's centre. At the default height of 320 the button's centre
    // is at y = -160 + 55 = -105, so its 76 units reach from -143 to -67 and stay inside the
    // frame's edge at -160.
    auto& close = ui_object(engine, "CloseButton", frame, {0, -size.y / 2 + 55}, {220, 76});
    auto& face = close.add_component<Image>();
    face.sprite = "button_red";
    face.slice_border = 40;
    face.raycast_target = true;
    close.add_component<Button>();
    auto& label = ui_object(engine, "Label", close, {0, 0}, {220, 76}).add_component<Text>("关闭");
    label.font_size = 30;
    label.weight = FontWeight::bold;
    label.shadow = {0, 0, 0, 0.55f};

    auto& panel = root.add_component<Panel_info>();
    panel.text1_path = "Frame/Text";
    panel.close_button_path = "Frame/CloseButton";
    return t;
}

} // namespace reef
