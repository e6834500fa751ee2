#pragma once
// 2D colliders: a box or a circle on a scene object, placed by the object's
// transform (position, rotation about z, scale) plus an offset. The physics
// world (physics_world_2d.hpp) picks up every active, enabled collider before
// its next step; its tag is the object's. A trigger only reports contacts, a
// solid collider also collides. Values may be changed at any time; the world
// rebuilds the shape before the next step. Main thread.
#include "engine/scene/component.hpp"

#include <glm/vec2.hpp>

#include <string>

namespace reef {

class Collider2D : public Component {
public:
    glm::vec2 offset{0, 0};
    bool is_trigger = false;
    // Colliders of one group above 0 never touch each other (a shoal of fish
    // overlapping is no contact), only colliders outside the group.
    int contact_group = 0;

    std::string const& tag() const;
    void describe(Dict& out) const override;
};

class BoxCollider2D : public Cloneable<BoxCollider2D, Collider2D> {
public:
    glm::vec2 size{1, 1};
    void describe(Dict& out) const override;
};

class CircleCollider2D : public Cloneable<CircleCollider2D, Collider2D> {
public:
    float radius = 0.5f;
    void describe(Dict& out) const override;
};

} // namespace reef
