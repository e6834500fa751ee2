/*
 * Runs small scenes through the engine and checks what the 2D physics does to transforms,
 * velocities and contact hooks. A test builds its objects, runs frames of one fixed step each,
 * then compares the shared log with the expected "A:begin:B" lines. Calling take() empties the log
 * and the kinds, so a later check sees only what happened since. Expected lines come in a fixed
 * order because colliders are numbered as the world first sees them, which here follows the order
 * of creation. Positions are chosen so that shapes clearly overlap or clearly stay apart.
 */
#include "engine/physics/physics_test_support.hpp"

#include "engine/scene/object_template.hpp"
#include "engine/scene/transform_math.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

#include <optional>

using namespace reef;
using namespace reef::test;

namespace {

struct Side {
    std::optional<BodyType2D> body; // none: a collider without a body
    bool trigger;
};

// One row of the table below: the two sides that meet, and the kind that both of their hooks must
// report.
struct PairCase {
    char const* name;
    Side a, b;
    ContactKind kind;
};

// Adds a builder for recorded objects to the engine, physics and log of PhysicsTest.
class Triggers : public PhysicsTest {
protected:
    // Both shapes keep their default size and so reach 0.5 from the centre along x, whichever is
    // chosen. The order of the calls matters to the tests, as it decides who is named first in a
    // pair.
    SceneObject& make(std::string name, float x, Side side, bool circle = false)
    {
        auto& o = engine.create_object(std::move(name));
        o.local_position = {x, 0, 0};
        Collider2D* c;
        if (circle)
            c = &o.add_component<CircleCollider2D>();
        else
            c = &o.add_component<BoxCollider2D>();
        c->is_trigger = side.trigger;
        if (side.body) {
            auto& rb = o.add_component<RigidBody2D>();
            rb.body_type = *side.body;
            // Without gravity a dynamic body stays where its transform puts it, so only the test
            // moves it.
            rb.gravity_scale = 0;
        }
        record(o);
        return o;
    }
};

} // namespace

// Objects moved by their transform, whatever bodies they carry, report one
// begin each on meeting, stays while they overlap, one end each on parting.
TEST_F(Triggers, MovedByTransformIntoEachOtherAndApart)
{
    PairCase const cases[] = {
        {"two colliders without bodies", {{}, true}, {{}, true}, ContactKind::trigger_2d},
        {"two kinematic triggers",
         {BodyType2D::kinematic, true},
         {BodyType2D::kinematic, true},
         ContactKind::trigger_2d},
        {"kinematic trigger and a solid collider", {BodyType2D::kinematic, true}, {{}, false}, ContactKind::trigger_2d},
        {"dynamic trigger and a static trigger",
         {BodyType2D::dynamic, true},
         {BodyType2D::static_body, true},
         ContactKind::trigger_2d},
    };
    // All rows share one engine and one world; each pair is destroyed at the end of its turn so
    // that the next starts with none of the old colliders about.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto& a = make("A", -3, c.a);
        auto& b = make("B", 3, c.b, true);
        frames();
        EXPECT_TRUE(log.empty());
        // A now spans 2 to 3 and the circle B spans 2.5 to 3.5, an overlap of 0.5.
        a.local_position.x = 2.5f;
        frames();
        EXPECT_EQ(take(), (Log{"A:begin:B", "B:begin:A"}));
        frames();
        EXPECT_EQ(log, (Log{"A:stay:B", "B:stay:A"}));
        // Has to come before the next take(), which clears the kinds too. Two entries, since the
        // two stay hooks are the only calls since the last one.
        EXPECT_EQ(kinds, (std::vector<ContactKind>{c.kind, c.kind}));
        take();
        a.local_position.x = -3;
        frames();
        EXPECT_EQ(take(), (Log{"A:end:B", "B:end:A"}));
        frames(3);
        EXPECT_TRUE(log.empty());
        // Where the transform put it: nothing pushed or pulled it.
        EXPECT_FLOAT_EQ(a.world_position().x, -3);
        EXPECT_FLOAT_EQ(b.world_position().x, 3);
        engine.destroy(a);
        engine.destroy(b);
        // The world notices destroyed objects when it next syncs, so one more step is needed
        // before the bodies are gone.
        frames();
    }
    EXPECT_EQ(physics.world_2d.body_count(), 0u);
}

