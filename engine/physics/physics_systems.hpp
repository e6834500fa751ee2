#pragma once
// The physics of a host in one piece: the 2D world, the 3D contacts and the
// world-layer raycaster over both. attach() registers them with the engine
// (fixed_step and contacts stages, the world raycast layer) and the physics
// component types for data. Declare it before the Engine so it outlives it.
// Main thread.
#include "engine/physics/physics_world_2d.hpp"
#include "engine/physics/physics_world_3d.hpp"
#include "engine/physics/world_raycaster.hpp"

namespace reef {

class Engine;

struct PhysicsSystems {
    PhysicsWorld2D world_2d;
    PhysicsWorld3D world_3d;
    WorldRaycaster raycaster{&world_2d, &world_3d};

    void attach(Engine& engine);
    void detach(Engine& engine);
};

} // namespace reef
