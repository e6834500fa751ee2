/*
 * Pins down the order of the stages in a frame and what may change while one is running.
 * FakeSystem logs the stages the engine calls it in, and StageProbe logs the stage the engine
 * reports during component hooks, so one shared vector shows how systems and components
 * interleave. Other tests use small local components that load scenes, step frames or change
 * objects from inside on_frame. Frames are stepped by hand with a chosen dt, which makes the
 * number of fixed steps predictable.
 */
#include "engine/scene/engine.hpp"

#include "engine/base/log.hpp"
#include "engine/base/main_queue.hpp"
#include "engine/base/log_capture_for_tests.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

using namespace reef;

namespace {

struct Quiet {
    Quiet() { set_log_to_stderr(false); }
    ~Quiet() { set_log_to_stderr(true); }
};

// Records "<name>:<stage>" for every stage it runs in.
struct FakeSystem : EngineSystem {
    std::string name;
    std::vector<std::string>* out;
    // Optional extra work, run after the stage is logged, so a system that throws here still
    // leaves its entry.
    std::function<void(Engine&, FrameStage)> also;
    FakeSystem(std::string n, std::vector<std::string>* o) : name(std::move(n)), out(o) {}
    std::string_view system_name() const override { return name; }
    void run_stage(Engine& e, FrameStage stage) override
    {
        out->push_back(name + ":" + std::string(stage_name(stage)));
        if (also)
            also(e, stage);
    }
};

// Asks the engine for its stage instead of assuming it, so an entry such as "start:start" pairs
// the hook with the stage it really ran in.
struct StageProbe : Component {
    std::vector<std::string>* out;
    explicit StageProbe(std::vector<std::string>* o) : out(o) {}
    void on_start() override { out->push_back("start:" + std::string(stage_name(engine().stage()))); }
    void on_frame() override { out->push_back("frame:" + std::string(stage_name(engine().stage()))); }
    void on_fixed_step() override { out->push_back("fixed:" + std::string(stage_name(engine().stage()))); }
};

} // namespace

TEST(FrameStages, SystemsRunAfterTheEnginesWorkInStageAndRegistrationOrder)
{
    std::vector<std::string> log;
    Engine e;
    // Matches the dt of the frames below, so each of them holds exactly one fixed step.
    e.set_fixed_delta_time(1.0 / 60.0);
    FakeSystem a("a", &log), b("b", &log);
    // b is registered before a, so it comes first in render. The order of stages inside the list
    // has no effect, as a's main_queue entry below shows.
    e.add_system(b, {FrameStage::render, FrameStage::fixed_step});
    e.add_system(a, {FrameStage::render, FrameStage::main_queue, FrameStage::contacts});
    e.add_system(a, {FrameStage::render}); // once per stage, however often added
    e.create_object("o").add_component<StageProbe>(&log);
    e.step_frame(1.0 / 60.0);
    // No "fixed" entry from the probe here: fixed_step precedes start in a frame, so in its first
    // frame the component has not started yet. It appears in the second frame's list.
    std::vector<std::string> expect{"a:main_queue", "b:fixed_step", "a:contacts", "start:start",
                                    "frame:frame",  "b:render",     "a:render"};
    EXPECT_EQ(log, expect) << "a component's fixed step waits for its start";

    log.clear();
    post_to_main([&] { log.push_back("posted:" + std::string(stage_name(e.stage()))); });
    EXPECT_EQ(e.stage(), FrameStage::idle);
    e.step_frame(1.0 / 60.0);
    EXPECT_EQ(e.stage(), FrameStage::idle);
    expect = {"posted:main_queue", "a:main_queue", "fixed:fixed_step", "b:fixed_step",
              "a:contacts",        "frame:frame",  "b:render",         "a:render"};
    EXPECT_EQ(log, expect);
}

