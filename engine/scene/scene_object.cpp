/*
 * Implements a node of the object tree: its activity, place in the tree, transform and components.
 * Activity and world transforms are not cached but worked out by walking the parent links at each
 * call. Whatever may change activity therefore first takes the old state, makes the change, and
 * hands the old state to hierarchy_active_changed, which tells the engine only about a real
 * difference. Removing a component marks it and leaves it in the list, so loops over the
 * components skip marked ones.
 */
#include "engine/scene/scene_object.hpp"

#include "engine/scene/engine.hpp"
#include "engine/base/log.hpp"

#include <algorithm>

namespace reef {

SceneObject::SceneObject(Engine& engine, std::string name) : m_engine(engine), m_name(std::move(name)) {}

SceneObject::~SceneObject() = default;

// One inactive, destroyed or detached object anywhere on the way up to the root makes the result
// false.
bool SceneObject::active_in_hierarchy() const
{
    for (auto const* o = this; o; o = o->m_parent)
        if (!o->m_active || o->m_destroyed || o->m_detached)
            return false;
    return true;
}

bool SceneObject::in_template() const
{
    auto const* o = this;
    while (o->m_parent)
        o = o->m_parent;
    return o->m_detached;
}

void SceneObject::set_active(bool active)
{
    if (m_active == active || m_destroyed)
        return;
    // Must be read before the flag changes. Under an inactive parent the state is false before and
    // after, so the engine is not told, though the observer still hears of the flag change.
    bool was = active_in_hierarchy();
    m_active = active;
    hierarchy_active_changed(was);
    if (auto* o = m_engine.observer(); o && !in_template())
        o->on_active_changed(*this, active);
}

void SceneObject::hierarchy_active_changed(bool was)
{
    bool now = active_in_hierarchy();
    if (was == now)
        return;
    if (now)
        m_engine.object_activated(*this);
    else
        m_engine.object_deactivated(*this);
}

void SceneObject::set_survives_loads(bool on)
{
    // Only roots survive on their own; a child goes with its root.
    if (on && m_parent)
        set_parent(nullptr);
    m_survives = on;
}

// Looks at direct children only and returns the first match. Destroyed children stay in the list
// until they are swept, so they are skipped; inactive ones are found.
SceneObject* SceneObject::child(std::string const& name) const
{
    for (auto const& c : m_children)
        if (!c->m_destroyed && c->m_name == name)
            return c.get();
    return nullptr;
}

SceneObject* SceneObject::find_path(std::string const& path) const
{
    SceneObject const* at = this;
    std::size_t start = 0;
    while (at && start <= path.size()) {
        auto slash = path.find('/', start);
        auto part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // Empty parts are skipped, so "a//b" and "a/b/" both find "a/b", and an empty path gives
        // this object itself.
        if (!part.empty())
            at = at->child(part);
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return const_cast<SceneObject*>(at);
}

std::string SceneObject::path() const
{
    std::string p = m_name;
    for (auto const* o = m_parent; o; o = o->m_parent)
        p = o->m_name + "/" + p;
    return p;
}

// Local values stay as they are, so the world position shifts when the new parent's transform
// differs from the old one's.
void SceneObject::set_parent(SceneObject* new_parent)
{
    if (new_parent == m_parent)
        return;
    // Refuses this object itself or one of its descendants as parent, which would cut the subtree
    // off from the roots in a loop.
    for (auto* o = new_parent; o; o = o->m_parent)
        if (o == this) {
            log_error("set_parent: an object cannot become its own descendant: " + m_name);
            return;
        }
    bool was = active_in_hierarchy();
    auto& from = m_parent ? m_parent->m_children : m_engine.m_roots;
    auto it = std::find_if(from.begin(), from.end(), [this](auto const& p) { return p.get() == this; });
    // A detached root has no parent and is not among the engine's roots either, so it is left
    // where it is.
    if (it == from.end())
        return;
    // Ownership is taken out before the erase; erasing the slot while it still held the pointer
    // would delete this object.
    std::unique_ptr<SceneObject> self = std::move(*it);
    from.erase(it);
    m_parent = new_parent;
    auto& to = new_parent ? new_parent->m_children : m_engine.m_roots;
    to.push_back(std::move(self));
    if (new_parent)
        m_survives = false;
    m_engine.tree_changed();
    hierarchy_active_changed(was);
}

// Applies each parent's scale, then rotation, then position, from the inside out. A local x of 1
// under an unrotated parent at x 10 with scale 2 gives 10 + 2 * 1 = 12.
glm::vec3 SceneObject::world_position() const
{
    glm::vec3 p = local_position;
    for (auto const* o = m_parent; o; o = o->m_parent)
        p = o->local_position + o->local_rotation * (o->local_scale * p);
    return p;
}

void SceneObject::set_world_position(glm::vec3 p)
{
    if (!m_parent) {
        local_position = p;
        return;
    }
    glm::vec3 origin = m_parent->world_position();
    glm::quat rot = m_parent->world_rotation();
    glm::vec3 scale{1, 1, 1};
    for (auto const* o = m_parent; o; o = o->m_parent)
        scale *= o->local_scale;
    // Undoes the parents' transform in reverse order: for the parent at x 10 with scale 2, a world
    // x of 12 gives (12 - 10) / 2 = 1.
    local_position = (glm::inverse(rot) * (p - origin)) / scale;
}

void SceneObject::translate(glm::vec3 by)
{
    glm::vec3 d = world_rotation() * by;
    if (rect.is_ui)
        rect.anchored_position += glm::vec2(d);
    else
        set_world_position(world_position() + d);
}

glm::quat SceneObject::world_rotation() const
{
    glm::quat r = local_rotation;
    for (auto const* o = m_parent; o; o = o->m_parent)
        r = o->local_rotation * r;
    return r;
}

// Adds up the offsets of the UI ancestors and passes over the others; scale and rotation play no
// part. A rectangle at (10, 5) in a panel at (100, -20) is centred at (110, -15).
glm::vec2 SceneObject::ui_center() const
{
    glm::vec2 c = rect.anchored_position;
    for (auto const* o = m_parent; o; o = o->m_parent)
        if (o->rect.is_ui)
            c += o->rect.anchored_position;
    return c;
}

Component& SceneObject::attach(std::unique_ptr<Component> c)
{
    // Set before the engine is told, so the component already knows its object by then.
    c->m_object = this;
    m_components.push_back(std::move(c));
    Component& added = *m_components.back();
    m_engine.component_attached(added);
    return added;
}

void SceneObject::remove_component(Component& c)
{
    if (c.m_removed || c.m_object != this)
        return;
    bool live = c.is_active_and_enabled();
    // Marked before the hooks run, so a hook that removes the component again returns at the top
    // and on_destroyed is not called twice. The mark also makes start_routine refuse new routines
    // from those hooks.
    c.m_removed = true;
    m_engine.tree_changed();
    m_engine.stop_routines_of(c);
    m_engine.cancel_timed_calls(c, nullptr);
    if (live)
        c.on_disabled();
    c.on_destroyed();
}

void SceneObject::send_message(std::string const& operation, Receiver receiver)
{
    bool any = false;
    // Goes by index and rereads the size because an operation may attach components, which can
    // move the vector's storage. Components added that way get the message too.
    for (std::size_t i = 0; i < m_components.size(); ++i) {
        auto* c = m_components[i].get();
        if (!c->m_removed && c->call_operation(operation))
            any = true;
    }
    if (!any && receiver == Receiver::required)
        log_error("send_message: no receiver of \"" + operation + "\" on " + path());
}

void SceneObject::send_message(std::string const& operation, std::string const& arg, Receiver receiver)
{
    bool any = false;
    for (std::size_t i = 0; i < m_components.size(); ++i) {
        auto* c = m_components[i].get();
        if (!c->m_removed && c->call_operation(operation, arg))
            any = true;
    }
    if (!any && receiver == Receiver::required)
        log_error("send_message: no receiver of \"" + operation + "\" on " + path());
}

} // namespace reef
