// The scene "战斗场景0": the plane shooter. Its first load also makes the
// scene control object, which survives the battle's reloads and goes when the
// player returns to the hall; every load makes the field, the player's plane,
// the labels and the game-over panel. The actors find the controllers through
// their instances.
#include "scenes/scene_bundles.hpp"
#include "scenes/scenes.hpp"
#include "scenes/ui_builder.hpp"

#include "engine/physics/collider_2d.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/object_template.hpp"
#include "engine/scene/sprite_animation.hpp"
#include "minigame/background_loop.hpp"
#include "minigame/enemy.hpp"
#include "minigame/missile.hpp"
#include "minigame/plane_control.hpp"
#include "minigame/scene_control.hpp"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace reef {
namespace {

// The art is drawn at 128 pixels a world unit; the camera shows 10 units.
constexpr float art_pixels_per_unit = 128;

SpriteRenderer& sprite(SceneObject& o, std::string name, int order)
{
    auto& s = o.add_component<SpriteRenderer>();
    s.sprite = std::move(name);
    s.sorting_order = order;
    s.pixels_per_unit = art_pixels_per_unit;
    return s;
}

std::shared_ptr<ObjectTemplate> explosion(Engine& e, char const* name, float scale)
{
    auto t = std::make_shared<ObjectTemplate>(e, name);
    t->root().local_scale = {scale, scale, 1};
    sprite(t->root(), "explosion_0", 20);
    auto& anim = t->root().add_component<SpriteAnimation>();
    for (int i = 0; i < 6; ++i)
        anim.frames.push_back("explosion_" + std::to_string(i));
    anim.frames_per_second = 18;
    anim.finished_operation = "销毁自身";
    t->root().add_component<销毁>();
    return t;
}

// Turns an object about z so that its own "down", the way enemies fly,
// points from `from` towards `to`, at most max_degrees off straight down.
glm::quat heading(glm::vec3 from, glm::vec3 to, float max_degrees)
{
    glm::vec3 const d = to - from;
    float angle = d.y < 0 ? std::atan2(d.x, -d.y) : 0.0f;
    float const limit = glm::radians(max_degrees);
    angle = std::clamp(angle, -limit, limit);
    return glm::angleAxis(angle, glm::vec3(0, 0, 1));
}

SceneObject* player_plane(Engine& e)
{
    SceneObject* p = e.find("Plane");
    return p && !p->destroyed() ? p : nullptr;
}

// Scene data of an enemy: at its first frame it turns towards where the
// plane is, so its straight flight crosses the field instead of running down
// one lane.
class EnemyCourse : public Cloneable<EnemyCourse> {
public:
    float max_degrees = 30;
    void on_start() override
    {
        if (auto* plane = player_plane(engine()))
            object().local_rotation = heading(object().world_position(), plane->world_position(), max_degrees);
    }
};

// Scene data of an enemy that fires: every `interval` seconds of a running
// game, `spread` shots aimed at the plane, `spread_degrees` apart. The
// shots are enemies themselves (the tag, an 敌人脚本 worth no points) whose
// hit points outlast any volley: the plane's guns do not clear the way, the
// player has to move.
class EnemyGun : public Cloneable<EnemyGun> {
public:
    std::shared_ptr<ObjectTemplate> shot;
    float interval = 1.6f;
    float first_after = 0.7f;
    int spread = 1;
    float spread_degrees = 14;