TEST(FrameStages, FixedStagesRepeatPerStepAndCapLongFrames)
{
    std::vector<std::string> log;
    Engine e;
    FakeSystem s("s", &log);
    e.add_system(s, {FrameStage::fixed_step, FrameStage::contacts});
    // Each step logs fixed_step and then contacts, so five steps give ten entries, and the last
    // pair sits at indexes 8 and 9.
    e.step_frame(0.1); // five steps of 0.02
    EXPECT_EQ(log.size(), 10u);
    EXPECT_EQ(log[8], "s:fixed_step");
    EXPECT_EQ(log[9], "s:contacts");

    log.clear();
    e.set_max_fixed_steps(3);
    // 0.3 s would hold 15 steps of 0.02; the cap leaves 3, which is 6 entries. If the other 12
    // were kept, the 0.02 frame below would again log 6 entries instead of 2.
    e.step_frame(0.3);
    EXPECT_EQ(log.size(), 6u) << "a long frame holds at most the cap";
    log.clear();
    e.step_frame(0.02);
    EXPECT_EQ(log.size(), 2u) << "the dropped time does not come back as a burst";
}

TEST(FrameStages, RemovedSystemIsSkippedAtOnceAndAFailingOneDoesNotStopTheFrame)
{
    Quiet q;
    std::vector<std::string> log;
    Engine e;
    FakeSystem bad("bad", &log), later("later", &log), gone("gone", &log);
    bad.also = [](Engine&, FrameStage) { throw std::runtime_error("boom"); };
    // Runs before gone's turn in the same stage, so gone logs nothing, neither in late nor in
    // render. The second frame removes it again, which has to be harmless.
    later.also = [&](Engine& en, FrameStage) { en.remove_system(gone); };
    reef::test::LogCapture captured;
    e.add_system(bad, {FrameStage::late});
    e.add_system(later, {FrameStage::late});
    e.add_system(gone, {FrameStage::late, FrameStage::render});
    e.run_frames(2);
    auto const errors = captured.lines(LogLevel::error);
    std::vector<std::string> expect{"bad:late", "later:late", "bad:late", "later:late"};
    EXPECT_EQ(log, expect);
    // One error per frame, as bad throws in both and stays registered after the first failure.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "system bad failed in the late stage: boom");
}

TEST(FrameStages, LoadNowAskedMidFrameIsDeferredToTheSceneLoadStage)
{
    Quiet q;
    std::vector<std::string> log;
    Engine e;
    struct Loader : Component {
        std::vector<std::string>* out;
        explicit Loader(std::vector<std::string>* o) : out(o) {}
        void on_frame() override
        {
            // Called during a frame, so it acts as a request: the scene name and this object are
            // unchanged on the next line.
            engine().load_scene_now("two");
            // Still here: the pass over the components holds this object.
            out->push_back("after load, scene " + engine().scene_name() + ", self " +
                           (object().destroyed() ? "destroyed" : "alive"));
        }
    };
    e.register_scene("one", [&](Engine& en) { en.create_object("loader").add_component<Loader>(&log); });
    e.register_scene("two", [&](Engine& en) {
        log.push_back("build two in " + std::string(stage_name(en.stage())));
        en.create_object("fresh");
        en.load_scene_now("one"); // asked by a builder: next frame, not nested
    });
    // No frame is running here, so the scene is built at once.
    e.load_scene_now("one");
    e.step_frame(1.0 / 60.0);
    std::vector<std::string> expect{"after load, scene one, self alive", "build two in scene_load"};
    EXPECT_EQ(log, expect);
    EXPECT_EQ(e.scene_name(), "two");
    EXPECT_NE(e.find("fresh"), nullptr);
    // Carries out the load the builder of "two" asked for. It happens in the scene_load stage,
    // after on_frame, so the new loader has no turn in this frame.
    e.step_frame(1.0 / 60.0);
    EXPECT_EQ(e.scene_name(), "one");
}

