#pragma once
// Which colliders touch, step by step, turned into begin / stay / end
// changes, and the delivery of one change to the components of both objects.
// Colliders are named by ids the world hands out in the order it first saw
// them; changes come out ordered by those ids, so the order of the hooks does
// not depend on the physics library's internal lists. Main thread.
#include "engine/scene/component.hpp"

#include <cstdint>
#include <vector>

namespace reef {

class Engine;

struct ContactPair {
    std::uint64_t a; // a < b
    std::uint64_t b;
    ContactKind kind;
};

struct ContactChange {
    ContactPair pair;
    ContactPhase phase;
};

class ContactPairs {
public:
    // The pairs touching after this step, in any order; a pair given twice
    // counts once.
    std::vector<ContactChange> const& update(std::vector<ContactPair> touching);
    // A collider that left the world: its pairs end without any call.
    void forget(std::uint64_t id);
    std::size_t size() const { return m_previous.size(); }

private:
    std::vector<ContactPair> m_previous; // sorted by (a, b)
    std::vector<ContactChange> m_changes;
};

struct ContactSide {
    SceneObject* object;
    Component* collider;
};

// Calls on_contact on the components of a, then of b, each told the other
// side. A call is made only while both objects are alive and both colliders
// active and enabled, so a hook that destroys either object or disables a
// collider ends the delivery of this change. Begin and end go to the engine's
// observer first (the trace).
void deliver_contact(Engine& engine, ContactKind kind, ContactPhase phase, ContactSide a, ContactSide b);

} // namespace reef
