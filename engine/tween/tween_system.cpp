/*
 * Moves the alpha of images and texts over game time and tells the observer when the visible value
 * changes. A fade is stored with its start value and start time, and each run of the stage
 * computes alpha afresh from those, so uneven frames add no drift. Finished and orphaned tweens
 * are marked during the pass and erased after it. The free functions look the system up in the
 * engine and set the value directly if there is none.
 */
#include "engine/tween/tween_system.hpp"

#include "engine/base/log.hpp"
#include "engine/scene/engine.hpp"
#include "engine/scene/ui_elements.hpp"

#include <algorithm>
#include <cstdio>

namespace reef {
namespace {

std::string alpha_text(float a)
{
    char buf[16];
    // Two decimals decide what counts as a change: 0.751 and 0.753 both read "0.75" and make one
    // event.
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(a));
    return buf;
}

bool gone(Component const* c) { return !c || c->removed() || !c->has_object() || c->object().destroyed(); }

template <class Element> void fade_or_land(Engine& engine, Element& element, float to, double seconds, Ease curve)
{
    if (auto* tweens = engine.find_system<TweenSystem>()) {
        tweens->fade(engine, element, to, seconds, curve);
        return;
    }
    log_error("fade of " + (element.has_object() ? element.object().path() : std::string("a detached element")) +
              ": no tween system is running, alpha set at once");
    element.color.a = to;
}

} // namespace

TweenId TweenSystem::add(Engine& engine, Component& target, Color& color, float to, double seconds, Ease curve)
{
    // The address of the colour identifies the element. Two tweens on one colour would overwrite
    // each other every frame; the new one starts from the alpha reached so far.
    std::erase_if(m_tweens, [&](Tween const& t) { return t.color == &color; });
    TweenId id = m_next++;
    // A negative duration is the mark for removal, so negative seconds are raised to 0, which
    // means finish at the next pass.
    m_tweens.push_back(Tween{
        id, WeakRef<Component>(&target), &color, color.a, to, engine.time().time, std::max(seconds, 0.0), curve, {}});
    return id;
}

TweenId TweenSystem::fade(Engine& engine, Image& image, float to, double seconds, Ease curve)
{
    return add(engine, image, image.color, to, seconds, curve);
}

TweenId TweenSystem::fade(Engine& engine, Text& text, float to, double seconds, Ease curve)
{
    return add(engine, text, text.color, to, seconds, curve);
}

void TweenSystem::kill(TweenId id)
{
    std::erase_if(m_tweens, [id](Tween const& t) { return t.id == id; });
}

void TweenSystem::run_stage(Engine& engine, FrameStage)
{
    double now = engine.time().time;
    std::vector<std::pair<SceneObject*, std::string>> changed;
    for (Tween& t : m_tweens) {
        Component* c = t.target.get();
        // Must come before the colour is touched: the raw pointer leads into the component and is
        // valid only while that lives.
        if (gone(c)) {
            t.duration = -1; // swept below
            continue;
        }
        // A zero duration counts as complete and is never divided by.
        double progress = t.duration > 0 ? (now - t.start) / t.duration : 1.0;
        // The end value is assigned as it is, free of rounding. Halfway from 1 to 0 on out_quad
        // the eased progress is 0.75 and alpha 0.25.
        float a = progress >= 1 ? t.to : t.from + (t.to - t.from) * static_cast<float>(ease(t.curve, progress));
        t.color->a = a;
        // The stored text starts empty, so the first pass reports even when alpha hasn't moved
        // yet.
        if (std::string shown = alpha_text(a); shown != t.shown) {
            t.shown = shown;
            changed.emplace_back(&c->object(), std::move(shown));
        }
        if (progress >= 1)
            t.duration = -1;
    }
    // Erasing inside the loop would invalidate its iterators, so it waits until here.
    std::erase_if(m_tweens, [](Tween const& t) { return t.duration < 0; });
    // After the pass: an observer may start tweens of its own.
    if (auto* o = engine.observer())
        for (auto const& [object, value] : changed)
            o->on_ui_changed(*object, "alpha", value);
}

void fade_alpha(Engine& engine, Image& image, float to, double seconds, Ease curve)
{
    fade_or_land(engine, image, to, seconds, curve);
}

void fade_alpha(Engine& engine, Text& text, float to, double seconds, Ease curve)
{
    fade_or_land(engine, text, to, seconds, curve);
}

} // namespace reef