TEST(FrameStages, AFrameStartedInsideAFrameIsRefused)
{
    Quiet q;
    Engine e;
    struct Nested : Component {
        unsigned long long seen = 0;
        void on_frame() override
        {
            engine().step_frame(1);
            seen = engine().time().frame_count;
        }
    };
    auto& n = e.create_object("n").add_component<Nested>();
    e.run_frames(2);
    // A nested step that really ran would have advanced the count beyond 2 by the second frame.
    EXPECT_EQ(n.seen, 2u);
}

TEST(FrameStages, RoutineWaitsResumeInTheirStage)
{
    Engine e;
    struct Waiter : Component {
        std::vector<std::string> seen;
        Routine run()
        {
            // The routine begins in on_start, after that frame's contacts stage, so this wait ends
            // in the second frame. The end_of_frame wait finishes in that same frame and
            // next_frame in the third, hence the three frames run below.
            co_await next_fixed_step();
            seen.emplace_back(stage_name(engine().stage()));
            co_await end_of_frame();
            seen.emplace_back(stage_name(engine().stage()));
            co_await next_frame();
            seen.emplace_back(stage_name(engine().stage()));
        }
        void on_start() override { start_routine(run()); }
    };
    auto& w = e.create_object("w").add_component<Waiter>();
    e.run_frames(3, 0.02);
    std::vector<std::string> expect{"contacts", "end_of_frame", "routines"};
    EXPECT_EQ(w.seen, expect);
}

TEST(FramePass, ChangesMadeDuringThePassApplyToTheRestOfIt)
{
    struct Counter : Component {
        int frames = 0;
        std::function<void()> act;
        void on_frame() override
        {
            ++frames;
            if (act)
                act();
        }
    };
    Engine e;
    auto& first = e.create_object("first").add_component<Counter>();
    auto& woken = e.create_object("woken").add_component<Counter>();
    auto& doomed = e.create_object("doomed").add_component<Counter>();
    int doomed_frames = 0;
    // Copies the count out on each frame, because doomed is freed once destroyed and can't be read
    // afterwards.
    doomed.act = [&] { doomed_frames = doomed.frames; };
    auto& muted = e.create_object("muted").add_component<Counter>();
    e.step_frame(1.0 / 60.0); // all started
    // Makes woken miss the second frame, so its count stays at 1 while the others reach 2.
    woken.object().set_active(false);
    e.step_frame(1.0 / 60.0);
    ASSERT_EQ(woken.frames, 1);

    // first was created first, so its on_frame runs before the others' and each change lands ahead
    // of the object it affects.
    first.act = [&] {
        woken.object().set_active(true);
        e.destroy(doomed.object());
        muted.set_enabled(false);
        e.create_object("late").add_component<Counter>();
    };
    e.step_frame(1.0 / 60.0);
    EXPECT_EQ(woken.frames, 2) << "activated earlier in the same pass";
    EXPECT_EQ(doomed_frames, 2) << "destroyed earlier in the same pass";
    EXPECT_EQ(muted.frames, 2) << "disabled earlier in the same pass";
    EXPECT_EQ(e.find("late")->get_component<Counter>()->frames, 0) << "added during the pass: next pass";

    // Cleared so that the next frame does not touch the freed doomed or create a second "late".
    first.act = {};
    e.step_frame(1.0 / 60.0);
    EXPECT_EQ(woken.frames, 3);
    EXPECT_EQ(muted.frames, 2);
    EXPECT_EQ(e.find("late")->get_component<Counter>()->frames, 1);
}

TEST(FrameStages, TheLastFrameDurationIsTheWallTimeOfItsStages)
{
    Engine e;
    std::vector<std::string> seen;
    FakeSystem slow("slow", &seen);
    slow.also = [](Engine&, FrameStage) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
    e.add_system(slow, {FrameStage::render});
    e.step_frame(1.0 / 60.0);
    // Only a lower bound is checked, since a sleep may last longer than asked but not shorter.
    EXPECT_GE(e.last_frame_duration(), 0.020);
    // The frame's game time is its dt, whatever its work took.
    EXPECT_DOUBLE_EQ(e.time().delta_time, 1.0 / 60.0);
    e.remove_system(slow);
}
