#pragma once
// The 2D physics world, on Box2D. The host registers it for the fixed_step
// and contacts stages. Each fixed step it first brings the world up to the
// scene: it picks up colliders and bodies added, enabled or activated, drops
// those removed, disabled, deactivated or destroyed, rebuilds shapes whose
// values or scale changed, and moves every body whose transform was moved
// since the last step (so objects moved by translate collide where they are).
// Then it steps by the engine's fixed delta time and writes the pose of every
// body that moved back to its transform. In the contacts stage it calls the
// contact hooks of both objects of every touching pair (contact_pairs.hpp).
//
// A collider belongs to the body of its own object; an object with colliders
// and no RigidBody2D gets a static body. Contacts follow Box2D (a solid
// contact needs a dynamic body on one side), except that triggers report
// every overlap with every other collider, whatever bodies either carries:
// a body whose colliders are all triggers is simulated as a weightless
// sensor that keeps the velocity its type gives it.
//
// Main thread. The world keeps no reference to the engine between calls; it
// must outlive the bodies' use of it (host order: systems before engine).
#include "engine/physics/contact_pairs.hpp"
#include "engine/scene/engine_system.hpp"

#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class b2World;

namespace reef {

class SceneObject;
class Collider2D;

class PhysicsWorld2D final : public EngineSystem {
public:
    explicit PhysicsWorld2D(glm::vec2 gravity = {0, -9.81f});
    ~PhysicsWorld2D() override;
    PhysicsWorld2D(PhysicsWorld2D const&) = delete;
    PhysicsWorld2D& operator=(PhysicsWorld2D const&) = delete;

    std::string_view system_name() const override { return "physics_2d"; }
    void run_stage(Engine& engine, FrameStage stage) override;

    void set_gravity(glm::vec2 g);
    glm::vec2 gravity() const;

    // The parts of a fixed step, for callers that drive the world themselves.
    void sync(Engine& engine);
    void step(float dt);
    void deliver(Engine& engine);

    // The collider under a world point nearest the camera (smallest z, then
    // the one picked up last), with its object's z; null when none.
    SceneObject* collider_at(glm::vec2 point, float* z = nullptr) const;

    std::size_t body_count() const { return m_bodies.size(); }
    std::size_t touching_pairs() const { return m_pairs.size(); }

private:
    struct Fixture;
    struct Body;

    void rescan(Engine& engine);
    void drop_body(Body& b);
    void drop_fixture(Body& b, Fixture& f);
    void sync_body(Body& b);
    void write_back(Body& b);
    void collect_contacts();

    std::unique_ptr<b2World> m_world;
    std::vector<std::unique_ptr<Body>> m_bodies;
    std::unordered_map<SceneObject*, Body*> m_by_object;
    std::unordered_map<std::uint64_t, Fixture*> m_by_id;
    std::uint64_t m_next_id = 1;
    unsigned long long m_generation = 0;
    ContactPairs m_pairs;
    std::vector<ContactChange> m_pending;
};

} // namespace reef
