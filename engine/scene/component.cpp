/*
 * Implements the common part of components: switching them on and off, calling their operations by
 * name, and passing routines and timed calls on to the engine. The engine is reached through the
 * object, so those calls need a component that is attached to one; set_enabled() tests for that
 * itself.
 */
#include "engine/scene/component.hpp"

#include "engine/base/dict.hpp"
#include "engine/scene/engine.hpp"
#include "engine/base/log.hpp"
#include "engine/scene/scene_object.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <string_view>
#include <typeinfo>

namespace reef {

Component::Component() : m_life(std::make_shared<int>(0)) {}

// The copy gets its own life token, so a WeakRef to the original still expires with the original.
// It starts without an object and as neither created nor started. The operations can be shared out
// because they receive their component as an argument.
Component::Component(Component const& other)
    : m_enabled(other.m_enabled), m_operations(other.m_operations), m_life(std::make_shared<int>(0))
{
}

Component::~Component() = default;

char const* contact_kind_name(ContactKind kind)
{
    switch (kind) {
    case ContactKind::trigger_2d:
        return "trigger_2d";
    case ContactKind::collision_2d:
        return "collision_2d";
    case ContactKind::trigger_3d:
        return "trigger_3d";
    case ContactKind::collision_3d:
        return "collision_3d";
    }
    return "?";
}

char const* contact_phase_name(ContactPhase phase)
{
    switch (phase) {
    case ContactPhase::begin:
        return "begin";
    case ContactPhase::stay:
        return "stay";
    case ContactPhase::end:
        return "end";
    }
    return "?";
}

std::string Component::type_name() const
{
    // typeid on the object gives the derived class, not Component.
    char const* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    // The demangled name is allocated with malloc, and freeing null is harmless.
    std::free(demangled);
    // Repeated until none is left, as template arguments carry the prefixes too; "reef::Camera"
    // becomes "Camera".
    for (std::string_view noise : {"reef::", "(anonymous namespace)::"})
        for (auto at = name.find(noise); at != std::string::npos; at = name.find(noise))
            name.erase(at, noise.size());
    return name;
}

void Component::describe(Dict&) const {}

Engine& Component::engine() const { return m_object->engine(); }

void Component::set_enabled(bool on)
{
    if (m_enabled == on)
        return;
    m_enabled = on;
    if (m_object)
        engine().tree_changed();
    // The flag is kept, but hooks run only for an attached component on an active object.
    if (!m_object || m_removed || !m_object->active_in_hierarchy())
        return;
    if (on) {
        if (!m_created) {
            // Set before the hook, so a set_enabled() from inside on_created() does not run it a
            // second time.
            m_created = true;
            on_created();
        }
        on_enabled();
        if (!m_started)
            engine().component_attached(*this);
    } else {
        on_disabled();
    }
}

bool Component::is_active_and_enabled() const
{
    return m_enabled && !m_removed && m_object && m_object->active_in_hierarchy();
}

RoutineId Component::start_routine(Routine routine) { return engine().start_routine(*this, std::move(routine)); }
void Component::stop_routine(RoutineId id) { engine().stop_routine(*this, id); }
void Component::stop_all_routines() { engine().stop_routines_of(*this); }

bool Component::has_operation(std::string const& name) const { return m_operations.count(name) != 0; }

bool Component::call_operation(std::string const& name)
{
    auto it = m_operations.find(name);
    if (it == m_operations.end())
        return false;
    auto op = it->second; // the call may change the table
    // Without an argument, an operation that takes a string receives an empty one.
    op(*this, nullptr);
    return true;
}

bool Component::call_operation(std::string const& name, std::string const& arg)
{
    auto it = m_operations.find(name);
    if (it == m_operations.end())
        return false;
    // Copied for the same reason as above: replacing the entry would destroy the function while it
    // runs.
    auto op = it->second;
    op(*this, &arg);
    return true;
}

void Component::invoke(std::string const& operation, double delay)
{
    // The zero rate goes with false, a call that does not repeat.
    engine().add_timed_call(*this, operation, delay, 0, false);
}

void Component::invoke_repeating(std::string const& operation, double delay, double rate)
{
    engine().add_timed_call(*this, operation, delay, rate, true);
}

void Component::cancel_invoke(std::string const& operation) { engine().cancel_timed_calls(*this, &operation); }
// A null name stands for all of this component's timed calls.
void Component::cancel_invoke() { engine().cancel_timed_calls(*this, nullptr); }
bool Component::is_invoking(std::string const& operation) const { return engine().has_timed_call(*this, &operation); }
bool Component::is_invoking() const { return engine().has_timed_call(*this, nullptr); }

} // namespace reef
