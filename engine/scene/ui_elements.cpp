/*
 * Holds the behaviour of UI components: state changes that reach the engine's observer, button
 * clicks that fan out to callbacks and named operations, and state written as strings into a Dict.
 * Text and slider setters store first and report afterwards, so an observer reading the element
 * sees the new value. A pointer click on a button goes through the same click() that code can call
 * directly.
 */
#include "engine/scene/ui_elements.hpp"

#include "engine/base/dict.hpp"
#include "engine/scene/engine.hpp"
#include "engine/base/log.hpp"

#include <algorithm>
#include <charconv>

namespace reef {
namespace {

std::string float_text(float v)
{
    char buf[32];
    // Without a precision, to_chars writes the shortest text that reads back as the same float,
    // whatever the locale: 0.5 gives "0.5" and 1 gives "1". It adds no terminating zero, hence the
    // end pointer.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string color_text(Color c)
{
    return float_text(c.r) + "," + float_text(c.g) + "," + float_text(c.b) + "," + float_text(c.a);
}

} // namespace

void Text::set_text(std::string text)
{
    // Setting the same text again is silent, so code may set it every frame without flooding the
    // observer.
    if (text == m_text)
        return;
    m_text = std::move(text);
    // An element not yet on an object has no engine to ask; it keeps the value and tells nobody.
    if (has_object())
        if (auto* o = engine().observer())
            o->on_ui_changed(object(), "text", m_text);
}

void Text::describe(Dict& out) const
{
    out.set("text", m_text);
    out.set("color", color_text(color));
}

void Image::describe(Dict& out) const
{
    out.set("sprite", sprite);
    out.set("color", color_text(color));
}

void Slider::set_value(float v)
{
    // Clamping comes before the comparison: 1.5 on a slider already at 1 counts as no change.
    v = std::clamp(v, 0.0f, 1.0f);
    if (v == m_value)
        return;
    m_value = v;
    if (has_object())
        if (auto* o = engine().observer())
            o->on_ui_changed(object(), "slider", float_text(m_value));
}

void Slider::describe(Dict& out) const { out.set("value", float_text(m_value)); }

void Button::add_target(Component* c, std::string operation)
{
    // The weak handle lets the target go away before the button does; click() then finds it empty.
    m_targets.emplace_back(WeakRef<Component>(c), std::move(operation));
}

void Button::click()
{
    // Checked once for the whole click, so a listener that turns interactable off doesn't stop
    // those after it.
    if (!interactable || !is_active_and_enabled())
        return;
    // Copies: a listener may load a scene or add listeners.
    auto listeners = m_listeners;
    auto targets = m_targets;
    for (auto& f : listeners)
        f();
    // Targets run after all the listeners. A missing target or an unknown operation is logged and
    // the loop goes on to the next.
    for (auto& [ref, op] : targets) {
        auto* c = ref.get();
        if (!c) {
            log_error("button " + object().path() + ": target of \"" + op + "\" is gone");
        } else if (!c->call_operation(op)) {
            log_error("button " + object().path() + ": no operation \"" + op + "\" on " + c->type_name());
        }
    }
}

void Button::on_pointer(PointerEvent const& e)
{
    if (e.kind == PointerKind::click)
        click();
}

void Button::describe(Dict& out) const { out.set("interactable", interactable ? "true" : "false"); }

void Canvas::describe(Dict& out) const { out.set("sorting_order", std::to_string(sorting_order)); }

bool Animator::get_bool(std::string const& name) const
{
    auto it = m_bools.find(name);
    // A flag that was never set reads as false, and asking for it doesn't create it.
    return it != m_bools.end() && it->second;
}

void Animator::describe(Dict& out) const
{
    for (auto const& [k, v] : m_bools)
        out.set(k, v ? "true" : "false");
}

void SoundSource::describe(Dict& out) const
{
    out.set("clip", clip);
    out.set("playing", m_playing ? "true" : "false");
}

void SpriteRenderer::describe(Dict& out) const
{
    out.set("sprite", sprite);
    out.set("color", color_text(color));
    out.set("sorting_order", std::to_string(sorting_order));
}

int canvas_sorting_order(SceneObject const& o)
{
    // The search starts at the object itself and stops at the first canvas, so a nested canvas
    // overrides the outer one instead of adding to it.
    for (auto const* at = &o; at; at = at->parent())
        if (auto* c = at->get_component<Canvas>())
            return c->sorting_order;
    return 0;
}

} // namespace reef
