// The plane shooter as built for players: the hall's entry, real colliders
// and contacts, the game-over panel and its ways out, driven through input.
#include "scenes/scenes.hpp"

#include "engine/base/random.hpp"
#include "engine/physics/physics_systems.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/object_template.hpp"
#include "engine/scene/ui_elements.hpp"
#include "minigame/background_loop.hpp"
#include "minigame/enemy.hpp"
#include "minigame/plane_control.hpp"
#include "minigame/scene_control.hpp"

#include <gtest/gtest.h>

#include <functional>

using namespace reef;

namespace {

// A fixed step of 20 ms, so 50 frames make one game second and the waits below can be counted in
// frames.
constexpr double dt = 1.0 / 50;

class BattleScene : public ::testing::Test {
protected:
    // Declared before the engine because members are destroyed in reverse order; swapping the two
    // would take the physics away while the engine still exists.
    PhysicsSystems physics; // outlives the engine
    Engine e;

    void SetUp() override
    {
        // Seeded before any scene loads, so each test starts from the same random state.
        game_random::set_seed(7);
        physics.attach(e);
        e.set_screen_size({720, 1280});
        register_scenes(e);
        e.load_scene_now("init");
        e.step_frame(dt);
    }
    void TearDown() override
    {
        // The controller survives loads; the next test starts without it.
        if (auto* c = 场景控制脚本::_instance.get())
            e.destroy(c->object());
        e.step_frame(dt);
    }

    // Presses and releases at the centre of the UI object, both within one frame, then steps that
    // frame. A missing path fails the assertion, which leaves only this helper and not the calling
    // test. Callers that expect a scene change step one more frame afterwards.
    void click(char const* path)
    {
        SceneObject* o = e.find(path);
        ASSERT_NE(o, nullptr) << path;
        glm::vec2 at = e.ui_to_screen(o->ui_center());
        e.input().feed_pointer_down(at.x, at.y);
        e.input().feed_pointer_up(at.x, at.y);
        e.step_frame(dt);
    }
    // Frames until done() holds, for at most the given game seconds.
    bool run_until(std::function<bool()> done, double seconds)
    {
        double until = e.time().time + seconds;
        while (!done() && e.time().time < until)
            e.step_frame(dt);
        // Asked once more after the loop, so a condition met by the very last frame still counts.
        // The condition must therefore be harmless to call repeatedly.
        return done();
    }
    void run(double seconds)
    {
        double until = e.time().time + seconds;
        // The tolerance absorbs rounding in the summed frame times, which could otherwise cost an
        // extra frame. At normal speed 3.1 s is 155 frames, while 1.05 s is 52.5 and so runs 53.
        while (e.time().time < until - 1e-9)
            e.step_frame(dt);
    }
    std::string text(char const* path)
    {
        // A missing object or label yields a marker text, so the comparison fails readably instead
        // of following a null pointer.
        auto* o = e.find(path);
        return o && o->get_component<Text>() ? o->get_component<Text>()->text() : "<none>";
    }
    int count(std::string const& name)
    {
        int n = 0;
        e.for_each_object([&](SceneObject& o) { n += o.name() == name; });
        return n;
    }
    // Goes from the hall into a running game. The countdown takes three seconds, and the 0.1 s on
    // top leaves five frames of margin before the start flag is checked.
    void enter_and_start()
    {
        click("Canvas/BattleButton");
        e.step_frame(dt);
        ASSERT_EQ(e.scene_name(), battle_scene);
        run(3.1);
        ASSERT_TRUE(场景控制脚本::_instance && 场景控制脚本::_instance->开始);
    }
    // Clears the sky so only what a test places flies.
    void stop_spawning() { 场景控制脚本::_instance->停止委托(); }
    // The kind is an index into the list filled by make_scene_control: 0 scout, 1 bomber, 2 boss.
    // The rotation given is the identity, with w first; scouts and bombers replace it when their
    // EnemyCourse starts.
    SceneObject& place_enemy(std::size_t kind, glm::vec3 at)
    {
        return 场景控制脚本::_instance->敌人[kind]->instantiate_at(at, glm::quat(1, 0, 0, 0));
    }
};

} // namespace

TEST_F(BattleScene, TheHallLeadsIntoACountdownThenTheGameRuns)
{
    click("Canvas/BattleButton");
    e.step_frame(dt);
    EXPECT_EQ(e.scene_name(), battle_scene);
    EXPECT_EQ(count("SceneControl"), 1);
    EXPECT_EQ(text("Canvas/Countdown"), "3");
    run(1.05);
    EXPECT_EQ(text("Canvas/Countdown"), "2");
    // Together with the 1.05 s above this passes the three second mark.
    run(2.05);
    EXPECT_FALSE(e.find("Canvas/Countdown")->active_self());
    EXPECT_TRUE(场景控制脚本::_instance->开始);
    EXPECT_GE(count("Missile(Clone)"), 2) << "the plane fires as soon as the game runs";
    // Index 2 is the music, because the sounds are added in the order volley, blast, music.
    EXPECT_TRUE(场景控制脚本::_instance->音效[2]->is_playing()) << "the background music";
}