    void on_frame() override
    {
        auto* control = 场景控制脚本::_instance.get();
        if (!shot || !control || !control->开始)
            return;
        m_wait += static_cast<float>(engine().time().delta_time);
        if (m_wait < (m_fired ? interval : first_after))
            return;
        m_wait = 0;
        m_fired = true;
        SceneObject* plane = player_plane(engine());
        glm::vec3 const from = object().world_position();
        if (!plane || plane->world_position().y > from.y - 1)
            return;
        glm::quat const aim = heading(from, plane->world_position(), 60);
        for (int i = 0; i < spread; ++i) {
            float const off = glm::radians(spread_degrees * (static_cast<float>(i) - (spread - 1) / 2.0f));
            shot->instantiate_at(from, glm::angleAxis(off, glm::vec3(0, 0, 1)) * aim);
        }
    }

private:
    float m_wait = 0;
    bool m_fired = false;
};

std::shared_ptr<ObjectTemplate> enemy_shot(Engine& e)
{
    auto t = std::make_shared<ObjectTemplate>(e, "EnemyShot");
    t->root().set_tag(enemy_tag);
    auto& c = t->root().add_component<CircleCollider2D>();
    c.radius = 0.12f;
    c.is_trigger = true;
    auto& s = t->root().add_component<敌人脚本>();
    s.速度 = 4.2f;
    s.自身分数 = 0;
    s.血量 = 1000000;
    // The art points up; the shot flies down its own axes.
    auto& look = e.create_object("Look", &t->root());
    look.local_rotation = glm::angleAxis(glm::pi<float>(), glm::vec3(0, 0, 1));
    look.local_scale = {1.2f, 0.8f, 1};
    sprite(look, "missile", 7).color = {1, 0.35f, 0.2f, 1};
    return t;
}

struct EnemyKind {
    char const* name;
    char const* art;
    float speed;
    int points;
    int hit_points;
    float radius;
};

std::shared_ptr<ObjectTemplate> enemy(Engine& e, EnemyKind const& k, std::shared_ptr<ObjectTemplate> boom)
{
    auto t = std::make_shared<ObjectTemplate>(e, k.name);
    t->root().set_tag(enemy_tag);
    sprite(t->root(), k.art, 5);
    auto& c = t->root().add_component<CircleCollider2D>();
    c.radius = k.radius;
    c.is_trigger = true;
    auto& s = t->root().add_component<敌人脚本>();
    s.速度 = k.speed;
    s.自身分数 = k.points;
    s.血量 = k.hit_points;
    s.爆炸效果 = std::move(boom);
    return t;
}

void fires(ObjectTemplate& t, std::shared_ptr<ObjectTemplate> shot, float interval, int spread)
{
    auto& gun = t.root().add_component<EnemyGun>();
    gun.shot = std::move(shot);
    gun.interval = interval;
    gun.spread = spread;
}

// Shows the game-over panel once the animator's "op" is set, sliding it in.
class GameOverShow : public Component {
public:
    Animator* animator = nullptr;
    SceneObject* panel = nullptr;
    void on_frame() override
    {
        if (!animator || !panel || !animator->get_bool("op"))
            return;
        if (!panel->active_self()) {
            panel->set_active(true);
            panel->rect.anchored_position.y = 700;
        }
        float& y = panel->rect.anchored_position.y;
        y = std::max(0.0f, y - 2400 * static_cast<float>(engine().time().delta_time));
    }
};

// The pause: game time stops and the plane takes no drag until 继续.
class BattlePause : public Component {
public:
    SceneObject* panel = nullptr;
    SceneObject* game_over = nullptr;
    背景循环脚本* loop = nullptr;

    BattlePause()
    {
        add_operation("f_pause", &BattlePause::f_pause);
        add_operation("f_resume", &BattlePause::f_resume);
        add_operation("f_hall", &BattlePause::f_hall);
    }
    void f_pause()
    {
        if (panel->active_self() || game_over->active_self())
            return;
        engine().set_time_scale(0);
        set_plane(false);
        panel->set_active(true);
    }
    void f_resume()
    {
        engine().set_time_scale(1);
        set_plane(true);
        panel->set_active(false);
    }
    void f_hall()
    {
        engine().set_time_scale(1);
        loop->返回大厅();
    }
    // The back key: pause, resume, or after the game the hall.
    void back()
    {
        if (game_over->active_self())
            f_hall();
        else if (panel->active_self())
            f_resume();
        else
            f_pause();
    }
    void on_destroyed() override { engine().set_time_scale(1); }

    WeakRef<飞机控制> plane; // gone once it was hit

private:
    void set_plane(bool on)
    {
        if (auto* p = plane.get())
            p->set_enabled(on);
    }
};

// The enemies, their explosions and the sound effects live with it.
void make_scene_control(Engine& e)
{
    auto& o = e.create_object("SceneControl");
    o.set_active(false); // whole before its hooks run
    auto& control = o.add_component<场景控制脚本>();
    auto boom = explosion(e, "Explosion", 1.2f);
    auto shot = enemy_shot(e);
    auto scout = enemy(e, {"Scout", "enemy_scout", 2.4f, 10, 1, 0.38f}, boom);
    scout->root().add_component<EnemyCourse>();
    auto bomber = enemy(e, {"Bomber", "enemy_bomber", 1.5f, 30, 4, 0.5f}, boom);
    bomber->root().add_component<EnemyCourse>().max_degrees = 15;
    fires(*bomber, shot, 1.8f, 1);
    auto boss = enemy(e, {"Boss", "boss", 0.55f, 500, 60, 1.0f}, explosion(e, "BossExplosion", 3.0f));
    fires(*boss, shot, 1.1f, 3);
    control.敌人 = {scout, bomber, boss};
    for (auto [name, clip, loop] : {std::tuple{"Volley", "shot", false}, std::tuple{"Blast", "explosion", false},
                                    std::tuple{"Music", "music_loop", true}}) {
        auto& s = e.create_object(name, &o).add_component<SoundSource>();
        s.clip = clip;
        s.loop = loop;
        control.音效.push_back(&s);
    }
    o.set_active(true);
}

} // namespace

