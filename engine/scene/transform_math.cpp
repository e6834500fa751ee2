/*
 * Computes world-space scale, matrices and turns for scene objects and writes the results back as
 * local values. Most writers work out a world rotation first and hand it to set_world_rotation,
 * which takes the parent's share out again. Reparenting and orbiting combine that with the
 * object's own world position calls.
 */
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
    // Read from the right: a point is scaled, then rotated, then moved, and the parents' matrices
    // follow on the left. Another order would let the scale stretch the translation.
    glm::mat4 m = glm::translate(glm::mat4(1), o.local_position) * glm::mat4_cast(o.local_rotation) *
                  glm::scale(glm::mat4(1), o.local_scale);
    return o.parent() ? local_to_world(*o.parent()) * m : m;
}

float z_angle(glm::quat q)
{
    // Only where the x axis lands counts, so tilt about other axes is flattened into the xy plane.
    // The result lies between -pi and pi.
    glm::vec3 const x = q * glm::vec3(1, 0, 0);
    return std::atan2(x.y, x.x);
}

void rotate_about_world_z(SceneObject& o, float radians)
{
    glm::quat const turn = glm::angleAxis(radians, glm::vec3(0, 0, 1));
    // The turn stands on the left so that it acts about the world's z, not the object's own.
    glm::quat const world = turn * o.world_rotation();
    glm::quat const parent = o.parent() ? o.parent()->world_rotation() : glm::quat(1, 0, 0, 0);
    o.local_rotation = glm::normalize(glm::inverse(parent) * world);
}

void set_world_rotation(SceneObject& o, glm::quat q)
{
    glm::quat const parent = o.parent() ? o.parent()->world_rotation() : glm::quat(1, 0, 0, 0);
    // World rotation is parent times local, so the parent's inverse on the left leaves the local
    // part. Normalizing keeps rounding errors from building up over repeated turns.
    o.local_rotation = glm::normalize(glm::inverse(parent) * q);
}

glm::vec3 euler_degrees(glm::quat q) { return glm::degrees(glm::eulerAngles(q)); }

glm::quat from_euler_degrees(glm::vec3 degrees) { return glm::quat(glm::radians(degrees)); }

void set_parent_keep_world(SceneObject& o, SceneObject* new_parent)
{
    // The world pose has to be read before set_parent, which keeps local values and so moves the
    // object in the world.
    glm::vec3 const position = o.world_position();
    glm::quat const rotation = o.world_rotation();
    glm::vec3 const scale = world_scale(o);
    o.set_parent(new_parent);
    if (o.parent() != new_parent)
        return; // refused (a cycle), already logged
    glm::vec3 parent_scale{1, 1, 1};
    if (new_parent)
        parent_scale = world_scale(*new_parent);
    o.set_world_position(position);
    set_world_rotation(o, rotation);
    // Divides per axis: world scale 4 under a parent of scale 2 becomes local 2. An axis where the
    // parent's scale is 0 can't be divided and takes the world value as it is.
    for (int i = 0; i < 3; ++i)
        o.local_scale[i] = parent_scale[i] != 0 ? scale[i] / parent_scale[i] : scale[i];
}

void rotate_around(SceneObject& o, glm::vec3 point, glm::vec3 axis, float degrees)
{
    // A zero axis has no direction, and normalizing it would put NaN into the pose.
    if (glm::length(axis) == 0)
        return;
    glm::quat const turn = glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
    o.set_world_position(point + turn * (o.world_position() - point));
    set_world_rotation(o, turn * o.world_rotation());
}

void look_at(SceneObject& o, glm::vec3 target)
{
    glm::vec3 const d = target - o.world_position();
    if (glm::length(d) == 0)
        return;
    glm::vec3 const forward = glm::normalize(d);
    // Straight up or down: any up will do but the world's.
    glm::vec3 const up = std::abs(forward.y) > 0.9999f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    // The left-handed variant maps +z onto forward; the right-handed one would aim -z at the
    // target.
    set_world_rotation(o, glm::quatLookAtLH(forward, up));
}

} // namespace reef
