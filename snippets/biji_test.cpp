/*
 * Exercises the recipes inside an engine that is stepped by hand, so timers, waits and scene loads
 * can be checked against exact frames. The fixture records log lines together with their frame,
 * redirects stored data to a temporary directory and afterwards restores the global state that
 * outlives an engine. A typical test adds the component to an object, calls a recipe or feeds
 * input, steps the engine and then reads the scene, the device or the log. Helper components
 * provide what a scene would: the operations called by name, a message counter and a routine that
 * ticks in game time.
 */
#include "snippets/biji.hpp"

#include "engine/base/log.hpp"
#include "engine/base/random.hpp"
#include "engine/base/temp_dir_for_tests.hpp"
#include "engine/platform/device.hpp"
#include "engine/physics/rigid_body_2d.hpp"
#include "engine/platform/prefs.hpp"
#include "engine/render/renderer.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/engine.hpp"
#include "engine/scene/transform_math.hpp"
#include "core/bootstrap.hpp"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <cmath>
#include <set>
#include <filesystem>
#include <string>
#include <vector>

using namespace reef;

namespace {

// The scene's side of the timed calls: the operations BiJi schedules by name.
class NotesWithTargets : public BiJi {
public:
    // Game time of each "eye" call, from which the tests work out the first delay and the spacing.
    std::vector<double> eye_times;
    // Stays 0 as long as Delay cancels its one-off call before it fires.
    int cancelled_calls = 0;
    NotesWithTargets()
    {
        // The strings must equal those Delay schedules. The base constructor has already run, so
        // these join the operations BiJi registered.
        add_operation("eye", &NotesWithTargets::eye);
        add_operation("函数名", &NotesWithTargets::named);
    }
    void eye() { eye_times.push_back(engine().time().time); }
    void named() { ++cancelled_calls; }
};

// Counts the messages an object receives.
class Receiver : public reef::Component {
public:
    int messages = 0;
    Receiver() { add_operation("", &Receiver::got); }
    void got() { ++messages; }
};

struct LogLine {
    std::string text;
    // The engine's frame count when the line arrived, which lets a test check when something was
    // logged and not only what.
    unsigned long long frame;
};

class Notes : public ::testing::Test {
protected:
    // Declared before the engine and so destroyed after it: the directory still exists while the
    // engine shuts down.
    test::TempDir dir{"reef-biji"};
    Engine e;
    std::vector<LogLine> lines;
    int sink = 0;

    void SetUp() override
    {
        set_log_to_stderr(false);
        // Must come before the reload, so that preferences are read from the temporary directory
        // and not from the user's own data.
        device().data_dir = dir.path().string();
        prefs::reload();
        // The callback captures the fixture, so TearDown has to remove it before the fixture's
        // members are gone.
        sink = add_log_sink([this](LogLevel, std::string_view t) {
            lines.push_back({std::string(t), e.time().frame_count});
        });
    }
    void TearDown() override
    {
        remove_log_sink(sink);
        set_open_url_handler({});
        // Reset before the reload below, so that preferences go back to the default directory. The
        // device is global, and the recipes change its cursor and frame settings.
        device() = DeviceProfile{};
        prefs::reload();
    }
    // Drops the frame numbers, for tests that compare only the wording.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (auto const& l : lines)
            out.push_back(l.text);
        return out;
    }
};

TEST_F(Notes, SpriteFramesChangeEveryTenthOfASecondAndWrap)
{
    auto& o = e.create_object("notes");
    auto& image = o.add_component<Image>();
    auto& n = o.add_component<BiJi>();
    n.ImageSource = &image;
    n.SpriteFrames = {"f0", "f1", "f2", "f3"};
    ASSERT_EQ(n.FPS, 10);
    // Steps that fall between the frame changes, so rounding cannot decide.
    struct Case {
        double dt;
        float at;
        char const* shows;
    } const cases[] = {
        {0.01, 0.01f, "f0"}, {0.05, 0.06f, "f0"}, {0.05, 0.11f, "f1"}, {0.05, 0.16f, "f1"},
        {0.05, 0.21f, "f2"}, {0.05, 0.26f, "f2"}, {0.05, 0.31f, "f3"}, {0.05, 0.36f, "f3"},
        {0.05, 0.41f, "f0"}, {0.05, 0.46f, "f0"}, {0.05, 0.51f, "f1"}, {0.30, 0.81f, "f0"},
    };
    // Nothing calls Animationff by itself, so each case steps the engine to set the frame time and
    // then calls it once. The last case skips ahead: 0.81 / 0.1 is 8.1, cut to 8, and 8 mod 4 is
    // f0 again.
    for (auto const& c : cases) {
        e.step_frame(c.dt);
        n.Animationff();
        EXPECT_NEAR(n.timer, c.at, 1e-5f);
        EXPECT_EQ(image.sprite, c.shows) << "at " << c.at;
    }
}

