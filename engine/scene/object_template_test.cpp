/*
 * Checks that a template stays out of the scene while its instances behave like ordinary objects,
 * and that JSON data yields the described tree or a precise message. Hook order is observed
 * through a component that appends to a shared log, and placement through one that records its
 * position when created. Most tests instantiate first and then look at the copy, since a
 * template's own hooks do not run.
 */
#include "engine/scene/object_template.hpp"

#include "engine/scene/camera.hpp"
#include "engine/scene/component_types.hpp"
#include "engine/scene/engine.hpp"
#include "engine/scene/ui_elements.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace reef;

namespace {

// Has to point at a live vector before any Noisy hook runs; the hooks do not check for null.
std::vector<std::string>* g_log = nullptr;

// Cloneable gives each instance its own copy with the same label, so the log shows which component
// of the tree spoke but not which instance.
struct Noisy : Cloneable<Noisy> {
    std::string label;
    explicit Noisy(std::string l = "") : label(std::move(l)) {}
    void on_created() override { g_log->push_back(label + ":created " + object().name()); }
    void on_enabled() override { g_log->push_back(label + ":enabled"); }
    void on_start() override { g_log->push_back(label + ":start"); }
    void on_destroyed() override { g_log->push_back(label + ":destroyed"); }
};

} // namespace

TEST(ObjectTemplates, StayOutsideTheSceneAndRunHooksOncePerInstanceInOrder)
{
    // Declared before the engine and the template, so it is destroyed after both and a hook run
    // during their teardown still has a log to write to.
    std::vector<std::string> log;
    g_log = &log;
    Engine e;
    ObjectTemplate t(e, "Enemy");
    t.root().add_component<Noisy>("root");
    auto& gun = e.create_object("Gun", &t.root());
    gun.add_component<Noisy>("gun");
    gun.set_tag("Weapon");
    // Two whole frames, to show that neither creation nor start nor an update reaches the
    // template.
    e.run_frames(2);
    EXPECT_TRUE(log.empty()) << "a template's components never run";
    EXPECT_EQ(e.find("Enemy"), nullptr);
    EXPECT_EQ(e.find_with_tag("Weapon"), nullptr);
    EXPECT_TRUE(t.root().in_template());

    auto& a = t.instantiate();
    // Parents come before children, and each object is created and enabled before the next one
    // begins. Only the root's name gets the (Clone) suffix; the child stays Gun.
    std::vector<std::string> expect{"root:created Enemy(Clone)", "root:enabled", "gun:created Gun", "gun:enabled"};
    EXPECT_EQ(log, expect);
    EXPECT_FALSE(a.in_template());
    EXPECT_EQ(e.find("Enemy(Clone)/Gun")->tag(), "Weapon");
    log.clear();
    // Start is held back until the first frame after the copy was made, which is why the log above
    // has no start entries.
    e.step_frame(1.0 / 60.0);
    expect = {"root:start", "gun:start"};
    EXPECT_EQ(log, expect);

    log.clear();
    auto& holder = e.create_object("holder");
    auto& b = t.instantiate(&holder);
    EXPECT_NE(&a, &b);
    EXPECT_EQ(b.parent(), &holder);
    // Destruction reports at once and goes the other way, child before parent. The template and b
    // add nothing to the log.
    e.destroy(a);
    expect = {"root:created Enemy(Clone)",
              "root:enabled",
              "gun:created Gun",
              "gun:enabled",
              "gun:destroyed",
              "root:destroyed"};
    EXPECT_EQ(log, expect) << "instances are independent of each other and of the template";
    e.step_frame(1.0 / 60.0);
    // Destroying an instance has not taken the template's own child away.
    EXPECT_EQ(t.root().children().size(), 1u);
}

TEST(ObjectTemplates, BuiltFromData)
{
    Engine e;
    auto data = nlohmann::json::parse(R"({
        "name": "Panel", "tag": "UI", "rect": {"position": [10, 20], "size": [300, 100]},
        "components": [{"type": "Canvas", "sorting_order": 3}, {"type": "Image", "color": [1, 0, 0, 0.5]}],
        "children": [
            {"name": "Label", "rect": {"size": [280, 40]},
             "components": [{"type": "Text", "text": "大厅", "font_size": 40}]},
            {"name": "Hidden", "active": false, "position": [1, 2, 3], "rotation": [0, 0, 90],
             "components": [{"type": "SpriteRenderer", "sprite": "boss", "sorting_order": 2}]}
        ]})");
    std::string error;
    auto t = ObjectTemplate::from_json(e, data, error);
    ASSERT_TRUE(t) << error;
    auto& panel = t->instantiate();
    EXPECT_EQ(panel.name(), "Panel(Clone)");
    EXPECT_EQ(panel.tag(), "UI");
    EXPECT_EQ(panel.rect.size_delta, glm::vec2(300, 100));
    EXPECT_EQ(panel.get_component<Canvas>()->sorting_order, 3);
    EXPECT_EQ(panel.get_component<Image>()->color, (Color{1, 0, 0, 0.5f}));
    EXPECT_EQ(panel.child("Label")->get_component<Text>()->text(), "大厅");
    // Label has no Canvas of its own; the order 3 comes from the Canvas on its parent Panel.
    EXPECT_EQ(canvas_sorting_order(*panel.child("Label")), 3);
    auto* hidden = panel.child("Hidden");
    // An inactive object is still built in full: its components and rotation are checked below.
    EXPECT_FALSE(hidden->active_self());
    EXPECT_EQ(hidden->get_component<SpriteRenderer>()->sprite, "boss");
    // 90 degrees about z carries (1, 0, 0) to (0, 1, 0). Degrees taken for radians would miss
    // this.
    glm::vec3 turned = hidden->local_rotation * glm::vec3(1, 0, 0);
    EXPECT_NEAR(turned.y, 1.0f, 1e-5f);
}