// All three pairs begin in the same step, so their changes are already queued when A's first hook
// destroys B. B's own hook and the pair (B, C) must then be skipped, while (A, C) is still
// delivered.
TEST_F(Triggers, HookDestroyingTheOtherObjectLeavesNoStaleCall)
{
    auto& a = make("A", 0, {{}, true});
    auto& b = make("B", 0.5f, {{}, true});
    auto& c = make("C", 0.25f, {{}, true});
    a.get_component<ContactRecorder>()->then = [&](ContactEvent const& e) {
        if (e.phase == ContactPhase::begin && e.other == &b)
            engine.destroy(b);
    };
    frames();
    // Pairs in the order the colliders were made: (A, B), (A, C), (B, C).
    EXPECT_EQ(take(), (Log{"A:begin:B", "A:begin:C", "C:begin:A"}));
    frames(3);
    // No end is reported for the pairs with B: they were forgotten along with its collider.
    EXPECT_EQ(take(), (Log{"A:stay:C", "C:stay:A", "A:stay:C", "C:stay:A", "A:stay:C", "C:stay:A"}));
    (void)c;
}

// A hook that destroys the object it runs on stops the change halfway, so B never hears of the
// contact.
TEST_F(Triggers, HookDestroyingItsOwnObjectEndsTheDelivery)
{
    auto& a = make("A", 0, {{}, true});
    make("B", 0.5f, {BodyType2D::kinematic, true});
    a.get_component<ContactRecorder>()->then = [&](ContactEvent const&) { engine.destroy(a); };
    frames();
    EXPECT_EQ(take(), (Log{"A:begin:B"}));
    frames(3);
    EXPECT_TRUE(log.empty());
    // The body left over is B's.
    EXPECT_EQ(physics.world_2d.body_count(), 1u);
}

TEST_F(Triggers, DisabledOrInactiveColliderReportsNothing)
{
    auto& a = make("A", -3, {{}, true});
    auto& b = make("B", 0, {{}, true});
    b.get_component<BoxCollider2D>()->set_enabled(false);
    frames();
    // A now lies exactly on B, so only the disabled collider keeps the log empty.
    a.local_position.x = 0;
    frames(2);
    EXPECT_TRUE(log.empty());

    b.get_component<BoxCollider2D>()->set_enabled(true);
    frames();
    EXPECT_EQ(take(), (Log{"A:begin:B", "B:begin:A"}));

    // Leaving while touching drops the pair without a call; back, it begins anew.
    b.set_active(false);
    // An inactive object loses its body at the next sync, and its pairs are dropped with it. That
    // is why A gets no end here and the return counts as a new begin.
    frames(2);
    EXPECT_TRUE(log.empty());
    b.set_active(true);
    frames();
    EXPECT_EQ(take(), (Log{"A:begin:B", "B:begin:A"}));
}

TEST_F(Triggers, ShapeFollowsSizeOffsetAndScale)
{
    auto& a = make("A", 0, {{}, true});
    auto& b = make("B", 2, {{}, true});
    frames();
    EXPECT_TRUE(log.empty());
    a.local_scale = {3, 1, 1}; // 1.5 to each side: reaches x = 1.5, B starts at 1.5
    // Moves B's left edge from 1.5 to 1.4, so the two overlap by 0.1 and do not merely share an
    // edge.
    b.get_component<BoxCollider2D>()->offset = {-0.1f, 0};
    frames();
    EXPECT_EQ(take(), (Log{"A:begin:B", "B:begin:A"}));
    b.get_component<BoxCollider2D>()->size = {0.2f, 0.2f}; // now from 1.8 to 2.0
    frames();
    EXPECT_EQ(take(), (Log{"A:end:B", "B:end:A"}));
}