TEST_F(Notes, SpriteIndexIsTakenInSinglePrecision)
{
    // 0.3 s accumulated in floats is a hair under 0.3, whose frame is 2 (in
    // doubles 0.1 + 0.1 + 0.1 also reads 2.99…, but the division by 0.1f
    // decides; pin what single precision gives).
    auto& o = e.create_object("notes");
    auto& image = o.add_component<Image>();
    auto& n = o.add_component<BiJi>();
    n.ImageSource = &image;
    n.SpriteFrames = {"f0", "f1", "f2", "f3"};
    for (int i = 0; i < 3; ++i) {
        e.step_frame(0.1);
        n.Animationff();
    }
    // Summed by repeated float addition like the component's timer, because a single
    // multiplication by 3 could round differently.
    float timer = 0;
    for (int i = 0; i < 3; ++i)
        timer += 0.1f;
    int const index = static_cast<int>(timer / (1.0f / 10)) % 4;
    EXPECT_EQ(image.sprite, "f" + std::to_string(index));
}

// FPS 0 divides by zero in floats: the step is +inf, frame 0 shows and the
// timer runs on. A negative FPS runs the frames backwards.
TEST_F(Notes, SpriteFramesAtFpsZeroOrBelow)
{
    // With FPS -10 the timer reads 0.13, 0.26, 0.39 and 0.52, the quotients are cut to -1, -2, -3
    // and -5, and adding 4 to the remainder gives f3, f2, f1 and f3.
    struct Case {
        int fps;
        std::vector<char const*> shows; // after each step of 0.13 s
    } const cases[] = {
        {0, {"f0", "f0", "f0", "f0"}},
        {-10, {"f3", "f2", "f1", "f3"}},
    };
    for (auto const& c : cases) {
        auto& o = e.create_object("notes");
        auto& image = o.add_component<Image>();
        auto& n = o.add_component<BiJi>();
        n.ImageSource = &image;
        n.SpriteFrames = {"f0", "f1", "f2", "f3"};
        n.FPS = c.fps;
        // A value outside the list, so a call that fails to write the sprite is noticed.
        image.sprite = "before";
        for (std::size_t i = 0; i < c.shows.size(); ++i) {
            e.step_frame(0.13);
            n.Animationff();
            EXPECT_EQ(image.sprite, c.shows[i]) << "FPS " << c.fps << " step " << i;
        }
        EXPECT_NEAR(n.timer, 0.52f, 1e-5f) << "FPS " << c.fps;
    }
}

TEST(NotesNumbers, LenientParsersFollowTheUtilityRule)
{
    // Text that is no number, absent text, empty text and a number too large for int all come back
    // as -1.
    struct IntCase {
        std::optional<std::string_view> in;
        int want;
    } const ints[] = {{"12", 12}, {"x", -1}, {std::nullopt, -1}, {"-7", -7}, {"", -1}, {"99999999999", -1}};
    for (auto const& c : ints)
        EXPECT_EQ(BiJi::f_strtoint_ex(c.in), c.want) << (c.in ? std::string(*c.in) : "(absent)");
    // The same failures give 0 for doubles, so a caller cannot tell them from a parsed zero.
    struct DoubleCase {
        std::optional<std::string_view> in;
        double want;
    } const doubles[] = {{"x", 0}, {std::nullopt, 0}, {"2.5", 2.5}, {"-0.25", -0.25}, {"", 0}};
    for (auto const& c : doubles)
        EXPECT_EQ(BiJi::f_strtodouble_ex(c.in), c.want) << (c.in ? std::string(*c.in) : "(absent)");
}

