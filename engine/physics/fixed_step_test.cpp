#include "engine/physics/physics_test_support.hpp"

using namespace reef;
using namespace reef::test;

namespace {

struct StepCounter : Component {
    int steps = 0;
    void on_fixed_step() override { ++steps; }
};

// Notes, each time it resumes after a fixed step, how many contact hooks had
// run by then.
Routine after_fixed_steps(Log const& log, std::vector<std::size_t>& seen)
{
    for (int i = 0; i < 3; ++i) {
        co_await next_fixed_step();
        seen.push_back(log.size());
    }
}

} // namespace

TEST_F(PhysicsTest, FrameHoldsAsManyFixedStepsAsItsTimeCappedByTheLimit)
{
    EXPECT_DOUBLE_EQ(engine.time().fixed_delta_time, 0.02);
    auto& o = engine.create_object("Glider");
    auto& counter = o.add_component<StepCounter>();
    o.add_component<BoxCollider2D>();
    auto& rb = o.add_component<RigidBody2D>();
    rb.body_type = BodyType2D::kinematic;
    rb.set_velocity({1, 0});
    engine.step_frame(0); // start: the first frame holds no fixed step
    counter.steps = 0;

    engine.step_frame(0.1);
    EXPECT_EQ(counter.steps, 5);
    EXPECT_NEAR(o.world_position().x, 0.1, 1e-5); // the world stepped with them

    engine.set_max_fixed_steps(3);
    engine.step_frame(0.1);
    EXPECT_EQ(counter.steps, 8);
    EXPECT_NEAR(o.world_position().x, 0.16, 1e-5);
    // The dropped time is not made up later.
    engine.step_frame(0.02);
    EXPECT_EQ(counter.steps, 9);
}

TEST_F(PhysicsTest, RoutineWaitingForTheFixedStepResumesAfterItsContacts)
{
    auto& a = engine.create_object("A");
    a.add_component<CircleCollider2D>().is_trigger = true;
    record(a);
    auto& b = engine.create_object("B");
    b.add_component<CircleCollider2D>().is_trigger = true;
    std::vector<std::size_t> seen;
    auto& r = record(b);
    r.start_routine(after_fixed_steps(log, seen));
    engine.step_frame(0.04); // two fixed steps: begin, then stay
    EXPECT_EQ(seen, (std::vector<std::size_t>{2, 4}));
    engine.step_frame(0.01); // none
    EXPECT_EQ(seen.size(), 2u);
    engine.step_frame(0.01);
    EXPECT_EQ(seen, (std::vector<std::size_t>{2, 4, 6}));
}
