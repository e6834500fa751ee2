/*
 * Exercises scene loading, cloning, timed calls, messages, the main queue and pointer clicks by
 * stepping an Engine by hand and checking what its objects recorded. Tests of component behaviour
 * attach Hooks, whose lifecycle hooks append to the vector behind g_order and whose operations are
 * reached by name. A test that uses Hooks points g_order at its own vector before it creates one.
 * That vector is declared ahead of the Engine, so it still exists while the engine is torn down.
 */
#include "engine/scene/engine.hpp"
#include "engine/base/log.hpp"
#include "engine/base/log_capture_for_tests.hpp"
#include "engine/base/main_queue.hpp"
#include "engine/scene/ui_elements.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace reef;

namespace {

// Dereferenced by the hooks without a null check and not reset when a test ends, so it must be set
// before the first Hooks is created.
std::vector<std::string>* g_order = nullptr;
// Counts across all Hooks and is not zeroed between tests, so compare it with an earlier reading
// rather than with a fixed number.
int g_fired_total = 0;

struct Hooks : Cloneable<Hooks> {
    std::string label;
    int value = 0;
    int frames = 0;
    int fired = 0;
    // Operations are registered per instance under the names that send_message and invoke use. The
    // labelled constructor delegates here, so both ways of construction register them.
    Hooks()
    {
        add_operation("fire", &Hooks::fire);
        add_operation("echo", &Hooks::echo);
    }
    explicit Hooks(std::string l) : Hooks() { label = std::move(l); }
    void fire()
    {
        ++fired;
        ++g_fired_total;
    }
    std::string last_arg;
    void echo(std::string const& s) { last_arg = s; }
    void on_created() override { g_order->push_back(label + ":created"); }
    void on_start() override { g_order->push_back(label + ":start"); }
    void on_frame() override
    {
        // Only the first frame is recorded, which keeps the expected order the same length however
        // many frames a test runs.
        if (frames++ == 0)
            g_order->push_back(label + ":frame");
    }
    void on_destroyed() override { g_order->push_back(label + ":destroyed"); }
};

struct Quiet {
    Quiet() { set_log_to_stderr(false); }
    // Turns stderr logging on again whatever it was before, also when a failed ASSERT leaves the
    // test early.
    ~Quiet() { set_log_to_stderr(true); }
};

} // namespace

TEST(Lifecycle, CreatedAsBuiltStartsAfterWholeSceneThenFramesInOrder)
{
    std::vector<std::string> order;
    g_order = &order;
    Engine e;
    e.register_scene("S", [](Engine& scene) {
        scene.create_object("a").add_component<Hooks>("a");
        auto& b = scene.create_object("b");
        b.add_component<Hooks>("b");
        scene.create_object("c", &b).add_component<Hooks>("c");
    });
    e.load_scene_now("S");
    e.run_frames(2);
    // The three groups show the phases: created runs while the builder is still adding objects,
    // start waits until the whole scene stands, and no frame precedes the last start. Within a
    // group the order is that of creation, with the child c after its parent b.
    std::vector<std::string> expect{"a:created", "b:created", "c:created", "a:start", "b:start",
                                    "c:start",   "a:frame",   "b:frame",   "c:frame"};
    EXPECT_EQ(order, expect);
}

TEST(Scenes, LoadAtFrameEndKeepsSurvivorsAndRejectsUnknownNames)
{
    Quiet q;
    std::vector<std::string> order;
    g_order = &order;
    Engine e;
    e.register_scene("one", [](Engine& scene) {
        scene.create_object("keep").set_survives_loads(true);
        scene.create_object("gone").add_component<Hooks>("gone");
    });
    e.register_scene("two", [](Engine& scene) { scene.create_object("fresh"); });
    e.load_scene_now("one");
    e.run_frames(1);
    e.load_scene("two");
    EXPECT_NE(e.find("gone"), nullptr) << "a load waits for the end of the frame";
    e.run_frames(1);
    EXPECT_EQ(e.scene_name(), "two");
    EXPECT_NE(e.find("keep"), nullptr);
    EXPECT_NE(e.find("fresh"), nullptr);
    EXPECT_EQ(e.find("gone"), nullptr);
    // "fresh" carries no Hooks, so the last entry can only come from the old scene's object being
    // destroyed by the load.
    EXPECT_EQ(order.back(), "gone:destroyed");

    std::vector<std::string> errors;
    {
        reef::test::LogCapture log;
        e.load_scene("nowhere");
        e.run_frames(1);
        errors = log.lines(LogLevel::error);
    }
    EXPECT_EQ(e.scene_name(), "two");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("nowhere"), std::string::npos);
}

TEST(Clone, CopiesTreeComponentsAndFieldsWithCloneName)
{
    std::vector<std::string> order;
    g_order = &order;
    Engine e;
    auto& tmpl = e.create_object("Fish");
    tmpl.set_active(false);
    tmpl.set_tag("fish");
    tmpl.local_position = {1, 2, 3};
    auto& h = tmpl.add_component<Hooks>("t");
    h.value = 42;
    e.create_object("Fin", &tmpl).add_component<Text>("fin");
    auto& copy = e.clone(tmpl);
    EXPECT_EQ(copy.name(), "Fish(Clone)");
    EXPECT_FALSE(copy.active_self());
    // The copy took over the template's inactive state, so it has to be switched on separately;
    // the template itself stays inactive.
    copy.set_active(true);
    auto* ch = copy.get_component<Hooks>();
    ASSERT_NE(ch, nullptr);
    EXPECT_NE(ch, &h);
    EXPECT_EQ(ch->value, 42);
    EXPECT_EQ(copy.tag(), "fish");
    EXPECT_EQ(copy.local_position.y, 2);
    ASSERT_NE(copy.find_path("Fin"), nullptr);
    EXPECT_EQ(copy.find_path("Fin")->get_component<Text>()->text(), "fin");
    // Operations of the copy act on the copy.
    copy.send_message("fire");
    EXPECT_EQ(ch->fired, 1);
    EXPECT_EQ(h.fired, 0);
    EXPECT_EQ(e.find("Fish(Clone)/Fin")->name(), "Fin");
}

