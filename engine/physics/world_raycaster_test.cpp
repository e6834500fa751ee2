/*
 * Drives pointer input through the engine and checks which object receives which events. Each
 * target carries a recorder that appends to the log shared through the fixture, so the tests
 * compare the exact order of events. Screen positions are derived from world points through the
 * camera, which keeps the tests independent of the window size.
 */
#include "engine/physics/collider_3d.hpp"
#include "engine/physics/physics_test_support.hpp"
#include "engine/scene/camera.hpp"

using namespace reef;
using namespace reef::test;

namespace {

// Turns the kind into the text that the expected logs are written with.
char const* kind_name(PointerKind k)
{
    switch (k) {
    case PointerKind::enter:
        return "enter";
    case PointerKind::exit:
        return "exit";
    case PointerKind::down:
        return "down";
    case PointerKind::up:
        return "up";
    case PointerKind::drag:
        return "drag";
    case PointerKind::click:
        return "click";
    }
    return "?";
}

// Writes entries such as "Plane:enter"; log must be set before the first event arrives, as target
// does.
struct PointerRecorder : Component {
    Log* log = nullptr;
    void on_pointer(PointerEvent const& e) override { log->push_back(object().name() + ":" + kind_name(e.kind)); }
};

// Adds the main camera at z = -10, in front of the targets, which sit at z = 0 or beyond.
class Pointer : public PhysicsTest {
protected:
    Camera* camera = nullptr;
    void SetUp() override
    {
        PhysicsTest::SetUp();
        auto& cam = engine.create_object("Main Camera");
        cam.local_position = {0, 0, -10};
        camera = &cam.add_component<Camera>();
    }
    SceneObject& target(std::string name, glm::vec3 at)
    {
        auto& o = engine.create_object(std::move(name));
        o.local_position = at;
        o.add_component<PointerRecorder>().log = &log;
        return o;
    }
    glm::vec2 screen(glm::vec2 world) const { return camera->world_to_screen({world, 0}); }
};

} // namespace

TEST_F(Pointer, EnterDownDragExitUpOnA2DCollider)
{
    auto& plane = target("Plane", {1, 2, 0});
    plane.add_component<BoxCollider2D>().is_trigger = true;
    frames(); // picked up by the world
    // The first point is 0.2 and 0.3 away from the plane's centre, the second two units to its
    // right.
    glm::vec2 on = screen({1.2f, 2.3f}), off = screen({3, 2});
    engine.input().feed_pointer_down(on.x, on.y);
    frames();
    engine.input().feed_pointer_move(on.x + 5, on.y);
    frames();
    engine.input().feed_pointer_move(off.x, off.y);
    frames();
    engine.input().feed_pointer_up(off.x, off.y);
    frames();
    // The pressed object goes on receiving drag and up after the pointer has left it. Released
    // outside, it gets no click.
    EXPECT_EQ(log, (Log{"Plane:enter", "Plane:down", "Plane:drag", "Plane:exit", "Plane:drag", "Plane:up"}));

    // Moved by its transform since the last step: found where it is now.
    take();
    plane.local_position = {-2, -2, 0};
    glm::vec2 now = screen({-2, -2});
    // Press and release are both fed before a single frame runs. Neither may be lost, and as both
    // fall on the plane a click follows.
    engine.input().feed_pointer_down(now.x, now.y);
    engine.input().feed_pointer_up(now.x, now.y);
    frames();
    EXPECT_EQ(log, (Log{"Plane:enter", "Plane:down", "Plane:up", "Plane:click", "Plane:exit"}));

    // Freed at the end of a frame, before the world has stepped again.
    engine.destroy(plane);
    engine.step_frame(0); // sweeps, holds no fixed step
    // The world may still know the collider here, but must not return an object that is gone.
    EXPECT_EQ(engine.hit_test(now), nullptr);
}

TEST_F(Pointer, NearestColliderUnderThePointWins2DOr3D)
{
    // Three targets stacked under one point; each is switched off in turn so that the next one
    // behind has to answer.
    auto& sprite = target("Sprite", {0, 0, 2});
    sprite.add_component<CircleCollider2D>();
    auto& far_box = target("FarBox", {0, 0, 5});
    far_box.add_component<BoxCollider>();
    auto& near_ball = target("NearBall", {0.2f, 0, 0});
    auto& ball = near_ball.add_component<SphereCollider>();
    frames();
    glm::vec2 const p = screen({0, 0});
    EXPECT_EQ(engine.hit_test(p), &near_ball); // enters at z = -0.46
    // Disabling the component alone must take effect at once, without another step.
    ball.set_enabled(false);
    EXPECT_EQ(engine.hit_test(p), &sprite);
    // The same for deactivating the whole object of a 2D collider.
    sprite.set_active(false);
    EXPECT_EQ(engine.hit_test(p), &far_box);
    // Only the box is still active, and this point lies outside it.
    EXPECT_EQ(engine.hit_test(screen({0.6f, 0.6f})), nullptr);

    // No main camera, no world hits.
    camera->set_enabled(false);
    EXPECT_EQ(engine.hit_test(p), nullptr);
}
