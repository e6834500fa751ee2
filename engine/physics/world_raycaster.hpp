#pragma once
// The pointer's way onto 2D and 3D colliders: a raycaster for the world
// layer, below the UI. It converts the screen point with the main camera and
// returns the object of the nearest collider under it (2D colliders at their
// object's z, 3D ones where the ray along +z enters them); the engine then
// sends enter / exit / down / up / drag to that object's components. The host
// registers it with Engine::add_raycaster(…, RaycastLayer::world) and keeps
// the worlds alive as long as it. Main thread.
#include "engine/scene/raycaster.hpp"

namespace reef {

class PhysicsWorld2D;
class PhysicsWorld3D;

class WorldRaycaster final : public Raycaster {
public:
    // Either world may be null.
    WorldRaycaster(PhysicsWorld2D const* world_2d, PhysicsWorld3D const* world_3d) : m_2d(world_2d), m_3d(world_3d) {}
    std::string_view raycaster_name() const override { return "world"; }
    SceneObject* raycast(Engine const& engine, glm::vec2 screen) const override;

private:
    PhysicsWorld2D const* m_2d;
    PhysicsWorld3D const* m_3d;
};

} // namespace reef
