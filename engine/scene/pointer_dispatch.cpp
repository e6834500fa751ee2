// Pointer input: events from Input go to the object the raycasters find on
// top; a click is a down and an up on the same object. The pointer is a
// finger: it enters the object under it when it touches down or slides onto
// it, and exits when it slides off or lifts.
#include "engine/scene/engine.hpp"

#include <algorithm>

namespace reef {

void Engine::add_raycaster(Raycaster& raycaster, RaycastLayer layer)
{
    remove_raycaster(raycaster);
    // Highest layer first; within a layer, the one added first.
    auto at = std::find_if(m_raycasters.begin(), m_raycasters.end(),
                           [layer](RaycasterEntry const& e) { return e.layer < layer; });
    m_raycasters.insert(at, {layer, &raycaster});
}

void Engine::remove_raycaster(Raycaster& raycaster)
{
    std::erase_if(m_raycasters, [&](RaycasterEntry const& e) { return e.raycaster == &raycaster; });
}

SceneObject* Engine::hit_test(glm::vec2 screen) const
{
    for (auto const& e : m_raycasters)
        if (SceneObject* o = e.raycaster->raycast(*this, screen))
            return o;
    return nullptr;
}

glm::vec2 Engine::ui_to_screen(glm::vec2 ui) const { return {ui.x + m_screen.x / 2, m_screen.y / 2 - ui.y}; }
glm::vec2 Engine::screen_to_ui(glm::vec2 s) const { return {s.x - m_screen.x / 2, m_screen.y / 2 - s.y}; }

void Engine::apply_input()
{
    auto send = [](SceneObject* o, PointerKind kind, glm::vec2 pos) {
        if (!o)
            return;
        std::vector<Component*> list;
        for (auto const& c : o->components())
            if (!c->removed())
                list.push_back(c.get());
        for (auto* c : list)
            if (c->is_active_and_enabled())
                c->on_pointer({kind, pos});
    };
    auto hover = [&](SceneObject* now, glm::vec2 pos) {
        if (now == m_hover_target)
            return;
        SceneObject* left = m_hover_target;
        m_hover_target = now;
        send(left, PointerKind::exit, pos);
        // An exit hook may have destroyed what the pointer is now over.
        if (m_hover_target == now)
            send(now, PointerKind::enter, pos);
    };
    for (auto const& e : m_input.begin_frame()) {
        m_input.apply(e);
        switch (e.type) {
        case Input::Event::Type::pointer_down:
            m_pointer_target = hit_test(e.position);
            hover(m_pointer_target, e.position);
            send(m_pointer_target, PointerKind::down, e.position);
            break;
        case Input::Event::Type::pointer_move:
            if (m_input.pointer_held()) {
                hover(hit_test(e.position), e.position);
                send(m_pointer_target, PointerKind::drag, e.position);
            }
            break;
        case Input::Event::Type::pointer_up: {
            SceneObject* down_on = m_pointer_target;
            m_pointer_target = nullptr;
            send(down_on, PointerKind::up, e.position);
            if (down_on && !down_on->destroyed() && hit_test(e.position) == down_on)
                send(down_on, PointerKind::click, e.position);
            hover(nullptr, e.position);
            break;
        }
        default:
            break;
        }
    }
}

} // namespace reef
