// The scene "snippets": the recipe component BiJi on a world sprite (moves,
// turns, scale, clones, physics, finding, meshes) and on a UI card (its
// rectangle, image and text), a button for each operation and a read-out of
// what they changed, so each can be watched at work. "02" and "Scene01" are
// the two small scenes its Loadlevel asks for; both lead back here.
#include "core/build_settings.hpp"
#include "scenes/scenes.hpp"
#include "scenes/ui_builder.hpp"

#include "engine/base/log.hpp"
#include "engine/mesh/mesh_filter.hpp"
#include "engine/physics/collider_3d.hpp"
#include "engine/physics/rigid_body_2d.hpp"
#include "engine/platform/device.hpp"
#include "engine/platform/prefs.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/object_template.hpp"
#include "engine/scene/transform_math.hpp"
#include "snippets/biji.hpp"

#include <cmath>
#include <cstdio>
#include <mutex>

namespace reef {
namespace {

constexpr float art_pixels_per_unit = 128;

// The scene gives BiJi the operations it schedules and sends by name, and the
// buttons that are not recipes of its own.
class SceneNotes : public BiJi {
public:
    int eye_calls = 0;
    int named_calls = 0;
    bool animating = false;
    std::shared_ptr<ObjectTemplate> clone_template;

    SceneNotes()
    {
        add_operation("eye", &SceneNotes::eye);
        add_operation("函数名", &SceneNotes::named);
        add_operation("f_animate", &SceneNotes::f_animate);
    }
    void eye() { ++eye_calls; }
    void named() { ++named_calls; }
    void f_animate() { animating = !animating; }
    void on_frame() override
    {
        BiJi::on_frame();
        if (animating)
            Animationff();
    }
};

// The scene's own buttons, on an object of their own: the recipes may
// destroy, deactivate or clone the notes, never this.
class SnippetsNavigation : public Component {
public:
    WeakRef<SceneNotes> world;

    SnippetsNavigation()
    {
        add_operation("f_resume_time", &SnippetsNavigation::f_resume_time);
        add_operation("f_reset", &SnippetsNavigation::f_reset);
        add_operation("f_back", &SnippetsNavigation::f_back);
    }
    void f_resume_time() { engine().set_time_scale(1); }
    void f_reset()
    {
        engine().set_time_scale(1);
        device().cursor_visible = true;
        engine().load_scene("snippets");
    }
    void f_back()
    {
        engine().set_time_scale(1);
        device().cursor_visible = true;
        engine().load_scene("init");
    }
    void on_frame() override
    {
        // Once 返回键 armed it, the back key ends the app (the notes do that).
        auto* notes = world.get();
        if (engine().input().key_down("escape") && !(notes && notes->back_key_leaves()))
            f_back();
    }
};

// The last engine-log line, for the read-out (lines come from any thread).
class LastLogLine {
public:
    LastLogLine()
    {
        m_sink = add_log_sink([this](LogLevel, std::string_view t) {
            std::lock_guard lock(m_mutex);
            m_line = t.empty() ? "(空行)" : std::string(t);
        });
    }
    ~LastLogLine() { remove_log_sink(m_sink); }
    LastLogLine(LastLogLine const&) = delete;
    LastLogLine& operator=(LastLogLine const&) = delete;
    std::string get() const
    {
        std::lock_guard lock(m_mutex);
        return m_line;
    }

private:
    mutable std::mutex m_mutex;
    std::string m_line = "-";
    int m_sink = 0;
};

std::string fmt(char const* format, double a, double b = 0, double c = 0, double d = 0)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, format, a, b, c, d);
    return buf;
}

class NotesReadout : public Component {
public:
    WeakRef<SceneNotes> world;
    WeakRef<SceneNotes> card;
    Text* lines[4] = {};
    Image* swatch = nullptr;
    std::unique_ptr<LastLogLine> last = std::make_unique<LastLogLine>();

