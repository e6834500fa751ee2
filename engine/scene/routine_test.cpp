/*
 * Drives step routines through an Engine one frame at a time and checks in which frame each step
 * ran. Routines start at frame 0, run to their first wait and append stamped notes to a Recorder;
 * run_frames then advances the engine, and the test compares the notes and the number of routines
 * left. Later tests cover stopping, loss of the owning object, exceptions, and waits on objects or
 * conditions.
 */
#include "engine/scene/engine.hpp"
#include "engine/base/log.hpp"
#include "engine/base/log_capture_for_tests.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace reef;

namespace {

// Stamps each note with the current frame count, so one string comparison checks both order and
// timing: "frame" noted in frame 1 becomes "frame@1".
struct Recorder : Component {
    std::vector<std::string> events;
    void note(std::string s) { events.push_back(std::move(s) + "@" + std::to_string(engine().time().frame_count)); }
};

struct Silence {
    Silence() { set_log_to_stderr(false); }
    ~Silence() { set_log_to_stderr(true); }
};

Routine child_routine(Recorder& r)
{
    r.note("child-start");
    co_await next_frame();
    r.note("child-end");
}

Routine waits(Recorder& r)
{
    r.note("start");
    co_await next_frame();
    r.note("frame");
    co_await game_seconds(0.05);
    r.note("seconds");
    co_await child_routine(r);
    r.note("after-child");
    co_await end_of_frame();
    r.note("eof");
    int n = 0;
    // The condition is polled once a frame from the frame after the wait is set: set in frame 5,
    // it counts 1, 2, 3 in frames 6, 7, 8. Capturing n by reference works because n lives in the
    // coroutine frame across the wait.
    co_await until([&] { return ++n == 3; });
    r.note("until");
    co_await next_fixed_step();
    r.note("fixed");
}

} // namespace

TEST(Routine, WaitsResumeInOrderAtTheRightFrames)
{
    Engine e;
    auto& r = e.create_object("o").add_component<Recorder>();
    r.start_routine(waits(r));
    e.run_frames(12, 0.02);
    // With 0.02 s frames, the 0.05 s wait set in frame 1 has seen 0.04 s by frame 3 and 0.06 s by
    // frame 4, hence "seconds@4". The child's end and its parent's next step share frame 5.
    std::vector<std::string> expect{"start@0",       "frame@1", "seconds@4", "child-start@4", "child-end@5",
                                    "after-child@5", "eof@5",   "until@8",   "fixed@9"};
    EXPECT_EQ(r.events, expect);
    EXPECT_EQ(e.routine_count(), 0u);
}

TEST(Routine, TimeScaleZeroHoldsGameTimeWaits)
{
    Engine e;
    auto& r = e.create_object("o").add_component<Recorder>();
    // The recorder is a parameter, not a capture: the closure is a temporary gone after this
    // statement, while parameters live in the coroutine frame.
    r.start_routine([](Recorder& rec) -> Routine {
        co_await game_seconds(0.1);
        rec.note("done");
    }(r));
    e.set_time_scale(0);
    e.run_frames(20, 0.02);
    EXPECT_TRUE(r.events.empty());
    e.set_time_scale(1);
    // Six frames give 0.12 s, clearing the 0.1 s wait without depending on rounding at exactly
    // five.
    e.run_frames(6, 0.02);
    EXPECT_EQ(r.events.size(), 1u);
}

namespace {
// Endless unless stopped from outside or by itself; name is taken by value so the coroutine frame
// keeps its own copy.
Routine looping(Recorder& r, std::string name, bool stop_all_on_second)
{
    for (int i = 0;; ++i) {
        r.note(name + std::to_string(i));
        if (stop_all_on_second && i == 1) {
            r.stop_all_routines();
            r.note(name + "-after-stop");
        }
        co_await next_frame();
    }
}
} // namespace

TEST(Routine, StopAllFromInsideRunsToTheNextWaitAndNeverResumes)
{
    Engine e;
    auto& r = e.create_object("o").add_component<Recorder>();
    r.start_routine(looping(r, "a", true));
    r.start_routine(looping(r, "b", false));
    e.run_frames(5);
    // Routine a was started first, so in frame 1 it stops both before b gets its turn; there is no
    // "b1@1".
    std::vector<std::string> expect{"a0@0", "b0@0", "a1@1", "a-after-stop@1"};
    EXPECT_EQ(r.events, expect);
    EXPECT_EQ(e.routine_count(), 0u);
}