TEST(TimedCalls, OnceRepeatingCancelAndPending)
{
    std::vector<std::string> order;
    g_order = &order;
    Engine e;
    auto& h = e.create_object("o").add_component<Hooks>("h");
    h.invoke("fire", 0.1);
    EXPECT_TRUE(h.is_invoking("fire"));
    e.run_frames(4, 0.02); // t = 0.08
    EXPECT_EQ(h.fired, 0);
    e.run_frames(1, 0.02); // t = 0.10
    EXPECT_EQ(h.fired, 1);
    EXPECT_FALSE(h.is_invoking("fire"));

    // Asked for at t = 0.10 with no delay, yet the first call comes in the next frame at 0.12, and
    // later calls count from there.
    h.invoke_repeating("fire", 0, 0.1);
    e.run_frames(26, 0.02); // 0.12 .. 0.62: calls at 0.12, 0.22, ... 0.62
    EXPECT_EQ(h.fired, 1 + 6);
    h.cancel_invoke("fire");
    EXPECT_FALSE(h.is_invoking());
    // Another 0.4 s would hold about four more calls if the cancel had not taken effect.
    e.run_frames(20, 0.02);
    EXPECT_EQ(h.fired, 7);

    // A pending call dies with its component (which is freed after the frame).
    h.invoke("fire", 0.5);
    // The component is freed after it is destroyed, so h.fired can't be read later; the global
    // counter outlives it. The 40 frames cover 0.8 s, well past the 0.5 s delay.
    int before = g_fired_total;
    e.destroy(h.object());
    e.run_frames(40, 0.02);
    EXPECT_EQ(g_fired_total, before);
}

TEST(Messages, RequiredReceiverMissingIsAnErrorLine)
{
    Quiet q;
    std::vector<std::string> order;
    g_order = &order;
    Engine e;
    auto& o = e.create_object("o");
    auto& h = o.add_component<Hooks>("h");
    o.send_message("echo", "hi", Receiver::required);
    EXPECT_EQ(h.last_arg, "hi");
    // Capturing starts after the delivered "echo", so the counts below concern only the operation
    // nobody registered.
    reef::test::LogCapture log;
    o.send_message("nothing", Receiver::optional);
    EXPECT_EQ(log.lines(LogLevel::error).size(), 0u);
    o.send_message("nothing", Receiver::required);
    EXPECT_EQ(log.lines(LogLevel::error).size(), 1u);
}

TEST(MainQueue, PostFromAnotherThreadRunsOnMainAtNextFrame)
{
    Engine e;
    auto main_id = std::this_thread::get_id();
    std::thread::id ran_on;
    std::atomic<int> ran{0};
    std::thread t([&] {
        post_to_main([&] {
            ran_on = std::this_thread::get_id();
            ++ran;
        });
    });
    // Joining first guarantees that the closure is already queued when the frame runs, so the
    // check for 0 shows that it waited rather than that it was late.
    t.join();
    EXPECT_EQ(ran, 0) << "nothing runs before the frame";
    e.run_frames(1);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(ran_on, main_id);
}

TEST(Input, ClickHitsTheTopmostButtonByRectangle)
{
    Engine e;
    e.set_screen_size({720, 1280});
    auto& canvas = e.create_object("Canvas");
    canvas.rect.is_ui = true;
    canvas.rect.size_delta = {720, 1280};
    auto& low = e.create_object("Low", &canvas);
    // Clicks below treat a rectangle as centred on its position: Low covers x -100 to 100 and High
    // x 0 to 100, both y 60 to 140.
    low.rect = {{0, 100}, {200, 80}, true};
    int low_clicks = 0, high_clicks = 0;
    low.add_component<Button>().add_listener([&] { ++low_clicks; });
    auto& high = e.create_object("High", &canvas);
    high.rect = {{50, 100}, {100, 80}, true};
    high.add_component<Button>().add_listener([&] { ++high_clicks; });

    auto click_ui = [&](float x, float y) {
        // UI coordinates start at the screen centre with y up, so (-80, 100) on a 720 by 1280
        // screen becomes (280, 540). Down and up are fed before one frame, which applies them in
        // order and forms the click.
        auto s = e.ui_to_screen({x, y});
        e.input().feed_pointer_down(s.x, s.y);
        e.input().feed_pointer_up(s.x, s.y);
        e.run_frames(1);
    };
    click_ui(-80, 100); // only Low there
    click_ui(60, 110);  // both: High is later, so on top
    click_ui(0, -300);  // nothing
    EXPECT_EQ(low_clicks, 1);
    EXPECT_EQ(high_clicks, 1);
    high.set_active(false);
    click_ui(60, 110);
    EXPECT_EQ(low_clicks, 2);
}
