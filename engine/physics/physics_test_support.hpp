#pragma once
// Shared by the physics tests: an engine with the physics attached and a
// component that writes every contact hook into one log.
#include "engine/physics/collider_2d.hpp"
#include "engine/physics/physics_systems.hpp"
#include "engine/physics/rigid_body_2d.hpp"
#include "engine/scene/engine.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace reef::test {

using Log = std::vector<std::string>;

// "A:begin:B" for a hook on A about B; the kind goes into kinds.
struct ContactRecorder : Component {
    Log* log = nullptr;
    std::vector<ContactKind>* kinds = nullptr;
    std::function<void(ContactEvent const&)> then;
    void on_contact(ContactEvent const& e) override
    {
        log->push_back(object().name() + ":" + contact_phase_name(e.phase) + ":" + e.other->name());
        if (kinds)
            kinds->push_back(e.kind);
        if (then)
            then(e);
    }
};

class PhysicsTest : public ::testing::Test {
protected:
    PhysicsSystems physics; // outlives the engine
    Engine engine;
    Log log;
    std::vector<ContactKind> kinds;

    void SetUp() override { physics.attach(engine); }

    ContactRecorder& record(SceneObject& o)
    {
        auto& r = o.add_component<ContactRecorder>();
        r.log = &log;
        r.kinds = &kinds;
        return r;
    }
    // One fixed step per frame.
    void frames(int n = 1) { engine.run_frames(n, engine.time().fixed_delta_time); }
    Log take()
    {
        Log out;
        out.swap(log);
        kinds.clear();
        return out;
    }
};

} // namespace reef::test
