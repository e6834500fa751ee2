/*
 * Runs the 3D contact code through a real engine, frame by frame, and checks the hooks it fires
 * and the colliders its queries find. Objects built by make() carry a collider and a recorder;
 * frames() steps the engine, the recorders append to the fixture's shared log, and take() returns
 * that log and empties it. A test therefore calls take() between steps whose events it wants to
 * tell apart.
 */
#include "engine/physics/collider_3d.hpp"
#include "engine/physics/physics_test_support.hpp"

#include <glm/gtc/quaternion.hpp>

using namespace reef;
using namespace reef::test;

namespace {

class Contacts3D : public PhysicsTest {
protected:
    template <class C> C& make(std::string name, glm::vec3 at)
    {
        auto& o = engine.create_object(std::move(name));
        o.local_position = at;
        auto& c = o.add_component<C>();
        record(o);
        return c;
    }
};

glm::quat turn_z(float degrees) { return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 0, 1)); }

} // namespace

TEST_F(Contacts3D, SpheresMovedByTransformBeginStayAndEnd)
{
    auto& a = make<SphereCollider>("A", {-3, 0, 0});
    make<SphereCollider>("B", {0, 0, 0});
    frames();
    EXPECT_TRUE(log.empty());
    // At 0.9 apart the spheres touch: the first frame logs the begin pair, the second the stay
    // pair.
    a.object().local_position.x = -0.9f;
    frames(2);
    EXPECT_EQ(take(), (Log{"A:begin:B", "B:begin:A", "A:stay:B", "B:stay:A"}));
    a.is_trigger = true; // another kind of contact
    frames();
    EXPECT_EQ(log, (Log{"A:end:B", "B:end:A", "A:begin:B", "B:begin:A"}));
    EXPECT_EQ(kinds, (std::vector<ContactKind>{ContactKind::collision_3d, ContactKind::collision_3d,
                                               ContactKind::trigger_3d, ContactKind::trigger_3d}));
    take();
    // Losing a contact by disabling the collider is expected to log no end, and moving A away
    // before the next frame keeps a new begin from appearing.
    a.set_enabled(false);
    frames();
    a.set_enabled(true);
    a.object().local_position.x = -3;
    frames();
    EXPECT_TRUE(log.empty());
}

// Where an overlap test by bounding boxes would be wrong.
TEST_F(Contacts3D, OrientedBoxesAndSpheresTouchOnlyWhereTheyOverlap)
{
    struct Case {
        char const* name;
        bool a_sphere;
        glm::vec3 a_at;
        float a_turn;
        glm::vec3 b_at;
        float b_turn;
        bool touch;
    };
    // Taking boxes of side 1, a corner lies at (0.5, 0.5): a sphere of radius 0.3 at (0.75, 0.75)
    // is 0.354 away and misses, at (0.7, 0.7) it is 0.283 away and touches. Boxes turned by 45 at
    // (0.9, 0.9) are 1.27 apart along a face normal, more than the 1 at which they would meet.
    Case const cases[] = {
        {"turned boxes apart along their diagonal", false, {0, 0, 0}, 45, {0.9f, 0.9f, 0}, 45, false},
        {"turned boxes nearer", false, {0, 0, 0}, 45, {0.6f, 0.6f, 0}, 45, true},
        {"sphere off a box corner", true, {0.75f, 0.75f, 0}, 0, {0, 0, 0}, 0, false},
        {"sphere on a box corner", true, {0.7f, 0.7f, 0}, 0, {0, 0, 0}, 0, true},
        {"sphere beside a turned box's edge", true, {0.6f, 0.6f, 0}, 0, {0, 0, 0}, 45, false},
        {"sphere on a turned box's edge", true, {0.5f, 0.5f, 0}, 0, {0, 0, 0}, 45, true},
        {"sphere before a turned box's corner", true, {1.05f, 0, 0}, 0, {0, 0, 0}, 45, false},
        {"sphere on a turned box's corner", true, {0.85f, 0, 0}, 0, {0, 0, 0}, 45, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Collider3D* a;
        if (c.a_sphere) {
            auto& s = make<SphereCollider>("A", c.a_at);
            s.radius = 0.3f;
            a = &s;
        } else {
            a = &make<BoxCollider>("A", c.a_at);
        }
        a->object().local_rotation = turn_z(c.a_turn);
        auto& b = make<BoxCollider>("B", c.b_at);
        b.object().local_rotation = turn_z(c.b_turn);
        frames();
        EXPECT_EQ(take().size(), c.touch ? 2u : 0u);
        engine.destroy(a->object());
        engine.destroy(b.object());
        // Anything logged while the pair goes away would be counted in the next case, so this
        // frame must log nothing.
        frames();
    }
}

TEST_F(Contacts3D, SceneQueriesFindCollidersOfActiveObjectsInTreeOrder)
{
    EXPECT_EQ(first_collider_3d(engine), nullptr);
    auto& a = make<BoxCollider>("A", {0, 0, 0});
    auto& b = make<SphereCollider>("B", {5, 0, 0});
    auto& hidden = make<SphereCollider>("Hidden", {9, 0, 0});
    hidden.object().set_active(false);
    b.set_enabled(false); // disabled components are still found
    EXPECT_EQ(first_collider_3d(engine), &a);
    EXPECT_EQ(all_colliders_3d(engine), (std::vector<Collider3D*>{&a, &b}));
    for (auto* c : all_colliders_3d(engine))
        c->object().get_component<Collider3D>()->is_trigger = true;
    EXPECT_TRUE(a.is_trigger && b.is_trigger);
    EXPECT_FALSE(hidden.is_trigger);
}