TEST_F(Notes, DelayCallsEyeFirstAfterOneSecondWhateverTheInterval)
{
    std::set<int> intervals;
    // Several seeds, because a single one could not show that the interval really varies.
    for (std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        // A fresh engine per seed, so repeating calls scheduled for an earlier seed cannot reach
        // this one.
        Engine en;
        game_random::set_seed(seed);
        auto& n = en.create_object("notes").add_component<NotesWithTargets>();
        en.step_frame(0.05);
        // Taken after one step, so the checks measure from the call to Delay and not from time
        // zero.
        double const start = en.time().time;
        n.Delay();
        int const every = n.delay_interval();
        ASSERT_GE(every, 3);
        ASSERT_LE(every, 14);
        intervals.insert(every);
        // 19 steps of 0.05 s make 0.95 s, just short of the first call; the single step after the
        // loop reaches 1 s.
        for (int i = 0; i < 19; ++i)
            en.step_frame(0.05);
        EXPECT_TRUE(n.eye_times.empty()) << "seed " << seed << " before 1 s";
        en.step_frame(0.05);
        ASSERT_EQ(n.eye_times.size(), 1u) << "seed " << seed;
        EXPECT_NEAR(n.eye_times[0] - start, 1.0, 1e-9);
        // The extra frame covers a quotient that is cut just below a whole number. An interval of
        // 3 needs 60 frames, so 61 are run, still far from a third call.
        en.run_frames(static_cast<int>(every / 0.05) + 1, 0.05);
        ASSERT_EQ(n.eye_times.size(), 2u) << "seed " << seed;
        // A repeat can only fire on a frame, so it may be late by one 0.05 s step; the rest is
        // rounding slack.
        EXPECT_NEAR(n.eye_times[1] - n.eye_times[0], every, 0.051);
        EXPECT_EQ(n.cancelled_calls, 0) << "函数名 was cancelled at once";
        EXPECT_FALSE(n.is_invoking("函数名"));
        EXPECT_TRUE(n.is_invoking("eye"));
    }
    EXPECT_GT(intervals.size(), 1u) << "the interval is drawn per call";
}

TEST_F(Notes, SetativeEndsInactiveWithItsChildrenSwitchedOn)
{
    auto& o = e.create_object("notes");
    auto& child = e.create_object("child", &o);
    auto& grandchild = e.create_object("grandchild", &child);
    // All three start switched off, so any flag found on afterwards was set by the recipe.
    child.set_active(false);
    grandchild.set_active(false);
    o.set_active(false);
    auto& n = o.add_component<BiJi>();
    n.Setative();
    EXPECT_FALSE(o.active_self());
    EXPECT_TRUE(child.active_self());
    EXPECT_TRUE(grandchild.active_self());
    // The own flag is on, yet the object is not active in effect, because the top object above it
    // is off.
    EXPECT_FALSE(grandchild.active_in_hierarchy());
}

// Waits one game second at a time and counts.
class Ticker : public reef::Component {
public:
    int ticks = 0;
    // Never returns on its own, so the test can watch it hang in a wait while game time stands
    // still.
    Routine count()
    {
        for (;;) {
            co_await game_seconds(1);
            ++ticks;
        }
    }
};

