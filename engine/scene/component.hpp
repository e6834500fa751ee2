#pragma once
// Components: behaviour attached to a scene object. The engine calls the typed
// hooks on the main thread: on_created as the component is added, on_start once
// before its first on_frame (and after every component of its scene is
// created), on_frame once per frame in creation order while the component is
// enabled and its object active. Operations named by the component can be
// called by name (messages, timed calls, buttons, the Java bridge).
#include "engine/scene/routine.hpp"

#include <glm/vec2.hpp>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace reef {

class SceneObject;
class Engine;
class Dict;

enum class PointerKind { enter, exit, down, up, drag, click };

struct PointerEvent {
    PointerKind kind;
    glm::vec2 screen_position; // pixels, origin top-left
};

enum class ContactPhase { begin, stay, end };
enum class ContactKind { trigger_2d, collision_2d, trigger_3d, collision_3d };

// The other side of a contact. Both stay valid for the call; the other object
// may already be destroyed by an earlier hook of the same call (check
// destroyed() before keeping it).
struct ContactEvent {
    ContactKind kind;
    ContactPhase phase;
    SceneObject* other = nullptr;
    Component* other_collider = nullptr;
};

char const* contact_kind_name(ContactKind kind);
char const* contact_phase_name(ContactPhase phase);

using RoutineId = unsigned long long;

class Component {
public:
    Component();
    Component(Component const& other);
    Component& operator=(Component const&) = delete;
    virtual ~Component();

    virtual void on_created() {}
    virtual void on_enabled() {}
    virtual void on_disabled() {}
    virtual void on_start() {}
    virtual void on_frame() {}
    virtual void on_fixed_step() {}
    virtual void on_contact(ContactEvent const&) {}
    virtual void on_pointer(PointerEvent const&) {}
    virtual void on_focus_changed(bool /*focused*/) {}
    virtual void on_pause(bool /*paused*/) {}
    virtual void on_quit() {}
    virtual void on_destroyed() {}

    // Hit-testing considers only objects with a component that answers true.
    virtual bool receives_pointer() const { return false; }
    // A copy for a cloned object; components that cannot be copied return null.
    virtual std::unique_ptr<Component> clone() const { return nullptr; }
    virtual std::string type_name() const;
    // Readable state for dumps and the trace (UI elements fill it).
    virtual void describe(Dict& out) const;

    SceneObject& object() const { return *m_object; }
    bool has_object() const { return m_object != nullptr; }
    Engine& engine() const;

    bool enabled() const { return m_enabled; }
    void set_enabled(bool on);
    // Enabled and on an active object.
    bool is_active_and_enabled() const;
    bool removed() const { return m_removed; }
    bool started() const { return m_started; }

    RoutineId start_routine(Routine routine);
    void stop_routine(RoutineId id);
    void stop_all_routines();

    bool has_operation(std::string const& name) const;
    // Calls a named operation; false when this component has none of that name.
    bool call_operation(std::string const& name);
    bool call_operation(std::string const& name, std::string const& arg);

    // Timed calls by name, in game time.
    void invoke(std::string const& operation, double delay);
    void invoke_repeating(std::string const& operation, double delay, double rate);
    void cancel_invoke(std::string const& operation);
    void cancel_invoke();
    bool is_invoking(std::string const& operation) const;
    bool is_invoking() const;

    // A token that dies with the component, for callbacks from elsewhere.
    std::weak_ptr<void> life() const { return m_life; }

protected:
    using Operation = std::function<void(Component&, std::string const*)>;

    template <class T> void add_operation(std::string name, void (T::*fn)())
    {
        m_operations[std::move(name)] = [fn](Component& c, std::string const*) { (static_cast<T&>(c).*fn)(); };
    }
    template <class T> void add_operation(std::string name, void (T::*fn)(std::string const&))
    {
        m_operations[std::move(name)] = [fn](Component& c, std::string const* arg) {
            static std::string const empty;
            (static_cast<T&>(c).*fn)(arg ? *arg : empty);
        };
    }
    // Operations that are step routines: calling the name starts the routine.
    template <class T> void add_routine_operation(std::string name, Routine (T::*fn)())
    {
        m_operations[std::move(name)] = [fn](Component& c, std::string const*) {
            c.start_routine((static_cast<T&>(c).*fn)());
        };
    }

private:
    friend class SceneObject;
    friend class Engine;

    SceneObject* m_object = nullptr;
    bool m_enabled = true;
    bool m_removed = false;
    bool m_started = false;
    bool m_created = false;
    std::map<std::string, Operation> m_operations;
    std::shared_ptr<int> m_life;
};

// Gives a component a clone() through its copy constructor.
template <class Derived, class Base = Component> class Cloneable : public Base {
public:
    using Base::Base;
    std::unique_ptr<Component> clone() const override
    {
        return std::make_unique<Derived>(static_cast<Derived const&>(*this));
    }
};

// A pointer that answers null once its component is gone, or, made from a
// shared_ptr, once the last owner of that object lets go. Copies may be made
// and dropped on any thread; get() only on the thread that owns the object.
template <class T> class WeakRef {
public:
    WeakRef() = default;
    WeakRef(std::nullptr_t) {}
    WeakRef(T* c) : m_ptr(c), m_life(c ? c->life() : std::weak_ptr<void>{}) {}
    WeakRef(std::shared_ptr<T> const& owned) : m_ptr(owned.get()), m_life(owned) {}
    T* get() const { return m_life.expired() ? nullptr : m_ptr; }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    T* m_ptr = nullptr;
    std::weak_ptr<void> m_life;
};

} // namespace reef
