#pragma once
// Transform helpers beyond SceneObject's own (physics, meshes): world scale,
// the local-to-world matrix, the angle about z, a turn about world z.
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

} // namespace reef
