#pragma once
// Scene objects: a tree of named objects, each with a transform, a UI
// rectangle and components. The engine owns every object (roots in its scene
// list, children in their parent); a destroyed object is marked at once and
// freed after the frame, so pointers stay valid until the frame ends. A tree
// whose root is detached (a template) is never active and never found.
// Main thread only.
#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace reef {

class Component;
class Engine;

enum class Receiver { required, optional };

struct UiRect {
    glm::vec2 anchored_position{0, 0}; // centre, relative to the parent's centre, y up
    glm::vec2 size_delta{0, 0};        // width, height in UI units (screen pixels)
    bool is_ui = false;                // has a rectangle at all
};

class SceneObject {
public:
    SceneObject(Engine& engine, std::string name);
    ~SceneObject();
    SceneObject(SceneObject const&) = delete;
    SceneObject& operator=(SceneObject const&) = delete;

    std::string const& name() const { return m_name; }
    void set_name(std::string name) { m_name = std::move(name); }
    std::string const& tag() const { return m_tag; }
    void set_tag(std::string tag) { m_tag = std::move(tag); }

    bool active_self() const { return m_active; }
    bool active_in_hierarchy() const;
    void set_active(bool active);

    bool destroyed() const { return m_destroyed; }
    // Part of a template's tree, outside every scene.
    bool in_template() const;
    bool survives_loads() const { return m_survives; }
    void set_survives_loads(bool on);

    SceneObject* parent() const { return m_parent; }
    std::vector<std::unique_ptr<SceneObject>> const& children() const { return m_children; }
    SceneObject* child(std::string const& name) const;
    // Path of names below this object joined by "/".
    SceneObject* find_path(std::string const& path) const;
    // Path from the scene root, names joined by "/".
    std::string path() const;
    // Moves this object under new_parent (nullptr: to the scene root).
    void set_parent(SceneObject* new_parent);

    // Transform: local values, world derived through the parents.
    glm::vec3 local_position{0, 0, 0};
    glm::quat local_rotation{1, 0, 0, 0};
    glm::vec3 local_scale{1, 1, 1};
    glm::vec3 world_position() const;
    void set_world_position(glm::vec3 p);
    glm::quat world_rotation() const;
    // Moves by a vector in the object's own axes (rotation, not scale); an
    // object with a UI rectangle moves its rectangle, in UI units.
    void translate(glm::vec3 by);

    UiRect rect;
    // Centre of the UI rectangle in UI space (origin at the screen centre, y up).
    glm::vec2 ui_center() const;

    template <class T, class... Args> T& add_component(Args&&... args);
    template <class T> T* get_component() const;
    template <class T> std::vector<T*> get_components() const;
    template <class T> T* get_component_in_children() const;
    // A component made elsewhere (by type name, from data).
    Component& attach_component(std::unique_ptr<Component> c) { return attach(std::move(c)); }
    std::vector<std::unique_ptr<Component>> const& components() const { return m_components; }
    void remove_component(Component& c);

    // Calls the named operation on every component that has it.
    void send_message(std::string const& operation, Receiver receiver = Receiver::optional);
    void send_message(std::string const& operation, std::string const& arg, Receiver receiver = Receiver::optional);

    Engine& engine() const { return m_engine; }

private:
    friend class Engine;
    Component& attach(std::unique_ptr<Component> c);
    void hierarchy_active_changed(bool was_active);

    Engine& m_engine;
    std::string m_name;
    std::string m_tag = "Untagged";
    bool m_active = true;
    bool m_destroyed = false;
    bool m_survives = false;
    bool m_detached = false; // the root of a template, outside every scene
    SceneObject* m_parent = nullptr;
    std::vector<std::unique_ptr<SceneObject>> m_children;
    std::vector<std::unique_ptr<Component>> m_components;
};

} // namespace reef

#include "engine/scene/component.hpp"

namespace reef {

template <class T, class... Args> T& SceneObject::add_component(Args&&... args)
{
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    return static_cast<T&>(attach(std::move(c)));
}

template <class T> T* SceneObject::get_component() const
{
    for (auto const& c : m_components)
        if (!c->removed())
            if (auto* t = dynamic_cast<T*>(c.get()))
                return t;
    return nullptr;
}

template <class T> std::vector<T*> SceneObject::get_components() const
{
    std::vector<T*> out;
    for (auto const& c : m_components)
        if (!c->removed())
            if (auto* t = dynamic_cast<T*>(c.get()))
                out.push_back(t);
    return out;
}

template <class T> T* SceneObject::get_component_in_children() const
{
    if (auto* t = get_component<T>())
        return t;
    for (auto const& ch : m_children)
        if (auto* t = ch->get_component_in_children<T>())
            return t;
    return nullptr;
}

} // namespace reef
