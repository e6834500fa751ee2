// 1,000 trigger bodies moved by their transforms through one 2D world, with a
// contact hook on each: the physics part of a frame (bringing the world up to
// the transforms, one Box2D step, writing poses back, the contact changes and
// their hooks) against Box2D alone stepping the same bodies the same way
// (SetTransform for each, Step, a walk over the touching contacts), in the
// same iteration. Moving the objects is outside both timings. `ratio` is
// engine / Box2D; `limit` the goal it must stay under.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/physics/collider_2d.hpp"
#include "engine/physics/physics_world_2d.hpp"
#include "engine/physics/rigid_body_2d.hpp"
#include "engine/scene/engine.hpp"

namespace {

constexpr int body_count = 1000;
constexpr float field = 40; // square side; about 250 pairs touch at any time
constexpr float radius = 0.25f;
constexpr float dt = 0.02f;

struct Mover {
    float x, y, vx, vy;
    void advance()
    {
        x += vx * dt;
        y += vy * dt;
        // Wrap around the field.
        if (x > field / 2)
            x -= field;
        if (x < -field / 2)
            x += field;
        if (y > field / 2)
            y -= field;
        if (y < -field / 2)
            y += field;
    }
};

std::vector<Mover> movers()
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-field / 2, field / 2), vel(-3, 3);
    std::vector<Mover> out(body_count);
    for (auto& m : out)
        m = {pos(rng), pos(rng), vel(rng), vel(rng)};
    return out;
}

struct Counter : reef::Component {
    long* contacts;
    explicit Counter(long* c) : contacts(c) {}
    void on_contact(reef::ContactEvent const&) override { ++*contacts; }
};

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_PhysicsFrame1000Triggers(benchmark::State& state)
{
    using clock = std::chrono::steady_clock;
    long hooks = 0, touching = 0;

    reef::PhysicsWorld2D world({0, 0});
    reef::Engine engine;
    std::vector<Mover> ours = movers();
    std::vector<reef::SceneObject*> objects;
    for (auto const& m : ours) {
        auto& o = engine.create_object("Body");
        o.local_position = {m.x, m.y, 0};
        o.add_component<reef::CircleCollider2D>().radius = radius;
        o.get_component<reef::CircleCollider2D>()->is_trigger = true;
        o.add_component<reef::RigidBody2D>().body_type = reef::BodyType2D::kinematic;
        o.add_component<Counter>(&hooks);
        objects.push_back(&o);
    }
    engine.run_frames(1, 0); // starts the components

    b2World direct({0, 0});
    std::vector<Mover> theirs = movers();
    std::vector<b2Body*> bodies;
    for (auto const& m : theirs) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position = {m.x, m.y};
        def.gravityScale = 0;
        b2Body* b = direct.CreateBody(&def);
        b2CircleShape shape;
        shape.m_radius = radius;
        b2FixtureDef fd;
        fd.shape = &shape;
        fd.isSensor = true;
        fd.density = 1;
        b->CreateFixture(&fd);
        bodies.push_back(b);
    }

    double engine_total = 0, box2d_total = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < ours.size(); ++i) {
            ours[i].advance();
            objects[i]->local_position = {ours[i].x, ours[i].y, 0};
            theirs[i].advance();
        }
        auto t0 = clock::now();
        world.sync(engine);
        world.step(dt);
        world.deliver(engine);
        double const e = seconds_since(t0);

        t0 = clock::now();
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            bodies[i]->SetTransform({theirs[i].x, theirs[i].y}, 0);
            bodies[i]->SetAwake(true);
        }
        direct.Step(dt, 8, 3);
        for (b2Contact* c = direct.GetContactList(); c; c = c->GetNext())
            touching += c->IsTouching() ? 1 : 0;
        double const d = seconds_since(t0);
        benchmark::DoNotOptimize(touching);

        engine_total += e;
        box2d_total += d;
        state.SetIterationTime(e);
    }
    state.counters["box2d_us"] = box2d_total / static_cast<double>(state.iterations()) * 1e6;
    state.counters["ratio"] = engine_total / box2d_total;
    state.counters["limit"] = 2.0;
    state.counters["hooks/step"] = static_cast<double>(hooks) / static_cast<double>(state.iterations());
    state.counters["touching/step"] = static_cast<double>(touching) / static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK(BM_PhysicsFrame1000Triggers)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK_MAIN();