TEST_F(Notes, TimeffStopsGameTimeUntilTheScaleIsSetAgain)
{
    auto& o = e.create_object("notes");
    o.add_component<BiJi>();
    auto& n = *o.get_component<BiJi>();
    auto& t = o.add_component<Ticker>();
    t.start_routine(t.count());
    // One full second has passed and half of the second wait is used up, which the last step of
    // the test relies on.
    e.run_frames(30, 0.05); // 1.5 s
    ASSERT_EQ(t.ticks, 1);
    lines.clear();
    n.Timeff();
    auto const logged = texts();
    ASSERT_EQ(logged.size(), 3u);
    // rfind with position 0 matches only at the start, so this is a prefix check that leaves the
    // number after it free.
    EXPECT_EQ(logged[0].rfind("游戏运行时间", 0), 0u) << logged[0];
    EXPECT_NE(logged[0].find("1.5"), std::string::npos) << logged[0];
    EXPECT_EQ(logged[1].rfind("上一帧所消耗的时间（帧与帧的间隔时间）", 0), 0u) << logged[1];
    EXPECT_EQ(logged[2].rfind("固定时间增量（物理调用时间）0.02", 0), 0u) << logged[2];
    EXPECT_EQ(e.time().time_scale, 0);

    // A speed that would show: at full time scale each 0.05 s step would move the object 5 units.
    n.speed = 100;
    glm::vec3 const before = o.world_position();
    double const game_time = e.time().time;
    // Five seconds of stepping with the scale at 0. Frames go by, but game time must not.
    for (int i = 0; i < 100; ++i) {
        e.step_frame(0.05);
        n.Move();
    }
    EXPECT_EQ(t.ticks, 1) << "game-time waits hold";
    EXPECT_EQ(e.time().time, game_time);
    EXPECT_EQ(o.world_position(), before) << "movement scaled by frame time holds";

    e.set_time_scale(1);
    // 11 frames add 0.55 s to the 1.5 s already counted, just enough to pass the second tick at 2
    // s.
    e.run_frames(11, 0.05);
    EXPECT_EQ(t.ticks, 2);
}

TEST_F(Notes, FunLogsItsStepsNestsOnceAndStopAllEndsItAtTheNextWait)
{
    auto& o = e.create_object("notes");
    auto& n = o.add_component<BiJi>();
    auto& target = e.create_object("target");
    auto& got = target.add_component<Receiver>();
    // The target rests at y 0, below the limit of 5, so the routine's last stage sends it a
    // message and then has to wait.
    n.objs1 = {&target};
    double const dt = 0.125; // exact in binary, so 3 s is 24 frames on the dot
    e.step_frame(dt);
    unsigned long long const start = e.time().frame_count;
    lines.clear();
    n.StartCoroutineff();
    // The bound keeps a routine that never ends from hanging the test; the expected run needs only
    // 56 frames.
    for (int i = 0; i < 200 && e.routine_count() > 0; ++i)
        e.step_frame(dt);
    ASSERT_EQ(e.routine_count(), 0u) << "stop-all ended every routine";

    // Keeps only the routine's own stage lines and counts their frames from the start, so other
    // log output does not disturb the comparison.
    std::vector<std::pair<std::string, unsigned long long>> seen;
    for (auto const& l : lines)
        if (l.text.find("内容") != std::string::npos)
            seen.push_back({l.text, l.frame - start});
    // 3 s are 24 frames; then the end of that frame, the next fixed
    // step, the download of nothing and one frame; then one frame more. The
    // nested routine starts at once, and the one started before stop-all
    // logs its first line before it is stopped at its first wait.
    std::vector<std::pair<std::string, unsigned long long>> const want = {
        {"开始执行的内容", 0},   {"几秒后执行的内容", 24}, {"1帧后执行的内容", 27},
        {"5帧后执行的内容", 28}, {"开始执行的内容", 28},   {"几秒后执行的内容", 52},
        {"1帧后执行的内容", 55}, {"5帧后执行的内容", 56},  {"开始执行的内容", 56},
    };
    // The outer routine logs four lines, the nested one four and the stopped one a single line.
    // The outer one never gets to its own last stage, since the nested run's stop-all ends it too.
    EXPECT_EQ(seen, want);
    EXPECT_EQ(got.messages, 1) << "the last stage ran up to its first wait and no further";
}

TEST_F(Notes, FunVisitsEveryObjectWhenNotStopped)
{
    // Without a wait in the last stage (no object below y 5) the routine
    // ends by itself after stop-all, and the outer one runs its own last
    // stage, also without waiting.
    auto& o = e.create_object("notes");
    auto& n = o.add_component<BiJi>();
    auto& high = e.create_object("high");
    // y 6 is not below 5, so the loop in the last stage is never entered and no message is sent.
    high.local_position = {0, 6, 0};
    auto& got = high.add_component<Receiver>();
    n.objs1 = {&high};
    n.StartCoroutineff();
    for (int i = 0; i < 200 && e.routine_count() > 0; ++i)
        e.step_frame(0.1);
    EXPECT_EQ(e.routine_count(), 0u);
    EXPECT_EQ(got.messages, 0);
    int starts = 0;
    // The comparison adds 1 for each matching line and 0 for the others.
    for (auto const& l : lines)
        starts += l.text == "开始执行的内容";
    EXPECT_EQ(starts, 4) << "outer, nested, and one started before each stop-all";
}

