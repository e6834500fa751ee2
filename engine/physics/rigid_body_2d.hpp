#pragma once
// A 2D rigid body on a scene object. Dynamic bodies move under gravity,
// forces and collisions and write their pose back to the transform after each
// step; kinematic bodies move by their velocity only; static bodies stay
// where their transform puts them. Any body follows its transform when
// something else moves the object. Before the world has picked the body up
// (the step after it was added) the calls keep what they ask for and the
// world applies it then. Main thread.
#include "engine/scene/component.hpp"

#include <glm/vec2.hpp>

class b2Body;

namespace reef {

enum class BodyType2D { dynamic, kinematic, static_body };

char const* body_type_name(BodyType2D type);

class RigidBody2D : public Cloneable<RigidBody2D> {
public:
    RigidBody2D() = default;
    RigidBody2D(RigidBody2D const& other);
    ~RigidBody2D() override;

    BodyType2D body_type = BodyType2D::dynamic;
    float gravity_scale = 1;

    // World units: the body's position, else the object's.
    glm::vec2 position() const;
    // Moves body and object at once (the depth is kept).
    void set_position(glm::vec2 p);
    glm::vec2 velocity() const;
    void set_velocity(glm::vec2 v);
    // Applied at the centre during the next step; dynamic bodies only.
    void add_force(glm::vec2 f);
    void sleep();
    void wake_up();
    bool is_sleeping() const;

    void describe(Dict& out) const override;

private:
    friend class PhysicsWorld2D;
    b2Body* m_body = nullptr; // set while the world holds the body
    bool m_sensor_carrier = false;
    glm::vec2 m_velocity{0, 0};
    glm::vec2 m_force{0, 0};
    bool m_asleep = false;
};

} // namespace reef
