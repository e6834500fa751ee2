#include "engine/scene/transform_math.hpp"

#include "engine/scene/scene_object.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace reef {

glm::vec3 world_scale(SceneObject const& o)
{
    glm::vec3 s = o.local_scale;
    for (auto const* p = o.parent(); p; p = p->parent())
        s *= p->local_scale;
    return s;
}

glm::mat4 local_to_world(SceneObject const& o)
{
    glm::mat4 m = glm::translate(glm::mat4(1), o.local_position) * glm::mat4_cast(o.local_rotation) *
                  glm::scale(glm::mat4(1), o.local_scale);
    return o.parent() ? local_to_world(*o.parent()) * m : m;
}

float z_angle(glm::quat q)
{
    glm::vec3 const x = q * glm::vec3(1, 0, 0);
    return std::atan2(x.y, x.x);
}

void rotate_about_world_z(SceneObject& o, float radians)
{
    glm::quat const turn = glm::angleAxis(radians, glm::vec3(0, 0, 1));
    glm::quat const world = turn * o.world_rotation();
    glm::quat const parent = o.parent() ? o.parent()->world_rotation() : glm::quat(1, 0, 0, 0);
    o.local_rotation = glm::normalize(glm::inverse(parent) * world);
}

} // namespace reef
