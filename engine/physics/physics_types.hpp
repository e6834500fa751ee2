#pragma once
// Registers the physics component types for objects described as data
// (component_types.hpp): BoxCollider2D, CircleCollider2D, RigidBody2D,
// BoxCollider, SphereCollider. Call once at start-up, main thread.
//   {"type": "BoxCollider2D", "offset": [x, y], "size": [w, h], "is_trigger": true, "enabled": true}
//   {"type": "CircleCollider2D", "offset": [x, y], "radius": r, "is_trigger": false}
//   {"type": "RigidBody2D", "body_type": "dynamic" | "kinematic" | "static",
//    "gravity_scale": 1, "velocity": [x, y]}
//   {"type": "BoxCollider", "center": [x, y, z], "size": [w, h, d], "is_trigger": false, "enabled": true}
//   {"type": "SphereCollider", "center": [x, y, z], "radius": r, "is_trigger": false}
namespace reef {

void register_physics_component_types();

} // namespace reef
