/*
 * Adds both physics worlds to the engine's fixed-step and contacts stages, with a raycaster built
 * over the two, and takes all three off again in the reverse order of adding.
 */
#include "engine/physics/physics_systems.hpp"

#include "engine/physics/physics_types.hpp"
#include "engine/scene/engine.hpp"

namespace reef {

void PhysicsSystems::attach(Engine& engine)
{
    register_physics_component_types();
    engine.add_system(world_2d, {FrameStage::fixed_step, FrameStage::contacts});
    engine.add_system(world_3d, {FrameStage::fixed_step, FrameStage::contacts});
    engine.add_raycaster(raycaster, RaycastLayer::world);
}

void PhysicsSystems::detach(Engine& engine)
{
    engine.remove_raycaster(raycaster);
    engine.remove_system(world_3d);
    engine.remove_system(world_2d);
}

} // namespace reef
