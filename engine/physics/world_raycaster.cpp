/*
 * Turns a screen point into a world point through the main camera, asks both physics worlds what
 * lies there and returns the nearer object, or null without a camera or a hit.
 */
#include "engine/physics/world_raycaster.hpp"

#include "engine/physics/physics_world_2d.hpp"
#include "engine/physics/physics_world_3d.hpp"
#include "engine/scene/camera.hpp"

namespace reef {

SceneObject* WorldRaycaster::raycast(Engine const& engine, glm::vec2 screen) const
{
    Camera const* camera = main_camera(engine);
    if (!camera)
        return nullptr;
    glm::vec3 const p = camera->screen_to_world(screen);
    float z2 = 0, z3 = 0;
    SceneObject* hit_2d = m_2d ? m_2d->collider_at({p.x, p.y}, &z2) : nullptr;
    SceneObject* hit_3d = m_3d ? m_3d->collider_at(engine, {p.x, p.y}, &z3) : nullptr;
    // The smaller z is nearer, and at equal depth the 2D collider wins.
    if (hit_2d && hit_3d)
        return z3 < z2 ? hit_3d : hit_2d;
    return hit_2d ? hit_2d : hit_3d;
}

} // namespace reef
