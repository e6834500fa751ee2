/*
 * Plays the battle in a real engine with fixed 0.02 s steps and a fixed random seed. SetUp builds
 * the templates, enters a lobby that creates the controller, then loads the battle, the way the
 * controller gets there in play. Tests move time forward with run_until() and read the results
 * from labels, object counts and sound play counts. Contacts are passed straight to on_contact(),
 * and templates are changed or cloned directly where a test needs a particular enemy.
 */
#include "minigame/background_loop.hpp"
#include "minigame/enemy.hpp"
#include "minigame/missile.hpp"
#include "minigame/plane_control.hpp"
#include "minigame/scene_control.hpp"

#include "engine/base/log.hpp"
#include "engine/base/random.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/engine.hpp"
#include "engine/scene/object_template.hpp"
#include "engine/scene/ui_elements.hpp"
#include "core/bootstrap.hpp"

#include <gtest/gtest.h>

using namespace reef;

namespace {

constexpr double dt = 0.02;

// The battle scene's logic without pictures or physics: contacts are handed
// to the actors as the physics system would.
class Battle : public ::testing::Test {
protected:
    Engine e;
    std::shared_ptr<ObjectTemplate> enemy_a, enemy_b, boss, missile, boom;
    SoundSource* volley = nullptr;
    SoundSource* blast = nullptr;
    SoundSource* music = nullptr;

    void SetUp() override
    {
        // Makes the random spawns repeat from run to run.
        game_random::set_seed(1);
        e.set_screen_size({720, 1280});
        boom = std::make_shared<ObjectTemplate>(e, "Boom");
        boom->root().add_component<销毁>();
        // The arguments are speed, points and hit points. The points differ per template, so a
        // score tells which enemy gave it.
        enemy_a = enemy_template("Enemy1", 2, 10, 1);
        enemy_b = enemy_template("Enemy2", 3, 20, 1);
        boss = enemy_template("Boss", 1, 500, 30);
        missile = std::make_shared<ObjectTemplate>(e, "Missile");
        auto& m = missile->root().add_component<导弹脚本>();
        m.速度 = 12;
        m.爆炸效果 = boom;
        e.register_scene("init", [](Engine& en) { en.create_object("hall"); });
        e.register_scene(battle_scene, [this](Engine& en) { build(en); });
        // The controller lives in the scene that leads to the battle.
        e.register_scene("lobby", [this](Engine& en) {
            auto& c = en.create_object("SceneControl").add_component<场景控制脚本>();
            // The boss comes last, after the two ordinary enemies.
            c.敌人 = {enemy_a, enemy_b, boss};
            volley = &en.create_object("volley", &c.object()).add_component<SoundSource>();
            blast = &en.create_object("blast", &c.object()).add_component<SoundSource>();
            music = &en.create_object("music", &c.object()).add_component<SoundSource>();
            // The order matters, because sounds are played by index: a destroyed enemy asks for 1,
            // which is the blast.
            c.音效 = {volley, blast, music};
        });
        // The lobby needs a frame of its own before the battle loads: the battle finds the
        // controller through its _instance and does not create one.
        e.load_scene_now("lobby");
        e.step_frame(dt);
        e.load_scene_now(battle_scene);
        e.step_frame(dt); // the battle's first frame: its countdown starts
        start = e.time().time;
    }
    // The time after the battle's first frame. Tests count the countdown and the spawns from here,
    // not from the engine's zero.
    double start = 0;

    std::shared_ptr<ObjectTemplate> enemy_template(std::string name, float speed, int points, int hp)
    {
        auto t = std::make_shared<ObjectTemplate>(e, name);
        t->root().set_tag(enemy_tag);
        auto& s = t->root().add_component<敌人脚本>();
        s.速度 = speed;
        s.自身分数 = points;
        s.血量 = hp;
        s.爆炸效果 = boom;
        return t;
    }