    void on_frame() override
    {
        Engine& e = engine();
        std::string l0 = "已销毁";
        std::string l2;
        if (auto* n = world.get()) {
            SceneObject const& o = n->object();
            glm::vec3 const p = o.world_position();
            l0 = fmt("位置 (%.2f, %.2f)  缩放 %.2f  转角 %.0f°", p.x, p.y, world_scale(o).x,
                     glm::degrees(z_angle(o.world_rotation())));
            l0 += o.active_self() ? "  活动" : "  停用";
            l0 += "  子物体 " + std::to_string(o.children().size());
            l0 += "  eye " + std::to_string(n->eye_calls) + "/" + std::to_string(n->delay_interval()) + "s";
            auto const* mesh = o.get_component<MeshFilter>();
            std::size_t const vertices = mesh && mesh->shared_mesh ? mesh->shared_mesh->vertices.size() : 0;
            l2 = "网格顶点 " + std::to_string(vertices);
            l2 += n->trans ? "  trans=" + n->trans->name() : "";
            l2 += "  标签 " + std::to_string(n->objs.size());
            l2 += n->collider1 ? (n->collider1->is_trigger ? "  触发器" : "  碰撞体") : "";
            if (n->mat && swatch)
                swatch->color = n->mat->color;
            auto const* body = o.get_component<RigidBody2D>();
            if (body)
                l2 += fmt("  速度 (%.1f, %.1f)", body->velocity().x, body->velocity().y) +
                      (body->is_sleeping() ? " 睡眠" : " 醒");
        }
        if (auto* c = card.get(); c && c->ImageSource)
            l0 += "  " + c->ImageSource->sprite + fmt(" %.2fs", c->timer);
        auto const& d = device();
        std::string l1 = fmt("时间 %.1f  倍率 %.0f", e.time().time, e.time().time_scale);
        l1 += "  帧率 " + std::to_string(d.target_frame_rate) + "  垂直同步 " + std::to_string(d.vsync_count) +
              "  休眠 " + std::to_string(d.sleep_timeout) + (d.cursor_visible ? "  光标显示" : "  光标隐藏") +
              (d.cursor_locked ? " 锁定" : "") + "  GC " + std::to_string(garbage_collection_requests());
        l2 += prefs::has_key("设置文件名") ? "  偏好 有" : "  偏好 无";
        set(0, l0);
        set(1, l1);
        set(2, l2);
        set(3, "日志: " + last->get());
    }

private:
    void set(int i, std::string const& s)
    {
        if (lines[i] && lines[i]->text() != s)
            lines[i]->set_text(s);
    }
};

SpriteRenderer& sprite(SceneObject& o, std::string name, int order, float ppu = art_pixels_per_unit)
{
    auto& s = o.add_component<SpriteRenderer>();
    s.sprite = std::move(name);
    s.sorting_order = order;
    s.pixels_per_unit = ppu;
    return s;
}

// The world side: the notes sprite with its body, collider and meshes, the
// objects Find looks for, the clone template.
SceneNotes& build_world(Engine& e)
{
    auto& cam = e.create_object("Main Camera");
    cam.local_position = {0, 0, -10};
    cam.add_component<Camera>().orthographic_size = 5;

    auto& notes = e.create_object("Notes");
    notes.local_position = {-1.5f, 2.5f, 0};
    sprite(notes, "plane_player", 10);
    auto& body = notes.add_component<RigidBody2D>();
    body.body_type = BodyType2D::kinematic;
    body.gravity_scale = 0;
    notes.add_component<BoxCollider>().size = {1.2f, 1.2f, 1};
    auto cube = std::make_shared<Mesh>(make_cube_mesh());
    notes.add_component<MeshFilter>().shared_mesh = cube;
    auto mat = std::make_shared<Material>();
    mat->name = "notes";
    mat->color = {0.3f, 0.7f, 1, 1};
    notes.add_component<MeshRenderer>().material = mat;
    for (int i = 0; i < 2; ++i) {
        auto& part = e.create_object("Part" + std::to_string(i), &notes);
        part.local_position = {i == 0 ? -0.8f : 0.8f, -0.6f, 0};
        part.add_component<MeshFilter>().shared_mesh = cube;
    }
    auto& n = notes.add_component<SceneNotes>();
    n.mat = mat;
    n.speed = 2;
    n.url = build_settings().snippet_url;

    auto t = std::make_shared<ObjectTemplate>(e, "Clone");
    t->root().local_position = {1.5f, 3.5f, 0};
    t->root().local_scale = {0.5f, 0.5f, 1};
    sprite(t->root(), "enemy_scout", 8);
    n.clone_template = t;
    n.obj1 = &t->root();

    // What Find looks for: a parent "父" with "子", objects tagged "标签名"
    // (they turn black) and a second 3D collider.
    auto& father = e.create_object("父");
    father.local_position = {2.2f, 1.2f, 0};
    auto& son = e.create_object("子", &father);
    sprite(son, "missile", 6);
    for (int i = 0; i < 2; ++i) {
        auto& tagged = e.create_object("Tagged" + std::to_string(i));
        tagged.set_tag("标签名");
        tagged.local_position = {-2.6f + 1.2f * i, 0.9f, 0};
        tagged.local_scale = {0.6f, 0.6f, 1};
        sprite(tagged, "enemy_bomber", 6);
    }
    e.create_object("Ball").add_component<SphereCollider>();
    auto& a = e.create_object("A");
    a.local_position = {1, 1, 0};
    auto& b = e.create_object("B");
    b.local_position = {-1, 2, 0};
    n.obj3 = &a;
    n.obj4 = &b;
    n.objs1 = {&notes};
    return n;
}

} // namespace