TEST_F(PhysicsTest, BodiesMoveByTypeGravityVelocityAndForce)
{
    // The bodies stand at x = 0, 10, 20 and 30 in the order they are made, which is why the
    // gliding one is expected at 30 + 2 × 1 s = 32.
    float x = 0;
    auto body = [&](char const* name, BodyType2D type, float gravity_scale) -> RigidBody2D& {
        auto& o = engine.create_object(name);
        // The z of 1 is there to show that a step writes x and y and leaves z as it was.
        o.local_position = {x, 10, 1};
        x += 10; // apart, so they do not collide
        o.add_component<CircleCollider2D>();
        auto& rb = o.add_component<RigidBody2D>();
        rb.body_type = type;
        rb.gravity_scale = gravity_scale;
        return rb;
    };
    auto& falling = body("falling", BodyType2D::dynamic, 1);
    auto& floating = body("floating", BodyType2D::dynamic, 0);
    auto& fixed = body("fixed", BodyType2D::static_body, 1);
    auto& gliding = body("gliding", BodyType2D::kinematic, 1);
    gliding.set_velocity({2, 0}); // before the world has the body
    frames(50);                   // one second
    // The tolerance covers stepwise integration. Box2D adds gravity to the velocity before moving,
    // so 50 steps of 0.02 s fall 9.81 × 0.0004 × 1275 = 5.003, not the exact 4.905; the difference
    // of about 0.1 fits within 0.15.
    EXPECT_NEAR(falling.object().world_position().y, 10 - 9.81 / 2, 0.15);
    EXPECT_NEAR(falling.velocity().y, -9.81, 0.01);
    EXPECT_FLOAT_EQ(falling.object().world_position().z, 1);
    EXPECT_FLOAT_EQ(floating.object().world_position().y, 10);
    EXPECT_FLOAT_EQ(fixed.object().world_position().y, 10);
    EXPECT_NEAR(gliding.object().world_position().x, 32, 1e-4);
    EXPECT_FLOAT_EQ(gliding.object().world_position().y, 10);

    // A circle of radius 0.5 and density 1 weighs pi/4: one step of force F
    // gives F/(pi/4) × dt.
    floating.add_force({0.785398163f, 0});
    frames();
    EXPECT_NEAR(floating.velocity().x, 0.02, 1e-4);
    frames();
    EXPECT_NEAR(floating.velocity().x, 0.02, 1e-4); // the force was for one step

    falling.set_velocity({0, 0});
    falling.sleep();
    EXPECT_TRUE(falling.is_sleeping());
    float const y = falling.object().world_position().y;
    frames(10);
    EXPECT_FLOAT_EQ(falling.object().world_position().y, y);
    falling.wake_up();
    frames(10);
    // Ten steps from rest fall about 9.81 × 0.0004 × 55 = 0.22, well past the 0.05 asked for.
    EXPECT_LT(falling.object().world_position().y, y - 0.05);

    falling.set_position({4, 4});
    // Read with no frame in between: a set position shows at once, in the body and in the
    // transform.
    EXPECT_EQ(falling.position(), glm::vec2(4, 4));
    EXPECT_FLOAT_EQ(falling.object().world_position().x, 4);
}