    // Runs at each load of the battle scene, so a restart gets new tiles, labels and plane while
    // the controller stays the same.
    void build(Engine& en)
    {
        en.create_object("Main Camera").add_component<Camera>().orthographic_size = 5;
        auto& canvas = en.create_object("Canvas");
        canvas.rect = {{0, 0}, {720, 1280}, true};
        auto& loop = en.create_object("Loop", &canvas).add_component<背景循环脚本>();
        loop.背景速度 = 100;
        for (int i = 0; i < 2; ++i) {
            auto& tile = en.create_object("Tile" + std::to_string(i), &canvas);
            // The tiles start at 0 and 1358, one height apart, which is the spacing the leapfrog
            // keeps.
            tile.rect = {{0, i * tile_height}, {720, tile_height}, true};
            loop.背景组.push_back(&tile);
        }
        auto label = [&](char const* name, char const* text) {
            auto& o = en.create_object(name, &canvas);
            o.rect = {{0, 0}, {400, 80}, true};
            return &o.add_component<Text>(text);
        };
        loop.倒计时 = label("Countdown", "3");
        loop.记分 = label("Score", "0");
        loop.总分 = label("Total", "");
        loop.结束动画 = &en.create_object("GameOver", &canvas).add_component<Animator>();
        auto& plane = en.create_object("Plane");
        plane.local_position = {0, -3, 0};
        auto& p = plane.add_component<飞机控制>();
        p.潜艇控制 = &plane;
        p.导弹 = missile;
        p.爆炸效果 = boom;
        // Two muzzles, so each volley is two missiles.
        for (float side : {-0.3f, 0.3f}) {
            auto& muzzle = en.create_object("Muzzle", &plane);
            muzzle.local_position = {side, 0.5f, 0};
            p.射位.push_back(&muzzle);
        }
    }

    void run_until(double t)
    {
        // The tolerance absorbs rounding from adding 0.02 many times; without it a time just short
        // of t would cost one step too many.
        while (e.time().time < t - 1e-9)
            e.step_frame(dt);
    }
    int count(std::string const& name) const
    {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise. Clones are named after their template
        // with "(Clone)" appended, so templates and clones do not mix in the counts.
        e.for_each_object([&](SceneObject& o) { n += o.name() == name; });
        return n;
    }
    背景循环脚本& loop() { return *背景循环脚本::_instance.get(); }
    // Null once the plane has been destroyed, which the game-over test relies on. Call it anew
    // instead of keeping the pointer.
    飞机控制* plane() { return e.find("Plane") ? e.find("Plane")->get_component<飞机控制>() : nullptr; }
    glm::vec2 world_to_screen(glm::vec3 w) { return main_camera(e)->world_to_screen(w); }
};

} // namespace

// Checks the timetable from the scene's start: labels at 1 and 2 s, the game at 3 s, the first
// enemy at 4 s and the first boss at 3 + 60 = 63 s. The extra dt lets the step in which a call
// falls due complete.
TEST_F(Battle, CountdownThenSpawnsAtTheirTimes)
{
    auto* label = e.find("Canvas/Countdown");
    run_until(start + 1.0 + dt);
    EXPECT_EQ(label->get_component<Text>()->text(), "2");
    run_until(start + 2.0 + dt);
    EXPECT_EQ(label->get_component<Text>()->text(), "1");
    EXPECT_FALSE(场景控制脚本::_instance->开始);
    run_until(start + 3.0 + dt);
    EXPECT_FALSE(label->active_self());
    EXPECT_TRUE(场景控制脚本::_instance->开始);
    EXPECT_EQ(count("Enemy1(Clone)") + count("Enemy2(Clone)"), 0);
    run_until(start + 4.0 + dt);
    EXPECT_EQ(count("Enemy1(Clone)") + count("Enemy2(Clone)"), 1) << "the first enemy 4 s after the scene starts";
    run_until(start + 62.9);
    EXPECT_EQ(count("Boss(Clone)"), 0);
    run_until(start + 63.0 + dt);
    EXPECT_EQ(count("Boss(Clone)"), 1) << "the first boss 60 s after the game starts";
}

