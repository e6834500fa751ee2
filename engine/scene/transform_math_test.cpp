/*
 * Checks the transform helpers on small scenes whose results can be worked out by hand. Rotations
 * are mostly compared by what they do to an axis vector, since a quaternion and its negative mean
 * the same turn. Parents with a turn, an offset or a scale are used so that mixing up local and
 * world values gives a visible error.
 */
#include "engine/scene/transform_math.hpp"

#include "engine/scene/engine.hpp"

#include <gtest/gtest.h>

using namespace reef;

namespace {

void expect_near(glm::vec3 got, glm::vec3 want, char const* what)
{
    // Each axis is compared by itself, so a failure names the one that is off. The tolerance
    // absorbs float rounding in the quaternion products.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-4f) << what << " axis " << i;
}

TEST(TransformMath, ReparentingKeepsTheWorldPose)
{
    Engine e;
    auto& parent = e.create_object("parent");
    parent.local_position = {10, 0, 0};
    parent.local_rotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1));
    parent.local_scale = {2, 2, 2};
    auto& o = e.create_object("o");
    o.local_position = {3, 4, 0};
    o.local_scale = {4, 4, 4};

    // The offset from the parent is (-7, 4, 0). Turned back by 90 degrees it is (4, 7, 0), and
    // halved for the parent's scale it gives local (2, 3.5, 0), with local scale 4 / 2 = 2.
    set_parent_keep_world(o, &parent);
    EXPECT_EQ(o.parent(), &parent);
    expect_near(o.world_position(), {3, 4, 0}, "position");
    expect_near(world_scale(o), {4, 4, 4}, "scale");
    expect_near(o.world_rotation() * glm::vec3(1, 0, 0), {1, 0, 0}, "rotation");

    // Plain set_parent keeps the local values instead.
    auto& p = e.create_object("p");
    p.local_position = {1, 0, 0};
    // Local (1, 0, 0) is doubled to (2, 0, 0), turned to (0, 2, 0) and moved by 10 along x.
    p.set_parent(&parent);
    expect_near(p.world_position(), {10, 2, 0}, "local kept");

    // At the root local and world values agree, so the local position can be checked directly.
    set_parent_keep_world(o, nullptr);
    EXPECT_EQ(o.parent(), nullptr);
    expect_near(o.local_position, {3, 4, 0}, "back at the root");
}

TEST(TransformMath, RotateAroundSwingsPositionAndRotation)
{
    Engine e;
    auto& o = e.create_object("o");
    o.local_position = {2, 0, 0};
    rotate_around(o, {1, 0, 0}, {0, 1, 0}, 90);
    // (1, 0, 0) from the pivot turned a quarter about +y is (0, 0, -1).
    expect_near(o.world_position(), {1, 0, -1}, "position");
    expect_near(o.world_rotation() * glm::vec3(1, 0, 0), {0, 0, -1}, "rotation");
    rotate_around(o, {0, 0, 0}, {0, 0, 0}, 90); // no axis: no turn
    expect_near(o.world_position(), {1, 0, -1}, "no axis");
}

TEST(TransformMath, LookAtPointsForwardAtTheTarget)
{
    Engine e;
    auto& parent = e.create_object("parent");
    // The turned parent makes local and world rotation differ, so writing the world rotation
    // straight into the local one would fail.
    parent.local_rotation = glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 1, 0));
    auto& o = e.create_object("o", &parent);
    o.local_position = {0, 0, 5};
    // The last target is straight above the object, which takes the branch with the other up
    // vector. Turning doesn't move the object, so the targets stay valid through the loop.
    struct Case {
        glm::vec3 target;
    } const cases[] = {{{0, 0, 0}}, {{10, 3, -2}}, {{o.world_position().x, 9, o.world_position().z}}};
    for (auto const& c : cases) {
        look_at(o, c.target);
        glm::vec3 const forward = o.world_rotation() * glm::vec3(0, 0, 1);
        expect_near(forward, glm::normalize(c.target - o.world_position()), "forward");
    }
    glm::quat const before = o.local_rotation;
    look_at(o, o.world_position());
    // Exact equality holds because look_at returns before it writes anything.
    EXPECT_EQ(o.local_rotation, before);
}

TEST(TransformMath, EulerDegreesRoundTrip)
{
    Engine e;
    auto& o = e.create_object("o");
    // One axis at a time and less than a quarter turn: larger or mixed angles can come back as a
    // different triple for the same rotation.
    set_world_rotation(o, from_euler_degrees({0, 40, 0}));
    expect_near(euler_degrees(o.world_rotation()), {0, 40, 0}, "y");
    set_world_rotation(o, from_euler_degrees({30, 0, 0}));
    expect_near(euler_degrees(o.local_rotation), {30, 0, 0}, "x");
}

} // namespace