void build_battle_scene(Engine& e)
{
    if (!场景控制脚本::_instance)
        make_scene_control(e);
    e.create_object("Main Camera").add_component<Camera>().orthographic_size = 5;

    // The sea, behind the world: two tiles that leapfrog.
    auto& back = ui::canvas(e, -1);
    back.set_name("Background");
    auto& tiles = ui::rect(e, "Tiles", &back, {0, 0}, e.screen_size());
    std::vector<SceneObject*> tile_objects;
    for (int i = 0; i < 2; ++i) {
        auto& tile = ui::rect(e, "Tile" + std::to_string(i), &tiles, {0, i * tile_height}, {720, tile_height});
        tile.add_component<Image>().sprite = "sea_tile";
        tile_objects.push_back(&tile);
    }

    auto& plane = e.create_object("Plane");
    plane.local_position = {0, -3.5f, 0};
    sprite(plane, "plane_player", 10);
    auto& body = plane.add_component<BoxCollider2D>();
    body.size = {0.55f, 0.8f};
    body.is_trigger = true;
    auto& control = plane.add_component<飞机控制>();
    control.潜艇控制 = &plane;
    control.爆炸效果 = explosion(e, "PlaneExplosion", 2.0f);
    auto shot_boom = explosion(e, "Hit", 0.45f);
    auto missile = std::make_shared<ObjectTemplate>(e, "Missile");
    sprite(missile->root(), "missile", 8);
    auto& missile_body = missile->root().add_component<BoxCollider2D>();
    missile_body.size = {0.12f, 0.36f};
    missile_body.is_trigger = true;
    auto& flight = missile->root().add_component<导弹脚本>();
    flight.速度 = 11;
    flight.爆炸效果 = shot_boom;
    control.导弹 = missile;
    for (float side : {-0.28f, 0.28f}) {
        auto& muzzle = e.create_object(side < 0 ? "MuzzleLeft" : "MuzzleRight", &plane);
        // Ahead of the plane's own collider, so a new missile does not touch it.
        muzzle.local_position = {side, 0.62f, 0};
        control.射位.push_back(&muzzle);
    }

    auto& canvas = ui::canvas(e);
    // The pictures and sounds above, out of the mini game's bundles.
    auto& content = canvas.add_component<SceneBundles>();
    content.scene = battle_scene;
    content.bundle = "minigame/battle.ab";
    auto& loop = canvas.add_component<背景循环脚本>();
    loop.背景速度 = 160;
    loop.背景组 = tile_objects;
    loop.倒计时 = &ui::title(ui::label(e, "Countdown", &canvas, {0, 120}, {400, 240}, "3"), 180);
    // Opaque: what flies below must not show through the score.
    auto& score_box = ui::rect(e, "ScoreBox", &canvas, {-220, 585}, {250, 80});
    ui::modal_panel(score_box).raycast_target = false;
    loop.记分 = &ui::title(ui::label(e, "Score", &score_box, {0, 0}, {230, 70}, "0"), 44);

    auto& over = ui::rect(e, "GameOver", &canvas, {0, 0}, {600, 560});
    ui::modal_panel(over);
    ui::title(ui::label(e, "Heading", &over, {0, 190}, {540, 100}, "游戏结束"), 64);
    loop.总分 = &ui::title(ui::label(e, "Total", &over, {0, 90}, {540, 70}, ""), 40);
    ui::button(e, "RestartButton", &over, {0, -20}, {420, 90}, "再来一局", &loop, "从新开始", ui::ButtonLook::green);
    ui::button(e, "HallButton", &over, {0, -125}, {420, 90}, "返回大厅", &loop, "返回大厅", ui::ButtonLook::blue);
    ui::button(e, "QuitButton", &over, {0, -230}, {420, 90}, "退出游戏", &loop, "退出游戏", ui::ButtonLook::red);
    over.set_active(false);
    auto& animator = over.add_component<Animator>();
    loop.结束动画 = &animator;
    auto& show = canvas.add_component<GameOverShow>();
    show.animator = &animator;
    show.panel = &over;

    auto& paused = ui::rect(e, "Paused", &canvas, {0, 0}, {600, 460});
    ui::modal_panel(paused);
    auto& pause = canvas.add_component<BattlePause>();
    pause.panel = &paused;
    pause.game_over = &over;
    pause.loop = &loop;
    pause.plane = &control;
    ui::title(ui::label(e, "Heading", &paused, {0, 140}, {540, 100}, "暂停"), 64);
    ui::button(e, "ResumeButton", &paused, {0, 20}, {420, 90}, "继续", &pause, "f_resume", ui::ButtonLook::green);
    ui::button(e, "HallButton", &paused, {0, -95}, {420, 90}, "返回大厅", &pause, "f_hall", ui::ButtonLook::blue);
    paused.set_active(false);
    ui::button(e, "PauseButton", &canvas, {285, 585}, {110, 80}, "暂停", &pause, "f_pause");
    ui::back_key(e, [&pause] { pause.back(); });
}

} // namespace reef