TEST_F(Battle, SpawnsComeEveryHalfSecondFromBothTemplatesInsideTheRange)
{
    run_until(start + 3.0 + dt); // the game runs
    int a = 0, b = 0;
    // Spawns by hand, with no frame in between, so the enemies are still exactly where they were
    // placed and y can be compared for equality. Both kinds must exceed 70 of 200, which catches a
    // choice that favours one template.
    for (int i = 0; i < 200; ++i)
        场景控制脚本::_instance->生成敌人();
    e.for_each_object([&](SceneObject& o) {
        if (o.name() == "Enemy1(Clone)" || o.name() == "Enemy2(Clone)") {
            (o.name() == "Enemy1(Clone)" ? a : b)++;
            EXPECT_LE(std::abs(o.world_position().x), spawn_half_width);
            EXPECT_EQ(o.world_position().y, spawn_y);
        }
    });
    EXPECT_GT(a, 70);
    EXPECT_GT(b, 70);
    e.for_each_object([&](SceneObject& o) {
        if (o.name() == "Enemy1(Clone)" || o.name() == "Enemy2(Clone)")
            e.destroy(o);
    });

    // Held still, so none leaves the field while they are counted.
    for (auto* t : {enemy_a.get(), enemy_b.get()})
        t->root().get_component<敌人脚本>()->速度 = 0;
    auto enemies = [&] { return count("Enemy1(Clone)") + count("Enemy2(Clone)"); };
    // Sampling halfway between two spawns keeps rounding from moving one across the limit. From
    // 4.25 to 6.25 the spawns are those at 4.5, 5.0, 5.5 and 6.0.
    run_until(start + 4.25); // past the first spawn
    int before = enemies();
    run_until(start + 6.25);
    EXPECT_EQ(enemies() - before, 4) << "every 0.5 s";

    // The new schedule has its first spawn 1 s later, at about 7.25, so both are running by 7.5.
    // Two spawns a second from each over 2 s make 8.
    场景控制脚本::_instance->start_step(); // a second schedule doubles the rate
    run_until(start + 7.5);
    before = enemies();
    run_until(start + 9.5);
    EXPECT_EQ(enemies() - before, 8);
}

TEST_F(Battle, TilesLeapfrogAtExactlyTheirHeight)
{
    run_until(start + 3.0 + dt);
    ASSERT_TRUE(场景控制脚本::_instance->开始);
    auto& tiles = loop().背景组;
    // 100 * 0.02 = 2 a frame. Tile 0 goes from -1357 to -1359 and jumps to 1357. Tile 1 goes from
    // -1356 to exactly -1358 and jumps to 1358, then moves on to 1356 in the next frame.
    float step = static_cast<float>(100 * dt); // 背景速度 100
    tiles[0]->rect.anchored_position.y = -tile_height + step / 2;
    tiles[1]->rect.anchored_position.y = -tile_height + step;
    e.step_frame(dt);
    EXPECT_NEAR(tiles[0]->rect.anchored_position.y, tile_height - step / 2, 1e-3);
    EXPECT_NEAR(tiles[1]->rect.anchored_position.y, tile_height, 1e-3) << "exactly at the edge moves up too";
    e.step_frame(dt);
    EXPECT_NEAR(tiles[1]->rect.anchored_position.y, tile_height - step, 1e-3);
}

TEST_F(Battle, FirstVolleyInTheFirstRunningFrameThenEveryTenthOfASecond)
{
    // Stops half a step early, so the game has certainly not started and no missile may exist yet.
    run_until(e.time().time + 3.0 - dt / 2);
    EXPECT_EQ(count("Missile(Clone)"), 0);
    EXPECT_EQ(volley->play_count(), 0);
    e.step_frame(dt); // 开始游戏 falls due in the timed calls, after the plane's frame
    e.step_frame(dt);
    EXPECT_EQ(count("Missile(Clone)"), 2) << "the interval ran out during the countdown";
    EXPECT_EQ(volley->play_count(), 1);
    // Five steps of 0.02 s make the 0.1 s between volleys. The first pair is still in flight,
    // hence four missiles.
    for (int i = 0; i < 5; ++i)
        e.step_frame(dt);
    EXPECT_EQ(volley->play_count(), 2) << "0.1 s later, not earlier";
    EXPECT_EQ(count("Missile(Clone)"), 4);
}