void build_snippets_scene(Engine& e)
{
    auto& back = ui::canvas(e, -1);
    ui::background(e, back, "hall_bg");
    SceneNotes& world = build_world(e);

    auto& canvas = ui::canvas(e);
    ui::title(ui::label(e, "Title", &canvas, {0, 590}, {600, 80}, "笔记 BiJi"), 56);

    // The UI card: its rectangle, image and text are what the UI recipes change.
    auto& card_object = ui::rect(e, "Card", &canvas, {200, 420}, {220, 110});
    auto& card_image = card_object.add_component<Image>();
    card_image.sprite = "explosion_0";
    auto& card_text = card_object.add_component<Text>("卡片");
    card_text.font_size = 30;
    auto& card = card_object.add_component<SceneNotes>();
    card.ImageSource = &card_image;
    for (int i = 0; i < 6; ++i)
        card.SpriteFrames.push_back("explosion_" + std::to_string(i));
    card.speed = 200;
    card.Object = &ui::label(e, "Marker", &canvas, {200, 330}, {220, 40}, "Result 关掉我").object();

    auto& info = ui::rect(e, "Readout", &canvas, {0, -90}, {700, 150});
    ui::panel(info);
    auto& readout = info.add_component<NotesReadout>();
    readout.world = &world;
    readout.card = &card;
    for (int i = 0; i < 4; ++i) {
        auto& t = ui::label(e, "Line" + std::to_string(i), &info, {0, 52.0f - 34 * i}, {680, 32}, "");
        t.font_size = 19;
        t.align = HorizontalAlign::left;
        readout.lines[i] = &t;
    }
    auto& swatch_object = ui::rect(e, "Swatch", &canvas, {-280, 420}, {90, 90});
    readout.swatch = &swatch_object.add_component<Image>();

    struct Entry {
        char const* label;
        Component* target;
        char const* operation;
    };
    auto& nav = e.create_object("Navigation").add_component<SnippetsNavigation>();
    nav.world = &world;
    SceneNotes* w = &world;
    SceneNotes* c = &card;
    Component* n = &nav;
    Entry const entries[] = {
        {"克隆×4", w, "Instantiation"},
        {"克隆子", w, "Instantiate"},
        {"帧动画", c, "f_animate"},
        {"Delay", w, "Delay"},
        {"协程", w, "StartCoroutineff"},
        {"消息", w, "sendmessageff"},
        {"随机", w, "Randomff"},
        {"Zoomff", c, "Zoomff"},
        {"Zoom2ff", w, "Zoom2ff"},
        {"Move", c, "Move"},
        {"移动", w, "yidongff"},
        {"旋转", w, "xuanzhanff"},
        {"Update2", w, "Update2"},
        {"Find", w, "Find"},
        {"Enabled", c, "Enabledff"},
        {"光标锁", w, "Screenff"},
        {"Setative", w, "Setative"},
        {"Destroy", w, "Destroy"},
        {"常驻", w, "Destroyonload"},
        {"Loadlevel", w, "Loadlevel"},
        {"偏好", w, "plaerperfsff"},
        {"Timeff", w, "Timeff"},
        {"debuglog", w, "debuglog"},
        {"返回键", w, "anzuoanjian"},
        {"Result", c, "Result"},
        {"合并网格", w, "MeshCombine"},
        {"噪声色", w, "perlinff"},
        {"空日志", w, "Longff"},
        {"Component", c, "Component"},
        {"Addcom", c, "Addcom"},
        {"时间恢复", n, "f_resume_time"},
        {"重置", n, "f_reset"},
        {"Quit", w, "Quit"},
        {"返回大厅", n, "f_back"},
    };
    int i = 0;
    for (auto const& en : entries) {
        float const x = -270.0f + 180.0f * static_cast<float>(i % 4);
        float const y = -200.0f - 50.0f * static_cast<float>(i / 4);
        auto look = std::string(en.operation) == "Quit" ? ui::ButtonLook::red : ui::ButtonLook::blue;
        ui::button(e, std::string("Op_") + en.operation, &canvas, {x, y}, {172, 46}, en.label, en.target, en.operation,
                   look);
        ++i;
    }
}

namespace {

void small_scene(Engine& e, std::string const& title, std::string const& note)
{
    auto& canvas = ui::canvas(e);
    ui::background(e, canvas, "login_bg");
    ui::title(ui::label(e, "Title", &canvas, {0, 200}, {600, 120}, title), 80);
    ui::label(e, "Note", &canvas, {0, 80}, {640, 60}, note);
    auto& back = ui::button(e, "BackButton", &canvas, {0, -100}, {300, 90}, "回到笔记", nullptr, "");
    back.add_listener([&e] { e.load_scene("snippets"); });
    ui::back_key(e, [&e] { e.load_scene("snippets"); });
}

} // namespace

void build_scene_02(Engine& e) { small_scene(e, "场景 02", "Loadlevel 要的第一个场景"); }

void build_scene01(Engine& e) { small_scene(e, "Scene01", "Loadlevel 先要 02, 再要 Scene01: 后者为准"); }

} // namespace reef
