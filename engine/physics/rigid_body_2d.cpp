/*
 * Gives a rigid body one set of calls whether or not the physics world holds a Box2D body for it
 * yet. With a body, reads ask Box2D; without one they fall back on the component's own fields or
 * the object's transform. Writes are kept in those fields or the transform, and passed on when
 * there is a body to receive them.
 */
#include "engine/physics/rigid_body_2d.hpp"

#include "engine/base/dict.hpp"
#include "engine/physics/physics_text.hpp"
#include "engine/scene/scene_object.hpp"

#include <box2d/b2_body.h>

namespace reef {

char const* body_type_name(BodyType2D type)
{
    switch (type) {
    case BodyType2D::dynamic:
        return "dynamic";
    case BodyType2D::kinematic:
        return "kinematic";
    case BodyType2D::static_body:
        return "static";
    }
    // Reached only by a value outside the enumeration.
    return "?";
}

// A copy belongs to another object: the world gives it a body of its own.
RigidBody2D::RigidBody2D(RigidBody2D const& other)
    : Cloneable(other), body_type(other.body_type), gravity_scale(other.gravity_scale), m_velocity(other.velocity()),
      m_asleep(other.is_sleeping())
{
}

RigidBody2D::~RigidBody2D() = default;

glm::vec2 RigidBody2D::position() const
{
    if (m_body)
        return {m_body->GetPosition().x, m_body->GetPosition().y};
    if (!has_object())
        return {0, 0};
    glm::vec3 p = object().world_position();
    return {p.x, p.y};
}

void RigidBody2D::set_position(glm::vec2 p)
{
    if (has_object()) {
        // Physics knows no depth, so the object keeps its own: (1, 2, 5) moved to (3, 4) ends at
        // (3, 4, 5).
        glm::vec3 w = object().world_position();
        object().set_world_position({p.x, p.y, w.z});
    }
    // SetTransform replaces position and angle together, so the current angle is passed back in.
    if (m_body)
        m_body->SetTransform({p.x, p.y}, m_body->GetAngle());
}

glm::vec2 RigidBody2D::velocity() const
{
    if (m_body)
        return {m_body->GetLinearVelocity().x, m_body->GetLinearVelocity().y};
    return m_velocity;
}

void RigidBody2D::set_velocity(glm::vec2 v)
{
    // Kept even for a static body, where it is not passed to Box2D.
    m_velocity = v;
    // A static body does not move; a kinematic one keeps its velocity.
    if (m_body && body_type != BodyType2D::static_body)
        m_body->SetLinearVelocity({v.x, v.y});
}

void RigidBody2D::add_force(glm::vec2 f)
{
    if (body_type != BodyType2D::dynamic)
        return;
    // Without a body that can take the force it adds up in m_force: (1, 0) and then (0, 2) leave
    // (1, 2). Applying it directly also wakes the body.
    if (m_body && !m_sensor_carrier)
        m_body->ApplyForceToCenter({f.x, f.y}, true);
    else
        m_force += f;
}

void RigidBody2D::sleep()
{
    m_asleep = true;
    if (m_body)
        m_body->SetAwake(false);
}

void RigidBody2D::wake_up()
{
    m_asleep = false;
    if (m_body)
        m_body->SetAwake(true);
}

// Box2D may put a body to sleep or wake it by itself, so m_asleep counts only while there is no
// body.
bool RigidBody2D::is_sleeping() const { return m_body ? !m_body->IsAwake() : m_asleep; }

void RigidBody2D::describe(Dict& out) const
{
    out.set("type", body_type_name(body_type));
    out.set("position", vec_text(position()));
    out.set("velocity", vec_text(velocity()));
    out.set("gravity_scale", number_text(gravity_scale));
    out.set("sleeping", is_sleeping() ? "true" : "false");
}

} // namespace reef