// The ground has no RigidBody2D, so it is static. The box must settle on it with a single begin
// and no end, which would fail if the resting contact flickered.
TEST_F(PhysicsTest, DynamicBoxLandsOnTheGroundWithOneCollisionBegin)
{
    auto& ground = engine.create_object("Ground");
    ground.add_component<BoxCollider2D>().size = {20, 1};
    record(ground);
    auto& box = engine.create_object("Box");
    box.local_position = {0, 3, 0};
    box.add_component<BoxCollider2D>();
    box.add_component<RigidBody2D>();
    record(box);
    // Landing on an edge, this one tips over: the turn reaches its transform.
    auto& tilted = engine.create_object("Tilted");
    tilted.local_position = {5, 3, 0};
    tilted.local_rotation = glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 0, 1));
    tilted.add_component<BoxCollider2D>();
    tilted.add_component<RigidBody2D>();
    frames(150);
    EXPECT_NEAR(box.world_position().y, 1.0, 0.02); // resting on the ground's top at 0.5
    EXPECT_NEAR(tilted.world_position().y, 1.0, 0.02);
    float const turned = glm::degrees(z_angle(tilted.world_rotation()));
    // Which side it lands on does not matter: the remainder is the distance to the nearest
    // multiple of 90, so a turn of 89.8 gives -0.2 and passes.
    EXPECT_NEAR(std::remainder(turned, 90.0f), 0, 0.5) << turned;
    // The ground's recorder also logs its contacts with the tilted box. Those lines go first, so
    // that the indices below speak of the upright box alone.
    std::erase_if(log, [](std::string const& l) { return l.find("Tilted") != std::string::npos; });
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "Ground:begin:Box");
    EXPECT_EQ(log[1], "Box:begin:Ground");
    EXPECT_EQ(std::count(log.begin(), log.end(), "Box:begin:Ground"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Box:end:Ground"), 0);
    EXPECT_TRUE(std::all_of(kinds.begin(), kinds.end(), [](ContactKind k) { return k == ContactKind::collision_2d; }));
}

// Follows a missile from its JSON description through instantiation, flight and hit, then checks
// that bad data is refused with an error naming the type and the field.
TEST_F(PhysicsTest, TemplatesFromDataCarryCollidersAndBodies)
{
    nlohmann::json data = {{"name", "Missile"},
                           {"tag", "Missile"},
                           {"components",
                            {{{"type", "BoxCollider2D"}, {"size", {0.2, 0.5}}, {"is_trigger", true}},
                             {{"type", "RigidBody2D"}, {"body_type", "kinematic"}, {"velocity", {0, 5}}}}}};
    std::string error;
    auto missile = ObjectTemplate::from_json(engine, data, error);
    ASSERT_TRUE(missile) << error;
    auto& enemy = engine.create_object("Enemy");
    enemy.set_tag("Enemy");
    enemy.local_position = {0, 2, 0};
    enemy.add_component<CircleCollider2D>().is_trigger = true;

    std::vector<std::string> hits;
    auto& m = missile->instantiate();
    // The clone writes to a log of its own and leaves kinds null, which the recorder allows.
    m.add_component<ContactRecorder>().log = &hits;
    m.get_component<ContactRecorder>()->then = [&](ContactEvent const& e) {
        if (e.phase == ContactPhase::begin && e.other->tag() == "Enemy")
            engine.destroy(m);
    };
    // Half the missile's height is 0.25 and the enemy's lower edge is at 1.5, so they meet with
    // the missile's centre near 1.25, about halfway. The remaining frames would log stays if the
    // missile had not destroyed itself.
    frames(25); // 0.5 s at 5 units/s: from 0 to 2.5
    EXPECT_EQ(hits, (Log{"Missile(Clone):begin:Enemy"}));
    // The one body is the enemy's; the missile's went with its object.
    EXPECT_EQ(physics.world_2d.body_count(), 1u); // the template holds none

    error.clear();
    // Index 1 is the RigidBody2D entry; the collider before it stays valid, so the error can only
    // come from here.
    data["components"][1]["body_type"] = "floating";
    EXPECT_FALSE(ObjectTemplate::from_json(engine, data, error));
    EXPECT_NE(error.find("RigidBody2D.body_type"), std::string::npos) << error;
    error.clear();
    data["components"][1] = {{"type", "CircleCollider2D"}, {"radius", "big"}};
    EXPECT_FALSE(ObjectTemplate::from_json(engine, data, error));
    EXPECT_NE(error.find("CircleCollider2D.radius"), std::string::npos) << error;
}

namespace {

// Turns each observed change into one line of kind, phase and the paths of both objects.
struct ContactObserver : EngineObserver {
    std::vector<std::string> lines;
    void on_contact(ContactKind kind, ContactPhase phase, SceneObject const& a, SceneObject const& b) override
    {
        lines.push_back(std::string(contact_kind_name(kind)) + " " + contact_phase_name(phase) + " " + a.path() + " " +
                        b.path());
    }
};

} // namespace

TEST_F(Triggers, ObserverSeesBeginAndEndWithBothPaths)
{
    ContactObserver seen;
    engine.set_observer(&seen);
    auto& parent = engine.create_object("Field");
    auto& a = make("A", -3, {{}, true});
    a.set_parent(&parent);
    make("B", 0, {{}, true});
    a.local_position.x = 0;
    // Three touching steps make one begin and two stays, and the observer is told of the begin
    // alone.
    frames(3);
    a.local_position.x = -3;
    frames();
    // The observer is a local that dies before the engine does, so it must be taken off first.
    engine.set_observer(nullptr);
    EXPECT_EQ(seen.lines, (std::vector<std::string>{"trigger_2d begin Field/A B", "trigger_2d end Field/A B"}));
}

// A shoal: colliders of one group overlap without contacts, and each still
// meets a collider outside the group; changing the group takes effect.
TEST_F(Triggers, CollidersOfOneGroupDoNotTouchEachOther)
{
    auto& a = make("A", 0, {{}, true});
    auto& b = make("B", 0.5f, {{}, true});
    a.get_component<BoxCollider2D>()->contact_group = 3;
    b.get_component<BoxCollider2D>()->contact_group = 3;
    frames();
    EXPECT_TRUE(log.empty());
    make("C", 0.25f, {{}, true});
    frames();
    // C is in no group and so meets both. The pair (A, B) stays silent although the two overlap by
    // half.
    EXPECT_EQ(take(), (Log{"A:begin:C", "C:begin:A", "B:begin:C", "C:begin:B"}));
    b.get_component<BoxCollider2D>()->contact_group = 0;
    frames();
    auto const after = take();
    // This frame also logs calls about C, so the test looks for the new pair instead of comparing
    // the whole log.
    EXPECT_NE(std::find(after.begin(), after.end(), "A:begin:B"), after.end());
}