TEST(ObjectTemplates, DataErrorsNameTheObjectAndField)
{
    struct Case {
        char const* data;
        char const* error;
    };
    // Each entry holds one mistake, as building stops at the first. The prefix shows where it was:
    // A/B is child B of A, and A.rect is the rect object inside A.
    Case const cases[] = {
        {R"([1, 2])", "template: the top object needs a \"name\""},
        {R"({"name": "A", "colour": 1})", "A: unknown field \"colour\""},
        {R"({"name": "A", "position": [1, 2]})", "A: \"position\" must be [x, y, z]"},
        {R"({"name": "A", "children": [{"name": "B", "components": [{"type": "Nope"}]}]})",
         "A/B: unknown component type \"Nope\""},
        {R"({"name": "A", "components": [{"type": "Text", "text": 5}]})", "A: Text.text must be a text"},
        {R"({"name": "A", "components": [{"type": "Text", "size": 5}]})", "A: Text: unknown field \"size\""},
        {R"({"name": "A", "components": [{"sprite": "x"}]})", "A: each component needs a \"type\""},
        {R"({"name": "A", "rect": {"size": [1, "2"]}})", "A.rect: \"size\" must be [x, y]"},
        {R"({"name": "A", "active": "yes"})", "A: \"active\" must be true or false"},
    };
    // One engine serves all the cases, so the check for roots after the loop covers whatever any
    // of them might have left behind.
    Engine e;
    for (auto const& c : cases) {
        std::string error;
        EXPECT_EQ(ObjectTemplate::from_json(e, nlohmann::json::parse(c.data), error), nullptr) << c.data;
        EXPECT_EQ(error, c.error) << c.data;
    }
    EXPECT_TRUE(e.roots().empty()) << "nothing of a refused template reaches the scene";
}

TEST(ObjectTemplates, SubsystemsRegisterTheirComponentTypes)
{
    struct Speed : Cloneable<Speed> {
        float value = 0;
    };
    // The factory gets the component's whole JSON object and picks its own fields from it; here a
    // missing value becomes 0. Registration has to come before the data that names the type is
    // read.
    register_component_type("Speed", [](nlohmann::json const& f, std::string&) {
        auto c = std::make_unique<Speed>();
        c->value = f.value("value", 0.0f);
        return std::unique_ptr<Component>(std::move(c));
    });
    Engine e;
    std::string error;
    auto t = ObjectTemplate::from_json(
        e, nlohmann::json::parse(R"({"name": "Fish", "components": [{"type": "Speed", "value": 2.5}]})"), error);
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(t->instantiate().get_component<Speed>()->value, 2.5f);
}

TEST(ObjectTemplates, PlacedInstancesArePlacedBeforeTheirHooksRun)
{
    struct Where : Cloneable<Where> {
        // Starts at a position the test does not use, so a hook that never ran cannot pass for one
        // that saw the right place.
        glm::vec3 seen{-1};
        void on_created() override { seen = object().world_position(); }
    };
    Engine e;
    ObjectTemplate t(e, "Shot");
    // This position must not show up in the instance, since instantiate_at replaces it.
    t.root().local_position = {9, 9, 9};
    t.root().add_component<Where>();
    auto& parent = e.create_object("field");
    parent.local_position = {1, 0, 0};
    // The position is in world space. With the parent at (1, 0, 0) the local position becomes (0.5
    // - 1, 6.5, 0) = (-0.5, 6.5, 0). The quaternion is the identity, w first.
    auto& shot = t.instantiate_at({0.5f, 6.5f, 0}, glm::quat(1, 0, 0, 0), &parent);
    EXPECT_EQ(shot.get_component<Where>()->seen, glm::vec3(0.5f, 6.5f, 0));
    EXPECT_EQ(shot.local_position, glm::vec3(-0.5f, 6.5f, 0));

    shot.translate({0, -1, 0});
    EXPECT_EQ(shot.world_position(), glm::vec3(0.5f, 5.5f, 0));
    auto& tile = e.create_object("tile");
    // The last member marks it as a UI object, so translate changes the anchored position.
    tile.rect = {{0, 0}, {720, 1358}, true};
    tile.translate({0, -10, 0});
    EXPECT_EQ(tile.rect.anchored_position, glm::vec2(0, -10)) << "a UI object moves its rectangle";
}