TEST_F(Notes, MeshCombineMergesTheTreeIntoTheOwnFilter)
{
    // One mesh shared by three filters, which also lets the test see whether combining writes to
    // its source.
    auto cube = std::make_shared<Mesh>(make_cube_mesh());
    auto& o = e.create_object("notes");
    o.local_position = {10, 0, 0};
    o.add_component<MeshFilter>().shared_mesh = cube;
    auto& child = e.create_object("child", &o);
    child.local_position = {0, 2, 0};
    child.local_scale = {2, 2, 2};
    child.add_component<MeshFilter>().shared_mesh = cube;
    auto& grandchild = e.create_object("grandchild", &child);
    grandchild.local_position = {0, 0, 1};
    grandchild.add_component<MeshFilter>().shared_mesh = cube;
    auto& n = o.add_component<BiJi>();
    n.MeshCombine();

    auto const& m = *o.get_component<MeshFilter>()->shared_mesh;
    ASSERT_EQ(m.vertices.size(), 3 * cube->vertices.size());
    ASSERT_EQ(m.indices.size(), 3 * cube->indices.size());
    EXPECT_EQ(m.effective_sub_meshes().size(), 1u) << "merged";
    EXPECT_EQ(cube->vertices.size(), 24u) << "the shared source mesh is untouched";
    // Each entry fills a block of k vertices, in the order own, child, grandchild.
    std::size_t const k = cube->vertices.size();
    for (std::size_t i = 0; i < k; ++i) {
        glm::vec3 const v = cube->vertices[i];
        // Expected places are world ones. The grandchild sits 1 along z under a parent scaled by
        // 2, so it lands at 2v plus (0, 0, 2), then (0, 2, 0) from the child and (10, 0, 0) from
        // the top.
        struct Case {
            std::size_t at;
            glm::vec3 want;
        } const cases[] = {
            {i, v + glm::vec3(10, 0, 0)},
            {k + i, v * 2.0f + glm::vec3(10, 2, 0)},
            {2 * k + i, v * 2.0f + glm::vec3(10, 2, 2)},
        };
        for (auto const& c : cases)
            for (int a = 0; a < 3; ++a)
                ASSERT_NEAR(m.vertices[c.at][a], c.want[a], 1e-5f) << "vertex " << c.at;
    }
    // The second block's first index must be shifted by the 24 vertices before it; unshifted, it
    // would draw the first cube again.
    EXPECT_EQ(m.indices[cube->indices.size()], cube->indices[0] + k) << "indices move with their entry";
}

TEST_F(Notes, MeshCombineWithoutOwnFilterSaysWhy)
{
    auto& o = e.create_object("notes");
    // Only the child has a filter, so the refusal is about the object's own filter and not about
    // having nothing to combine.
    e.create_object("child", &o).add_component<MeshFilter>().shared_mesh = std::make_shared<Mesh>(make_cube_mesh());
    o.add_component<BiJi>().MeshCombine();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().text.find("no mesh filter"), std::string::npos);
}

