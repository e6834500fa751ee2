#pragma once
// 3D contacts between the 3D colliders of the scene, for the collision and
// trigger hooks. There are no 3D bodies: each fixed step takes every active,
// enabled 3D collider where its transform puts it (boxes as oriented boxes,
// spheres scaled by the largest axis) and tests every pair for overlap, so
// the cost grows with the square of their number — meant for the handful a
// scene of snippets holds. A pair with a trigger is a trigger contact, else a
// collision. The host registers it for fixed_step and contacts. Main thread.
#include "engine/physics/contact_pairs.hpp"
#include "engine/scene/engine_system.hpp"

#include <glm/vec2.hpp>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace reef {

class Collider3D;
class SceneObject;

class PhysicsWorld3D final : public EngineSystem {
public:
    std::string_view system_name() const override { return "physics_3d"; }
    void run_stage(Engine& engine, FrameStage stage) override;

    void step(Engine& engine);
    void deliver(Engine& engine);

    // The collider hit first by a ray along +z through the world point (x, y)
    // — the view of the orthographic main camera — and the z where it enters.
    SceneObject* collider_at(Engine const& engine, glm::vec2 point, float* z = nullptr) const;

private:
    struct Entry {
        std::uint64_t id;
        Collider3D* collider;
        WeakRef<Collider3D> ref;
    };
    void rescan(Engine& engine);

    std::vector<Entry> m_entries; // tree order
    std::unordered_map<Collider3D*, std::uint64_t> m_ids;
    std::uint64_t m_next_id = 1;
    unsigned long long m_generation = 0;
    ContactPairs m_pairs;
    std::vector<ContactChange> m_pending;
};

} // namespace reef