TEST_F(Battle, DragMovesByTheFingersDisplacementInsideTheField)
{
    run_until(e.time().time + 3.0 + dt);
    auto* p = plane();
    glm::vec3 origin = p->object().world_position();
    // Fingers are fed in screen pixels, while the plane is checked in world units. Converting
    // through the camera lets the test say how far the plane should move.
    glm::vec2 s = world_to_screen(origin);
    e.input().feed_pointer_down(s.x, s.y);
    // One frame for the press and one for holding it: neither has a displacement, so the plane
    // must stay exactly where it was.
    e.step_frame(dt);
    e.step_frame(dt);
    EXPECT_EQ(p->object().world_position(), origin) << "pressing and holding does not move it";

    glm::vec2 right = world_to_screen(origin + glm::vec3(1, 0.5f, 0));
    e.input().feed_pointer_move(right.x, right.y);
    e.step_frame(dt);
    EXPECT_NEAR(p->object().world_position().x, origin.x + 1, 1e-3);
    EXPECT_NEAR(p->object().world_position().y, origin.y + 0.5f, 1e-3);

    // Far outside the field in both directions, so each axis is clamped on its own. The vertical
    // limits are separate constants, the horizontal ones mirror each other.
    glm::vec2 far = world_to_screen({40, 40, 0});
    e.input().feed_pointer_move(far.x, far.y);
    e.step_frame(dt);
    EXPECT_EQ(p->object().world_position(), glm::vec3(plane_max_x, plane_max_y, 0));
    glm::vec2 low = world_to_screen({-80, -80, 0});
    e.input().feed_pointer_move(low.x, low.y);
    e.step_frame(dt);
    EXPECT_EQ(p->object().world_position(), glm::vec3(-plane_max_x, plane_min_y, 0));

    // Lifting and pressing at another place must start a new drag from there, not measure the
    // distance from the old finger position.
    glm::vec3 kept = p->object().world_position();
    e.input().feed_pointer_up(low.x, low.y);
    e.step_frame(dt);
    e.input().feed_pointer_down(360, 200);
    e.step_frame(dt);
    EXPECT_EQ(p->object().world_position(), kept) << "pressing elsewhere does not make it jump";
}

TEST_F(Battle, ThirdHitDestroysAStrongEnemyForPointsAndTheLabelFollows)
{
    // The game has to be running, because 销毁 gives no points before or after it.
    run_until(e.time().time + 3.0 + dt);
    auto& strong = enemy_b->instantiate_at({0, 2, 0}, glm::quat(1, 0, 0, 0));
    strong.get_component<敌人脚本>()->血量 = 3;
    // Hands a new missile the contact that physics would report. No frame is stepped, so nothing
    // moves or spawns between hits and the enemy's hit points go 3, 2, 1, 0.
    auto hit = [&] {
        auto& m = missile->instantiate_at({0, 1.5f, 0}, glm::quat(1, 0, 0, 0));
        m.get_component<导弹脚本>()->on_contact({ContactKind::trigger_2d, ContactPhase::begin, &strong});
        EXPECT_TRUE(m.destroyed()) << "a missile that strikes is spent";
    };
    hit();
    hit();
    EXPECT_FALSE(strong.destroyed());
    EXPECT_EQ(loop().分数, 0);
    EXPECT_EQ(blast->play_count(), 0);
    hit();
    EXPECT_TRUE(strong.destroyed());
    EXPECT_EQ(loop().分数, 20);
    EXPECT_EQ(e.find("Canvas/Score")->get_component<Text>()->text(), "20");
    EXPECT_EQ(blast->play_count(), 1);
    // Three missiles leave three effects and the destroyed enemy adds the fourth.
    EXPECT_EQ(count("Boom(Clone)"), 4) << "a hit effect per missile and the enemy's explosion";

    auto& m = missile->instantiate_at({0, 1.5f, 0}, glm::quat(1, 0, 0, 0));
    // The missile itself serves as the other object, since it does not carry the enemy tag.
    m.get_component<导弹脚本>()->on_contact({ContactKind::trigger_2d, ContactPhase::begin, &m});
    EXPECT_FALSE(m.destroyed()) << "anything but an enemy is ignored";
}