TEST(Routine, StopOneLeavesTheOthers)
{
    Engine e;
    auto& r = e.create_object("o").add_component<Recorder>();
    auto a = r.start_routine(looping(r, "a", false));
    r.start_routine(looping(r, "b", false));
    r.stop_routine(a);
    e.run_frames(1);
    std::vector<std::string> expect{"a0@0", "b0@0", "b1@1"};
    EXPECT_EQ(r.events, expect);
}

TEST(Routine, DiesWithItsObjectDestroyedOrDeactivated)
{
    Engine e;
    auto& o1 = e.create_object("o1");
    auto& r1 = o1.add_component<Recorder>();
    auto& o2 = e.create_object("o2");
    auto& r2 = o2.add_component<Recorder>();
    r1.start_routine(looping(r1, "a", false));
    r2.start_routine(looping(r2, "b", false));
    e.run_frames(1);
    o2.set_active(false);
    auto* events1 = &r1.events;
    e.destroy(o1);
    e.run_frames(3);
    EXPECT_EQ(e.routine_count(), 0u);
    // These are b0 from the start and b1 from frame 1; deactivation came before frame 2.
    EXPECT_EQ(r2.events.size(), 2u);
    o2.set_active(true);
    e.run_frames(2);
    EXPECT_EQ(r2.events.size(), 2u) << "a deactivated routine is not resumed on reactivation";
    (void)events1;
}

TEST(Routine, ExceptionEndsOnlyThatRoutineAndIsLogged)
{
    // Declared first, so destroyed last: stderr logging returns only after the engine and the
    // capture are gone.
    Silence quiet;
    reef::test::LogCapture captured;
    Engine e;
    auto& r = e.create_object("o").add_component<Recorder>();
    r.start_routine([](Recorder& rec) -> Routine {
        co_await next_frame();
        co_await [](Recorder&) -> Routine {
            co_await next_frame();
            // Thrown in frame 2, it surfaces at the outer co_await, which has no handler, so the
            // outer routine ends too and its note is skipped.
            throw std::runtime_error("boom");
        }(rec);
        rec.note("never");
    }(r));
    r.start_routine(looping(r, "b", false));
    e.run_frames(4);
    auto const errors = captured.lines(LogLevel::error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("boom"), std::string::npos);
    // Matches by prefix because note() appends the frame to the text.
    EXPECT_EQ(std::count_if(r.events.begin(), r.events.end(), [](auto& s) { return s.rfind("never", 0) == 0; }), 0);
    EXPECT_EQ(r.events.back(), "b4@4");
}

TEST(Routine, AwaitsAnythingWithDone)
{
    struct Job {
        bool finished = false;
        bool done() const { return finished; }
    };
    auto job = std::make_shared<Job>();
    Engine e;
    auto& r = e.create_object("o").add_component<Recorder>();
    r.start_routine([](Recorder& rec, std::shared_ptr<Job> j) -> Routine {
        // The shared_ptr overload of await_transform copies the pointer into a polled condition,
        // so the flag set after frame 3 is seen in frame 4.
        co_await j;
        rec.note("done");
    }(r, job));
    e.run_frames(3);
    EXPECT_TRUE(r.events.empty());
    job->finished = true;
    e.run_frames(1);
    EXPECT_EQ(r.events, std::vector<std::string>{"done@4"});
}

TEST(Routine, ConditionCapturesLiveUntilTheWaitIsOver)
{
    struct Job {
        int polls = 0;
        bool done() const { return polls >= 3; }
    };
    Engine e;
    auto& r = e.create_object("o").add_component<Recorder>();
    std::weak_ptr<Job> watch;
    r.start_routine([](Recorder& rec, std::weak_ptr<Job>& seen) -> Routine {
        auto job = std::make_shared<Job>();
        seen = job;
        // The condition holds the only owner. Named first: see the NOTE in
        // routine.hpp on init-captures inside co_await.
        auto ready = [j = std::move(job)] {
            ++j->polls;
            return j->done();
        };
        co_await until(std::move(ready));
        rec.note("done");
        co_await next_frame();
        rec.note("after");
    }(r, watch));
    e.run_frames(2);
    // Two polls have run and done() needs three, so the stored condition must still be keeping the
    // job alive.
    EXPECT_FALSE(watch.expired());
    e.run_frames(4);
    EXPECT_EQ(r.events, (std::vector<std::string>{"done@3", "after@4"}));
    EXPECT_TRUE(watch.expired());
}