TEST_F(Notes, ClonesKeepLocalValuesOrWorldPositionAsAsked)
{
    auto& templ = e.create_object("obj1");
    templ.rect.is_ui = true;
    templ.rect.anchored_position = {7, 8};
    templ.local_position = {1, 2, 3};
    auto& o = e.create_object("notes");
    // A parent away from the origin with its own depth; at the origin, keeping local values and
    // keeping the world position would look the same.
    o.local_position = {5, 6, 9};
    auto& n = o.add_component<BiJi>();
    n.obj1 = &templ;

    SceneObject* c = n.Instantiate();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->name(), "obj1(Clone)");
    EXPECT_EQ(c->parent(), &o);
    EXPECT_EQ(c->local_position, glm::vec3(5, 6, 0)) << "local values kept, not the world position";
    EXPECT_EQ(c->rect.anchored_position, glm::vec2(360.3f, 0));

    std::size_t const roots = e.roots().size();
    n.Instantiation();
    // Three of the four clones stay roots; the fourth is the second child checked below, after the
    // one from Instantiate.
    EXPECT_EQ(e.roots().size(), roots + 3);
    EXPECT_EQ(templ.rect.anchored_position, glm::vec2(0, 0)) << "the third step moved the template's rectangle";
    ASSERT_EQ(o.children().size(), 2u);
    SceneObject& fourth = *o.children().back();
    // Moved to the world origin, then its rectangle to the parent's centre:
    // the last write wins for x and y, and the depth is the parent's.
    EXPECT_EQ(fourth.local_position, glm::vec3(-5, -6, 0));
    EXPECT_EQ(fourth.rect.anchored_position, glm::vec2(0, 0));
    // The local depth of 0 leaves the clone at its parent's depth, 9.
    EXPECT_EQ(fourth.world_position(), glm::vec3(0, 0, 9));
    // roots was the count before the call, so this index is the second new root. It stands at the
    // origin although its template was at (1, 2, 3).
    SceneObject& second = *e.roots()[roots + 1];
    EXPECT_EQ(second.world_position(), glm::vec3(0, 0, 0));

    n.obj1 = nullptr;
    EXPECT_EQ(n.Instantiate(), nullptr);
}

TEST_F(Notes, CreationSetsTheDeviceAndCountsACollection)
{
    // The counter is process-wide and other tests raise it, so only the difference is checked.
    auto const before = garbage_collection_requests();
    e.create_object("notes").add_component<BiJi>();
    EXPECT_EQ(device().vsync_count, 0);
    EXPECT_EQ(device().target_frame_rate, 30);
    EXPECT_EQ(device().sleep_timeout, -1);
    EXPECT_EQ(garbage_collection_requests(), before + 1);
    ASSERT_FALSE(lines.empty());
    // Just the prefix is compared, because the number depends on how many components were made
    // before.
    EXPECT_EQ(lines.front().text.rfind("BiJi instance id ", 0), 0u);
}

TEST_F(Notes, CursorAndResult)
{
    auto& o = e.create_object("notes");
    auto& text = o.add_component<Text>();
    auto& other = e.create_object("other");
    auto& n = o.add_component<BiJi>();
    n.Object = &other;
    n.Screenff();
    EXPECT_FALSE(device().cursor_locked);
    // Gives the frame time that Result turns into alpha: 10 - 10 * 0.05 is 9.5.
    e.step_frame(0.05);
    n.Result();
    EXPECT_FALSE(device().cursor_visible);
    EXPECT_FALSE(other.active_self());
    EXPECT_EQ(text.color.r, 1);
    EXPECT_EQ(text.color.g, 0);
    EXPECT_NEAR(text.color.a, 9.5f, 1e-5f);
}

TEST_F(Notes, PreferencesAreAllDeletedAtTheEnd)
{
    // A key the recipe never names; its loss shows that all preferences are wiped and not only the
    // recipe's own.
    prefs::set_string("other", "kept until the end");
    e.create_object("notes").add_component<BiJi>().plaerperfsff();
    EXPECT_FALSE(prefs::has_key("设置文件名"));
    EXPECT_FALSE(prefs::has_key("other"));
}

TEST_F(Notes, LoadlevelLoadsScene01OpensTheAddressAndCapturesTheScreen)
{
    std::vector<std::string> opened;
    // Records the address in place of opening it. The handler refers to a local list, and TearDown
    // replaces it.
    set_open_url_handler([&](std::string const& u) { opened.push_back(u); });
    std::vector<std::string> built;
    e.register_scene("02", [&](Engine&) { built.push_back("02"); });
    e.register_scene("Scene01", [&](Engine&) { built.push_back("Scene01"); });
    e.register_scene("start", [](Engine& en) {
        auto& n = en.create_object("notes").add_component<BiJi>();
        n.url = "https://snippets.example.test/";
    });
    Renderer renderer(RendererOptions{64, 48, {}});
    e.add_system(renderer, {FrameStage::render});
    e.load_scene_now("start");
    // Runs the render stage once before the recipe asks the renderer for its frame.
    e.step_frame(0.05);
    e.find("notes")->get_component<BiJi>()->Loadlevel();
    // The requested loads take hold during this step, and the later of the two requests names the
    // final scene.
    e.step_frame(0.05);
    EXPECT_EQ(e.scene_name(), "Scene01");
    EXPECT_EQ(opened, std::vector<std::string>{"https://snippets.example.test/"});
    auto const shot = dir.path() / "screen.png";
    ASSERT_TRUE(std::filesystem::exists(shot));
    EXPECT_GT(std::filesystem::file_size(shot), 8u);
    // The renderer is local and is destroyed before the fixture's engine, so it must be taken out
    // first.
    e.remove_system(renderer);
}