TEST_F(BattleScene, MissilesStrikeEnemiesThroughTheirCollidersForPoints)
{
    enter_and_start();
    stop_spawning();
    glm::vec3 plane = e.find("Plane")->world_position();
    // A scout straight above the left gun.
    place_enemy(0, plane + glm::vec3(-0.28f, 2.5f, 0));
    // The scout turns towards the plane by atan2(0.28, 2.5), about 6.4 degrees, so it stays close
    // to the left gun's line. It has one hit point, so a single missile is enough.
    ASSERT_TRUE(run_until([&] { return count("Scout(Clone)") == 0; }, 0.6));
    EXPECT_EQ(text("Canvas/ScoreBox/Score"), "10");
    EXPECT_EQ(背景循环脚本::_instance->分数, 10);
    EXPECT_GE(count("Explosion(Clone)"), 1);
    // Six pictures at 18 a second last a third of a second, well inside this wait.
    run(0.6);
    EXPECT_EQ(count("Explosion(Clone)"), 0) << "an explosion removes itself after its frames";

    // A bomber takes four hits before it goes.
    place_enemy(1, plane + glm::vec3(0.28f, 2.8f, 0));
    run(0.6);
    EXPECT_EQ(count("Bomber(Clone)"), 0);
    // The scout's 10 points plus the bomber's 30.
    EXPECT_EQ(text("Canvas/ScoreBox/Score"), "40");
}

TEST_F(BattleScene, AnEnemyOnThePlaneEndsTheGameAndThePanelLeadsOut)
{
    enter_and_start();
    stop_spawning();
    auto* control = 场景控制脚本::_instance.get();
    SceneObject* plane = e.find("Plane");
    // From the side, out of the guns' line.
    place_enemy(0, plane->world_position() + glm::vec3(1.2f, 0.6f, 0));
    // Moving the plane by the same 1.2 puts the scout 0.6 above its centre. The scout's radius of
    // 0.38 and half the plane's height, 0.4, add up to 0.78, so the colliders overlap at once.
    plane->set_world_position(plane->world_position() + glm::vec3(1.2f, 0, 0));
    ASSERT_TRUE(run_until([&] { return e.find("Plane") == nullptr; }, 0.5)) << "the plane is gone";
    EXPECT_EQ(count("PlaneExplosion(Clone)"), 1);
    EXPECT_FALSE(control->开始);
    // The panel slides in from 700 at 2400 a second, about 0.3 s, so its buttons are at rest
    // before the click below.
    run(0.5);
    ASSERT_TRUE(e.find("Canvas/GameOver")->active_self());
    EXPECT_EQ(text("Canvas/GameOver/Total"), "total points:0");

    click("Canvas/GameOver/RestartButton");
    e.step_frame(dt);
    EXPECT_EQ(e.scene_name(), battle_scene);
    EXPECT_EQ(场景控制脚本::_instance.get(), control) << "a restart keeps the one controller";
    EXPECT_EQ(text("Canvas/Countdown"), "3");
    EXPECT_NE(e.find("Plane"), nullptr);
    run(3.1);
    EXPECT_TRUE(control->开始);

    // Ends the second game directly; only the way out to the hall matters from here.
    背景循环脚本::_instance->游戏结束();
    run(0.5);
    click("Canvas/GameOver/HallButton");
    e.step_frame(dt);
    EXPECT_EQ(e.scene_name(), "init");
    EXPECT_EQ(count("SceneControl"), 0);
    EXPECT_EQ(场景控制脚本::_instance.get(), nullptr);
}

TEST_F(BattleScene, APlaneThatNeverMovesIsHitAndTheScoreStopsWithTheGame)
{
    enter_and_start();
    // No input at all: crossing scouts and the aimed shots find it.
    ASSERT_TRUE(run_until([&] { return e.find("Plane") == nullptr; }, 60)) << "still alive after 60 s";
    // Missiles in flight still strike what is left; the score no longer moves.
    run(3);
    ASSERT_TRUE(e.find("Canvas/GameOver")->active_self());
    // The total and the running score are separate labels, so points added after the end would
    // show up as a difference.
    EXPECT_EQ(text("Canvas/GameOver/Total"), "total points:" + text("Canvas/ScoreBox/Score"));
}

TEST_F(BattleScene, ThePauseStopsTheGameUntilResumedAndLeadsToTheHall)
{
    enter_and_start();
    SceneObject* plane = e.find("Plane");
    glm::vec3 const at = plane->world_position();
    click("Canvas/PauseButton");
    ASSERT_TRUE(e.find("Canvas/Paused")->active_self());
    EXPECT_EQ(e.time().time_scale, 0);
    // A drag while paused does not move the plane.
    e.input().feed_pointer_down(360, 1100);
    // A frame after each pointer event lets press, move and release be seen one after the other,
    // as in a real drag.
    e.step_frame(dt);
    e.input().feed_pointer_move(500, 900);
    e.step_frame(dt);
    e.input().feed_pointer_up(500, 900);
    e.step_frame(dt);
    EXPECT_EQ(plane->world_position(), at);

    e.input().feed_key_tap("escape"); // the back key resumes
    e.step_frame(dt);
    e.step_frame(dt);
    EXPECT_FALSE(e.find("Canvas/Paused")->active_self());
    EXPECT_EQ(e.time().time_scale, 1);

    e.input().feed_key_tap("escape"); // and pauses again
    e.step_frame(dt);
    e.step_frame(dt);
    ASSERT_TRUE(e.find("Canvas/Paused")->active_self());
    click("Canvas/Paused/HallButton");
    e.step_frame(dt);
    EXPECT_EQ(e.scene_name(), "init");
    // Leaving from the pause must restore the time scale, or the hall would start with game time
    // stopped.
    EXPECT_EQ(e.time().time_scale, 1);
    EXPECT_EQ(场景控制脚本::_instance.get(), nullptr);
}
