/*
 * Builds the shared widgets from a few primitives: rect creates the object, label and button add
 * components to it, and the styling helpers adjust what they are given and return a reference for
 * further changes. Buttons share one click sound object that outlives scenes, found again by its
 * name. Back-key handling and the confirmation panel rest on the same pieces.
 */
#include "scenes/ui_builder.hpp"

namespace reef::ui {
namespace {

char const* sprite_of(ButtonLook look)
{
    switch (look) {
    case ButtonLook::gold:
        return "button_gold";
    case ButtonLook::green:
        return "button_green";
    case ButtonLook::red:
        return "button_red";
    // Leaves the switch for the final return, which also covers a value outside the enum. With no
    // default case, compilers can warn when a new look is not handled.
    case ButtonLook::blue:
        break;
    }
    return "button_blue";
}

// Survives scene loads, so a click that leaves the scene is heard whole.
SoundSource* click_source(Engine& e)
{
    SceneObject* o = e.find("UiSounds");
    if (!o) {
        o = &e.create_object("UiSounds");
        // Because the object outlives its scene, the next scene's find() meets it again and no
        // second one is made.
        o->set_survives_loads(true);
        o->add_component<SoundSource>().clip = "click";
    }
    return o->get_component<SoundSource>();
}

// Esc is the phone's back key.
class BackKeyHandler : public Component {
public:
    std::function<void()> on_back;
    void on_frame() override
    {
        // An empty std::function throws when called, so a handler without an action is passed
        // over.
        if (on_back && engine().input().key_down("escape"))
            on_back();
    }
};

} // namespace

void back_key(Engine& e, std::function<void()> on_back)
{
    e.create_object("BackKey").add_component<BackKeyHandler>().on_back = std::move(on_back);
}

// Returns the dimmed full-screen object, and showing or hiding the question means switching that
// one. Yes runs just on_yes and does not close the panel; if the scene stays, on_yes has to hide
// it.
SceneObject& confirm_panel(Engine& e, SceneObject& canvas, std::string name, std::string question, std::string yes_text,
                           std::function<void()> on_yes)
{
    auto& dim = rect(e, std::move(name), &canvas, {0, 0}, e.screen_size());
    auto& shade = dim.add_component<Image>();
    shade.color = {0, 0, 0, 0.6f};
    shade.raycast_target = true; // nothing below takes a click meanwhile
    auto& box = rect(e, "Box", &dim, {0, 0}, {560, 360});
    modal_panel(box);
    title(label(e, "Question", &box, {0, 90}, {500, 90}, std::move(question)), 48);
    auto& yes = button(e, "YesButton", &box, {-125, -70}, {220, 90}, std::move(yes_text), nullptr, "", ButtonLook::red);
    yes.add_listener(std::move(on_yes));
    auto& no = button(e, "NoButton", &box, {125, -70}, {220, 90}, "取消", nullptr, "");
    // A plain pointer is enough here: the button is a descendant of the object it hides.
    SceneObject* panel = &dim;
    no.add_listener([panel] { panel->set_active(false); });
    dim.set_active(false);
    return dim;
}

SceneObject& rect(Engine& e, std::string name, SceneObject* parent, glm::vec2 pos, glm::vec2 size)
{
    auto& o = e.create_object(std::move(name), parent);
    o.rect = {pos, size, true};
    return o;
}

Text& label(Engine& e, std::string name, SceneObject* parent, glm::vec2 pos, glm::vec2 size, std::string text)
{
    auto& t = rect(e, std::move(name), parent, pos, size).add_component<Text>(std::move(text));
    t.color = {0.92f, 0.97f, 1, 1};
    t.shadow = {0, 0.05f, 0.12f, 0.7f};
    return t;
}

Button& button(Engine& e, std::string name, SceneObject* parent, glm::vec2 pos, glm::vec2 size, std::string text,
               Component* target, std::string operation, ButtonLook look)
{
    auto& o = rect(e, std::move(name), parent, pos, size);
    auto& image = o.add_component<Image>();
    image.raycast_target = true;
    image.sprite = sprite_of(look);
    image.slice_border = 40;
    auto& l = label(e, "Label", &o, {0, 3}, size, std::move(text));
    // Scales with the button and drops the fraction: a height of 90 gives 34.2, so size 34.
    l.font_size = static_cast<int>(size.y * 0.38f);
    l.weight = FontWeight::bold;
    l.color = {1, 1, 1, 1};
    l.shadow = {0, 0, 0, 0.55f};
    l.wrap = TextWrap::none;
    auto& b = o.add_component<Button>();
    click_source(e); // made while building, not in the middle of a click
    // Looks the sound source up on each click instead of keeping a pointer, and creates it again
    // if it has gone.
    b.add_listener([&e] {
        if (auto* s = click_source(e))
            s->play();
    });
    // With a null target the operation name is ignored and the button just clicks; the caller then
    // adds its own listener.
    if (target)
        b.add_target(target, std::move(operation));
    return b;
}

SceneObject& canvas(Engine& e, int sorting_order)
{
    auto& c = rect(e, "Canvas", nullptr, {0, 0}, e.screen_size());
    c.add_component<Canvas>().sorting_order = sorting_order;
    return c;
}

Image& background(Engine& e, SceneObject& canvas, std::string sprite)
{
    auto& i = rect(e, "Background", &canvas, {0, 0}, e.screen_size()).add_component<Image>();
    i.sprite = std::move(sprite);
    return i;
}

// Unlike modal_panel, this leaves raycast_target at its default.
Image& panel(SceneObject& o)
{
    auto& i = o.add_component<Image>();
    i.sprite = "panel";
    i.slice_border = 40;
    return i;
}

Image& modal_panel(SceneObject& o)
{
    auto& i = o.add_component<Image>();
    i.sprite = "panel_modal";
    i.slice_border = 40;
    i.raycast_target = true;
    return i;
}

// Replaces the colours and shadow that label() set, so it has to be applied after the label is
// made; colours set later still win.
Text& title(Text& t, int font_size)
{
    t.font_size = font_size;
    t.weight = FontWeight::bold;
    t.color = {1, 0.84f, 0.3f, 1};
    t.shadow = {0.35f, 0.12f, 0, 0.85f};
    t.shadow_offset = 4;
    t.wrap = TextWrap::none;
    return t;
}

Slider& progress_bar(Slider& s)
{
    s.track_color = s.fill_color = {1, 1, 1, 1}; // the sprites as drawn, untinted
    s.track_sprite = "bar_track";
    s.fill_sprite = "bar_fill";
    s.slice_border = 15;
    return s;
}

} // namespace reef::ui