TEST_F(Notes, LoadlevelWithoutRendererOrAddressSaysWhy)
{
    e.register_scene("Scene01", [](Engine&) {});
    e.register_scene("02", [](Engine&) {});
    auto& n = e.create_object("notes").add_component<BiJi>();
    // One call must yield both messages: a missing address is logged and the method goes on to
    // look for a renderer.
    n.Loadlevel();
    std::string all;
    for (auto const& l : lines)
        all += l.text + "\n";
    EXPECT_NE(all.find("no web address"), std::string::npos) << all;
    EXPECT_NE(all.find("no renderer"), std::string::npos) << all;
}

TEST_F(Notes, FindStoresTaggedObjectsParentAndColliders)
{
    auto& father = e.create_object("父");
    auto& son = e.create_object("子", &father);
    (void)son;
    // Created before the sprite, because the test expects the first tagged object and the list in
    // creation order.
    auto& tagged = e.create_object("tagged");
    tagged.set_tag("标签名");
    auto mat = std::make_shared<Material>();
    // Between them, the two tagged objects cover both branches of the recolouring, material and
    // sprite.
    tagged.add_component<MeshRenderer>().material = mat;
    auto& sprite = e.create_object("sprite");
    sprite.set_tag("标签名");
    auto& s = sprite.add_component<SpriteRenderer>();
    auto& box = e.create_object("box").add_component<BoxCollider>();
    auto& ball = e.create_object("ball").add_component<SphereCollider>();
    auto& n = e.create_object("notes").add_component<BiJi>();
    n.Find();
    EXPECT_EQ(n.trans, &father);
    EXPECT_EQ(n.obj, &tagged);
    EXPECT_EQ(n.objs, (std::vector<SceneObject*>{&tagged, &sprite}));
    EXPECT_EQ(mat->color, (Color{0, 0, 0, 1}));
    EXPECT_EQ(s.color, (Color{0, 0, 0, 1}));
    EXPECT_EQ(n.collider1, &box);
    EXPECT_EQ(n.collider2.size(), 2u);
    EXPECT_TRUE(box.is_trigger);
    EXPECT_TRUE(ball.is_trigger);

    // An engine without any of the sought objects: the results must be null or empty, and nothing
    // may be dereferenced.
    Engine empty;
    auto& m = empty.create_object("notes").add_component<BiJi>();
    m.Find();
    EXPECT_EQ(m.trans, nullptr);
    EXPECT_EQ(m.collider1, nullptr);
    EXPECT_TRUE(m.objs.empty());
}

TEST_F(Notes, RandomffIsTheSameAfterEverySeeding)
{
    auto& o = e.create_object("notes");
    auto& n = o.add_component<BiJi>();
    lines.clear();
    n.Randomff();
    auto const first = texts();
    glm::vec3 const at = o.world_position();
    // Moves the generator to another state, so equal results can only come from the recipe's own
    // seeding.
    game_random::set_seed(99);
    (void)game_random::value();
    lines.clear();
    n.Randomff();
    EXPECT_EQ(texts(), first);
    EXPECT_EQ(o.world_position(), at);
    // A point in the unit circle scaled by 5 lies at most 5 from the origin.
    EXPECT_LE(glm::length(glm::vec2(at)), 5.0f);
    EXPECT_EQ(at.z, 0);
    ASSERT_EQ(first.size(), 3u);
    // The second logged line is the integer draw, whose upper bound 10 is exclusive.
    int const drawn = std::stoi(first[1]);
    EXPECT_GE(drawn, 0);
    EXPECT_LT(drawn, 10);
}

