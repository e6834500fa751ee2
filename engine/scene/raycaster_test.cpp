/*
 * Checks which object receives the pointer when several lie under it. Raycasters are asked from
 * the highest layer down, and within the UI the object drawn last wins, so the tests stack objects
 * on the same spot and remove or disable them one by one. Most ask hit_test directly; one sends a
 * whole click through the input queue.
 */
#include "engine/scene/engine.hpp"

#include "engine/scene/ui_elements.hpp"
#include "engine/scene/ui_layer.hpp"

#include <gtest/gtest.h>

using namespace reef;

namespace {

// Finds its object wherever the pointer is, so only the order decides.
struct Everywhere : Raycaster {
    // Not owned: the object must still exist whenever this raycaster is asked.
    SceneObject* target;
    explicit Everywhere(SceneObject* t) : target(t) {}
    std::string_view raycaster_name() const override { return "everywhere"; }
    SceneObject* raycast(Engine const&, glm::vec2) const override { return target; }
};

// receives_pointer returns true so that UI boxes carrying this component can be hit.
struct Clicks : Component {
    int clicks = 0;
    bool receives_pointer() const override { return true; }
    // The comparison adds 1 for a click and 0 for the down, up, enter and exit events that come
    // with it.
    void on_pointer(PointerEvent const& e) override { clicks += e.kind == PointerKind::click; }
};

// centre is in UI coordinates, where (0, 0) is the middle of the screen and y points up.
SceneObject& ui_box(Engine& e, std::string name, glm::vec2 centre, glm::vec2 size, SceneObject* parent = nullptr)
{
    auto& o = e.create_object(std::move(name), parent);
    o.rect = {centre, size, true};
    o.add_component<Clicks>();
    return o;
}

// Both events are queued first and handled in order within a single frame. Down and up find the
// same object at the same point, which makes a click.
void click(Engine& e, float x, float y)
{
    e.input().feed_pointer_down(x, y);
    e.input().feed_pointer_up(x, y);
    e.step_frame(1.0 / 60.0);
}

} // namespace

TEST(Raycasters, UiIsAboveTheWorldAndHigherLayersAboveUi)
{
    Engine e;
    e.set_screen_size({100, 100});
    auto& button = ui_box(e, "button", {0, 0}, {20, 20});
    auto& world = e.create_object("world");
    world.add_component<Clicks>();
    Everywhere below(&world);
    e.add_raycaster(below, RaycastLayer::world);

    // On a 100 by 100 screen the button's centre is pixel (50, 50) and it covers 40 to 60 on both
    // axes, so (5, 5) lies outside it.
    EXPECT_EQ(e.hit_test({50, 50}), &button) << "the UI rectangle is on top";
    EXPECT_EQ(e.hit_test({5, 5}), &world) << "outside the UI the world layer answers";
    click(e, 5, 5);
    EXPECT_EQ(world.get_component<Clicks>()->clicks, 1);

    auto& overlay = e.create_object("overlay");
    Everywhere above(&overlay);
    // The enum's values are plain positions in the order, so any number above ui (100) goes on top
    // of the UI.
    e.add_raycaster(above, static_cast<RaycastLayer>(200));
    EXPECT_EQ(e.hit_test({50, 50}), &overlay);
    e.remove_raycaster(above);
    EXPECT_EQ(e.hit_test({50, 50}), &button);
}

TEST(Raycasters, UiHitsFollowTheDrawOrder)
{
    Engine e;
    e.set_screen_size({100, 100});
    auto& back_canvas = e.create_object("back");
    back_canvas.rect = {{0, 0}, {100, 100}, true};
    // front has no Canvas and is drawn as if its order were 0, so back comes later although it was
    // created first.
    back_canvas.add_component<Canvas>().sorting_order = 5;
    auto& front_canvas = e.create_object("front");
    front_canvas.rect = {{0, 0}, {100, 100}, true};
    auto& in_back = ui_box(e, "in_back", {0, 0}, {40, 40}, &back_canvas);
    auto& in_front_first = ui_box(e, "first", {0, 0}, {40, 40}, &front_canvas);
    auto& in_front_second = ui_box(e, "second", {0, 0}, {40, 40}, &front_canvas);

    auto order = ui_draw_order(e);
    std::vector<SceneObject*> expect{&front_canvas, &in_front_first, &in_front_second, &back_canvas, &in_back};
    EXPECT_EQ(order, expect) << "by canvas sorting order, then tree order";
    EXPECT_EQ(e.hit_test({50, 50}), &in_back) << "the last drawn receives the pointer";
    // Hiding in_back also shows that back itself, which covers the whole screen but has no
    // receiver, does not catch the pointer.
    in_back.set_active(false);
    EXPECT_EQ(e.hit_test({50, 50}), &in_front_second);
    in_front_second.get_component<Clicks>()->set_enabled(false);
    EXPECT_EQ(e.hit_test({50, 50}), &in_front_first) << "a disabled receiver lets the pointer through";
}

TEST(Raycasters, CanvasesBehindTheWorldAreHitBelowIt)
{
    Engine e;
    e.set_screen_size({100, 100});
    auto& back = e.create_object("back");
    back.rect = {{0, 0}, {100, 100}, true};
    // A negative order puts the canvas and its children behind the world.
    back.add_component<Canvas>().sorting_order = -1;
    auto& backdrop = ui_box(e, "backdrop", {0, 0}, {100, 100}, &back);
    auto& world = e.create_object("world");
    Everywhere collider(&world);
    // With no world raycaster added yet, nothing lies over the backdrop and it is still hit.
    EXPECT_EQ(e.hit_test({50, 50}), &backdrop);
    e.add_raycaster(collider, RaycastLayer::world);
    EXPECT_EQ(e.hit_test({50, 50}), &world) << "the world is drawn over the backdrop";
    EXPECT_EQ(ui_draw_order(e, UiPart::behind_world), (std::vector<SceneObject*>{&back, &backdrop}));
    EXPECT_TRUE(ui_draw_order(e, UiPart::in_front).empty());
}
