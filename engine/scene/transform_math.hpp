#pragma once
// Transform helpers beyond SceneObject's own (physics, meshes, recipes):
// world scale, the local-to-world matrix, the angle about z, turns, world
// rotation and Euler angles (degrees, x then y then z), reparenting that keeps
// the world pose. Main thread (they touch scene objects).
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace reef {

class SceneObject;

// Product of the local scales up the tree (rotation ignored, as for a lossy
// scale).
glm::vec3 world_scale(SceneObject const& o);
glm::mat4 local_to_world(SceneObject const& o);
// The rotation about z in radians that q gives the x axis seen from above.
float z_angle(glm::quat q);
void rotate_about_world_z(SceneObject& o, float radians);

void set_world_rotation(SceneObject& o, glm::quat q);
glm::vec3 euler_degrees(glm::quat q);
glm::quat from_euler_degrees(glm::vec3 degrees);
// Moves o under new_parent (null: the scene root) so that its world position,
// rotation and (as far as a lossy scale allows) scale stay as they were.
void set_parent_keep_world(SceneObject& o, SceneObject* new_parent);
// Turns o by degrees about an axis through a world point: its position
// swings round the point and its rotation turns with it.
void rotate_around(SceneObject& o, glm::vec3 point, glm::vec3 axis, float degrees);
// Turns o so that its forward (+z) points at target, up (+y) kept as near the
// world up as it can be. Nothing happens when target is o's own position.
void look_at(SceneObject& o, glm::vec3 target);

} // namespace reef