TEST_F(Notes, DebuglogLogsTheClampedValues)
{
    e.create_object("notes").add_component<BiJi>();
    // Drops the lines logged at creation, so only the recipe's own output is compared.
    lines.clear();
    e.find("notes")->get_component<BiJi>()->debuglog();
    EXPECT_EQ(texts(), (std::vector<std::string>{"2", "1"}));
}

TEST_F(Notes, DestroyLeavesNothingBehind)
{
    auto& o = e.create_object("notes");
    e.create_object("child", &o);
    o.add_component<BoxCollider>();
    o.add_component<BiJi>().Destroy();
    // The object can still be asked right after the call, because it is only marked until the
    // frame ends.
    EXPECT_TRUE(o.destroyed());
    e.run_frames(3, 0.05);
    EXPECT_EQ(e.find("notes"), nullptr);
    EXPECT_EQ(e.find("child"), nullptr);
    // 120 steps of 0.05 s are 6 s, so the timed destruction comes due after its object is long
    // gone.
    e.run_frames(120, 0.05); // past the 5-s destruction of a freed object
    EXPECT_TRUE(e.roots().empty());
}

TEST_F(Notes, Update2PinsTheBodyAndTakesTheHorizontalAxis)
{
    auto& o = e.create_object("notes");
    // Starting away from the origin makes the reset to (0, 0) visible.
    o.local_position = {3, 4, 0};
    auto& body = o.add_component<RigidBody2D>();
    auto& n = o.add_component<BiJi>();
    e.input().feed_key_down("right");
    e.input().feed_key_down("up");
    e.step_frame(0.05);
    n.Update2();
    EXPECT_EQ(body.position(), glm::vec2(0, 0));
    EXPECT_EQ(body.velocity(), glm::vec2(1, 0)) << "the vertical axis is lost in the 2D conversion";
    // Still asleep although a velocity has just been set.
    EXPECT_TRUE(body.is_sleeping());
    e.input().feed_key_down("space");
    e.step_frame(0.05);
    n.Update2();
    EXPECT_FALSE(body.is_sleeping()) << "space this frame wakes it";
}

TEST_F(Notes, TheBackButtonLeavesOnlyOnceAllowed)
{
    int kills = 0;
    // Counts the requests to quit instead of ending the test process.
    Bootstrap::set_kill_hook_for_tests([&] { ++kills; });
    auto& n = e.create_object("notes").add_component<BiJi>();
    e.input().feed_key_tap("escape");
    e.run_frames(3);
    EXPECT_EQ(kills, 0);
    n.anzuoanjian();
    // Frames without a key show that the tap made before permission was not remembered.
    e.run_frames(2);
    EXPECT_EQ(kills, 0) << "no key, no quit";
    e.input().feed_key_tap("escape");
    e.run_frames(3);
    EXPECT_EQ(kills, 1);
    // The hook is global and refers to a local counter, so it must be cleared before the test
    // returns.
    Bootstrap::set_kill_hook_for_tests({});
}

TEST_F(Notes, PointerDarkensTheMaterialAndDragMovesTheObject)
{
    e.create_object("camera").add_component<Camera>();
    auto& o = e.create_object("notes");
    o.local_position = {1, 1, 3};
    auto mat = std::make_shared<Material>();
    o.add_component<MeshRenderer>().material = mat;
    auto& n = o.add_component<BiJi>();
    struct Case {
        PointerKind kind;
        bool darkens;
    } const cases[] = {{PointerKind::enter, true},
                       {PointerKind::exit, true},
                       {PointerKind::down, true},
                       {PointerKind::up, false},
                       {PointerKind::click, false}};
    for (auto const& c : cases) {
        // Back to white before each event, so one kind cannot pass on the colour left by another.
        mat->color = {1, 1, 1, 1};
        n.on_pointer({c.kind, {0, 0}});
        EXPECT_EQ(mat->color == (Color{0, 0, 0, 0}), c.darkens) << static_cast<int>(c.kind);
    }
    glm::vec2 const screen{500, 300};
    n.on_pointer({PointerKind::drag, screen});
    // Computed with the same camera call the recipe uses, so this checks that x and y are taken
    // over and z 3 becomes 0, not the projection itself.
    glm::vec3 const want = main_camera(e)->screen_to_world(screen);
    EXPECT_EQ(o.world_position(), glm::vec3(want.x, want.y, 0));
}

} // namespace
