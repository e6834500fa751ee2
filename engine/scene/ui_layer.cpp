/*
 * Builds the list of visible UI objects from back to front and finds the topmost one under a
 * screen point. The raycaster walks the same list backwards, so what is drawn on top is also hit
 * first. The list is built anew on each call, and nothing is cached between frames.
 */
#include "engine/scene/ui_layer.hpp"

#include "engine/scene/engine.hpp"
#include "engine/scene/ui_elements.hpp"

#include <algorithm>

namespace reef {

std::vector<SceneObject*> ui_draw_order(Engine const& engine, UiPart part)
{
    std::vector<std::pair<int, SceneObject*>> found;
    engine.for_each_object([&](SceneObject& o) {
        if (!o.rect.is_ui || !o.active_in_hierarchy())
            return;
        int order = canvas_sorting_order(o);
        // Order 0 counts as in front, so UI without a canvas is drawn over the world. UiPart::all
        // passes both tests.
        if ((part == UiPart::behind_world && order >= 0) || (part == UiPart::in_front && order < 0))
            return;
        found.emplace_back(order, &o);
    });
    // Tree order within one sorting order: later is drawn later, so on top.
    std::stable_sort(found.begin(), found.end(), [](auto const& a, auto const& b) { return a.first < b.first; });
    std::vector<SceneObject*> out;
    out.reserve(found.size());
    for (auto const& [order, o] : found)
        out.push_back(o);
    return out;
}

SceneObject* UiRaycaster::raycast(Engine const& engine, glm::vec2 screen) const
{
    glm::vec2 p = engine.screen_to_ui(screen);
    auto order = ui_draw_order(engine, m_part);
    // From the last drawn to the first, so the first match is the topmost.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        SceneObject& o = **it;
        bool receives = std::any_of(o.components().begin(), o.components().end(), [](auto const& c) {
            return !c->removed() && c->enabled() && c->receives_pointer();
        });
        // An object that takes no pointer is passed over, and those beneath it can still be hit.
        if (!receives)
            continue;
        glm::vec2 c = o.ui_center();
        glm::vec2 half = o.rect.size_delta * 0.5f;
        // Edges count as inside: centre 100 and width 40 accept 80 through 120.
        if (p.x >= c.x - half.x && p.x <= c.x + half.x && p.y >= c.y - half.y && p.y <= c.y + half.y)
            return &o;
    }
    return nullptr;
}

} // namespace reef