TEST_F(Battle, EnemiesLeavingTheFieldGiveNothing)
{
    // One step at speed 2 moves it 0.04, from -7.99 to -8.03 and past the limit of 8. The second
    // enemy is already beyond 6.5 sideways. The countdown is still running, so no spawned enemy
    // disturbs the count.
    enemy_a->instantiate_at({0, -7.99f, 0}, glm::quat(1, 0, 0, 0));
    enemy_a->instantiate_at({6.6f, 0, 0}, glm::quat(1, 0, 0, 0));
    ASSERT_EQ(count("Enemy1(Clone)"), 2);
    e.step_frame(dt);
    EXPECT_EQ(count("Enemy1(Clone)"), 0) << "both left the field";
    EXPECT_EQ(loop().分数, 0);
    EXPECT_EQ(blast->play_count(), 0);
}

TEST_F(Battle, AnEnemyOnThePlaneEndsTheGame)
{
    run_until(e.time().time + 3.0 + dt);
    loop().分数 = 120;
    // The total is copied from the score label, so the label has to be refreshed after the score
    // is set by hand.
    loop().分数显示();
    auto& enemy = enemy_a->instantiate_at({0, -3, 0}, glm::quat(1, 0, 0, 0));
    plane()->on_contact({ContactKind::trigger_2d, ContactPhase::begin, &enemy});
    EXPECT_EQ(plane(), nullptr);
    EXPECT_FALSE(enemy.destroyed()) << "the enemy flies on";
    EXPECT_EQ(count("Boom(Clone)"), 1);
    EXPECT_EQ(e.find("Canvas/Total")->get_component<Text>()->text(), "total points:120");
    EXPECT_TRUE(e.find("Canvas/GameOver")->get_component<Animator>()->get_bool("op"));
    EXPECT_FALSE(场景控制脚本::_instance->开始);
    int enemies = count("Enemy1(Clone)") + count("Enemy2(Clone)");
    float tile = loop().背景组[0]->rect.anchored_position.y;
    // Longer than the 60 s until the first boss, so a boss schedule left running would show. The
    // enemy over the plane needs just 2.5 s to get from -3 to -8 at speed 2.
    run_until(e.time().time + 70);
    EXPECT_EQ(count("Enemy1(Clone)") + count("Enemy2(Clone)") + count("Boss(Clone)"), 0)
        << "nothing spawns after game over; the ones in flight left the field";
    EXPECT_GE(enemies, 0);
    EXPECT_EQ(loop().背景组[0]->rect.anchored_position.y, tile) << "the background stops";
}

TEST_F(Battle, RestartKeepsTheControllerAndTheHallLeavesNoneBehind)
{
    // Kept as a plain pointer, to prove that the restart leaves the very same controller in place
    // and not a new one.
    auto* control = 场景控制脚本::_instance.get();
    run_until(e.time().time + 3.5);
    loop().从新开始();
    e.step_frame(dt);
    EXPECT_EQ(场景控制脚本::_instance.get(), control);
    EXPECT_EQ(count("SceneControl"), 1);
    EXPECT_EQ(e.find("Canvas/Countdown")->get_component<Text>()->text(), "3") << "a new countdown";
    EXPECT_EQ(music->play_count(), 2) << "the background loop restarts at every start step";
    loop().返回大厅();
    e.step_frame(dt);
    EXPECT_EQ(e.scene_name(), "init");
    EXPECT_EQ(count("SceneControl"), 0);
    // The weak reference empties when the controller is destroyed, so the next battle cannot pick
    // up an old one.
    EXPECT_EQ(场景控制脚本::_instance.get(), nullptr);
}

TEST_F(Battle, QuitEndsTheProcessThroughTheBootstrap)
{
    int kills = 0;
    // The hook counts the call in place of ending the test process. It refers to a local variable,
    // so it must be removed before the test returns.
    Bootstrap::set_kill_hook_for_tests([&] { ++kills; });
    loop().退出游戏();
    Bootstrap::set_kill_hook_for_tests({});
    EXPECT_EQ(kills, 1);
}
