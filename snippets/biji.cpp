/*
 * Runs short engine recipes that are called by name: the constructor files each one under a
 * string, and whoever holds that string can start it. Recipes act on the component's own object,
 * on objects the scene handed in, and on the shared engine, device and preferences. A few members
 * carry state between calls: the flip-book timer, one smoothing velocity used for both moving and
 * turning, the drawn delay and the flag that lets the back key quit. Several recipes write one
 * property many times in a row, so the last write decides the result and the order of lines
 * matters.
 */
#include "snippets/biji.hpp"

#include "engine/base/log.hpp"
#include "engine/base/random.hpp"
#include "engine/net/download.hpp"
#include "engine/physics/rigid_body_2d.hpp"
#include "engine/platform/device.hpp"
#include "engine/platform/prefs.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/screen_capture.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/engine.hpp"
#include "engine/scene/motion_math.hpp"
#include "engine/scene/transform_math.hpp"
#include "core/bootstrap.hpp"
#include "util/pf_numbers.hpp"

#include <glm/geometric.hpp>
#include <glm/gtc/noise.hpp>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <limits>

namespace reef {
namespace {

// std::to_string prints six decimals, so 0.5 is logged as 0.500000.
std::string text_of(float v) { return std::to_string(v); }

// Prints w last, although the glm::quat constructor takes w first; the identity, built as (1, 0,
// 0, 0), reads as zeros followed by 1.000000.
std::string text_of(glm::quat q)
{
    return "(" + text_of(q.x) + ", " + text_of(q.y) + ", " + text_of(q.z) + ", " + text_of(q.w) + ")";
}

// The "anchored 3D position" of a UI rectangle: its anchored position and the
// object's own depth.
void set_anchored_3d(SceneObject& o, glm::vec3 p)
{
    // Only z reaches local_position. Its x and y keep their old values, so the rectangle and the
    // local position can disagree after this call.
    o.rect.anchored_position = {p.x, p.y};
    o.local_position.z = p.z;
}

// The colour of whatever draws the object: a mesh's material or a sprite.
void set_renderer_colour(SceneObject& o, Color c)
{
    // A mesh renderer without a material falls through to the sprite, and an object with neither
    // is left alone. The material is shared, so everything drawn with it changes colour too.
    if (auto* r = o.get_component<MeshRenderer>(); r && r->material)
        r->material->color = c;
    else if (auto* s = o.get_component<SpriteRenderer>())
        s->color = c;
}

// Sets the own flag of the object and of its whole subtree, so children that were switched off
// individually come on as well.
void activate_tree(SceneObject& o)
{
    o.set_active(true);
    for (auto const& ch : o.children())
        activate_tree(*ch);
}

// GLM's Perlin noise spans about [-1, 1]; a colour channel wants [0, 1].
float perlin01(float x, float y) { return std::clamp(0.5f + 0.5f * glm::perlin(glm::vec2(x, y)), 0.0f, 1.0f); }

// Counts instances over the whole process, not per engine. Post-increment hands out 1 first, and a
// number is not given out again when a component goes away.
std::atomic<unsigned long long> g_next_instance{1};

// Passed as the speed cap of the smoothing calls, so the cap never limits them.
constexpr float no_speed_limit = std::numeric_limits<float>::infinity();

} // namespace

BiJi::BiJi()
{
    // The strings are what scenes bind to. A method may be renamed freely, but changing its string
    // here breaks the binding.
    add_operation("Longff", &BiJi::Longff);
    add_operation("Chengji", &BiJi::Chengji);
    add_operation("CoordinateTransformation", &BiJi::CoordinateTransformation);
    add_operation("degff", &BiJi::degff);
    add_operation("Instantiation", &BiJi::Instantiation);
    // Instantiate returns a pointer, so a void wrapper that drops the result is registered in its
    // place.
    add_operation("Instantiate", &BiJi::instantiate_operation);
    add_operation("Component", &BiJi::Component);
    add_operation("Addcom", &BiJi::Addcom);
    add_operation("Animationff", &BiJi::Animationff);
    add_operation("Delay", &BiJi::Delay);
    add_operation("StartCoroutineff", &BiJi::start_fun_operation);
    add_operation("sendmessageff", &BiJi::sendmessageff);
    add_operation("Randomff", &BiJi::Randomff);
    add_operation("Zoomff", &BiJi::Zoomff);
    add_operation("Zoom2ff", &BiJi::Zoom2ff);
    add_operation("Move", &BiJi::Move);
    add_operation("yidongff", &BiJi::yidongff);
    add_operation("xuanzhanff", &BiJi::xuanzhanff);
    add_operation("Update2", &BiJi::Update2);
    add_operation("Find", &BiJi::Find);
    add_operation("Enabledff", &BiJi::Enabledff);
    add_operation("Screenff", &BiJi::Screenff);
    add_operation("Setative", &BiJi::Setative);
    add_operation("Destroy", &BiJi::Destroy);
    add_operation("Destroyonload", &BiJi::Destroyonload);
    add_operation("Quit", &BiJi::Quit);
    add_operation("Loadlevel", &BiJi::Loadlevel);
    add_operation("plaerperfsff", &BiJi::plaerperfsff);
    add_operation("Activein", &BiJi::Activein);
    add_operation("debuglog", &BiJi::debuglog);
    add_operation("anzuoanjian", &BiJi::anzuoanjian);
    add_operation("Result", &BiJi::Result);
    add_operation("perlinff", &BiJi::perlinff);
    add_operation("Timeff", &BiJi::Timeff);
    add_operation("MeshCombine", &BiJi::MeshCombine);
}

void BiJi::on_created()
{
    log_info("BiJi instance id " + std::to_string(g_next_instance++));
    auto& d = device();
    // These settings belong to the device, not to this component, so they apply to the whole app
    // and stay after the component is destroyed.
    d.vsync_count = 0;
    d.target_frame_rate = 30;
    d.sleep_timeout = -1;
    request_garbage_collection();
}

void BiJi::on_frame()
{
    // The recipe polls these and acts on none of them.
    auto const& in = engine().input();
    (void)in.key_held("a");
    (void)in.axis("对应的Input名称");
    (void)in.pointer_held();
    (void)in.pointer_position();
    // The flag is tested first, so the key does nothing until anzuoanjian has run. No method of
    // this class clears the flag again.
    if (m_back_leaves && in.key_down("escape"))
        Quit();
}

void BiJi::on_pointer(PointerEvent const& e)
{
    switch (e.kind) {
    case PointerKind::enter:
    case PointerKind::exit:
    case PointerKind::down:
        // Alpha is 0 as well, so this is transparent black. The old colour is not kept, and
        // leaving the object or releasing the pointer does not bring it back.
        set_renderer_colour(object(), {0, 0, 0, 0});
        break;
    case PointerKind::drag:
        // Without a main camera the drag is ignored. With one, only x and y are taken and the
        // depth is forced to 0, so an object at z 3 drops to z 0.
        if (Camera* cam = main_camera(engine())) {
            glm::vec3 p = cam->screen_to_world(e.screen_position);
            object().set_world_position({p.x, p.y, 0});
        }
        break;
    default:
        break;
    }
}

void BiJi::on_contact(ContactEvent const& e)
{
    if (e.kind == ContactKind::collision_3d && e.other)
        (void)(e.other->name() == "物体名字");
}

void BiJi::Longff() { log_info(""); }

// Makes four clones: three stay at the top level and the fourth becomes a child of this object.
void BiJi::Instantiation()
{
    if (!obj1) {
        log_error("BiJi.Instantiation: no obj1");
        return;
    }
    Engine& e = engine();
    glm::quat const identity(1, 0, 0, 0);
    e.clone(*obj1);
    e.clone_at(*obj1, {0, 0, 0}, identity);
    // This moves the template itself, not the clone made above, so the clones that follow are
    // taken from the changed template.
    set_anchored_3d(*obj1, {0, 0, 0});
    e.clone_at(*obj1, {0, 0, 0}, identity);
    glm::vec3 const own = object().world_position();
    SceneObject& c = e.clone_at(*obj1, {own.x, own.y, 0}, object().world_rotation());
    // The world place is kept while the parent changes, then the next two lines override it. With
    // the parent at (5, 6, 9), world zero gives local (-5, -6, -9), and the anchored call then
    // sets the local depth to 0, leaving (-5, -6, 0) and world z 9.
    set_parent_keep_world(c, &object());
    c.set_world_position({0, 0, 0});
    set_anchored_3d(c, {0, 0, 0});
}

// Clones obj1 under this object and returns the clone, or null without obj1. The engine owns the
// clone; the caller only borrows the pointer.
SceneObject* BiJi::Instantiate()
{
    if (!obj1) {
        log_error("BiJi.Instantiate: no obj1");
        return nullptr;
    }
    glm::vec3 const own = object().world_position();
    SceneObject& c = engine().clone_at(*obj1, {own.x, own.y, 0}, object().world_rotation());
    // Unlike the call in Instantiation, this keeps the local values. A position taken from a
    // parent at (5, 6, 9) therefore becomes the local offset (5, 6, 0).
    c.set_parent(&object());
    set_anchored_3d(c, {360.3f, 0, 0});
    return &c;
}

// Inside this class the method hides the base type of the same name, so code here that means the
// type must write reef::Component.
void BiJi::Component()
{
    if (auto* canvas = object().get_component<Canvas>())
        canvas->sorting_order = 1;
}

void BiJi::Addcom() { object().add_component<Text>(); }

void BiJi::Animationff()
{
    // Time is added per call, so call this once a frame; two calls in one frame double the speed.
    // The timer runs on even while there are no sprites.
    timer += static_cast<float>(engine().time().delta_time);
    if (SpriteFrames.empty())
        return;
    // Two float divisions: FPS 0 makes the step +inf and the quotient 0, so
    // frame 0 shows. fmod keeps a huge quotient in range; a negative FPS runs
    // the frames backwards instead of below the first one.
    float const step = 1.0f / static_cast<float>(FPS);
    float const count = static_cast<float>(SpriteFrames.size());
    // With FPS 10, four sprites and the timer at 0.41, the quotient 4.1 is cut to 4 and wraps to
    // 0. With FPS -10 and 0.13 it is -1.3, cut to -1, and the line below turns that into 3.
    float frame = std::fmod(std::trunc(timer / step), count);
    if (frame < 0)
        frame += count;
    // Negated so that NaN, which fails every comparison, also lands on frame 0. Casting NaN to an
    // index would be undefined.
    if (!(frame >= 0 && frame < count))
        frame = 0;
    if (ImageSource)
        ImageSource->sprite = SpriteFrames[static_cast<std::size_t>(frame)];
}

void BiJi::Delay()
{
    // The upper bound is exclusive for integers, so the interval is 3 to 14 whole seconds.
    m_delay_interval = game_random::range(3, 15);
    // The first call comes after 1 second whatever was drawn; the interval only spaces the calls
    // after it.
    invoke_repeating("eye", 1, m_delay_interval);
    invoke("函数名", 1);
    // Cancels the call scheduled on the line above before it can fire, while the repeating one
    // stays scheduled.
    cancel_invoke("函数名");
}

void BiJi::StartCoroutineff() { start_routine(fun(3)); }

// Calling a coroutine only makes its suspended frame, so the calls of fun_at
// to itself below are not recursion; clang's analysis cannot tell.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Winfinite-recursion"
#endif
// Runs the staged waits. Depth 0 also waits for one nested run, so the outer routine reaches the
// stop-all step only if the nested one got through its own without being ended.
Routine BiJi::fun_at(float time, int depth)
{
    log_info("开始执行的内容");
    co_await game_seconds(time);
    log_info("几秒后执行的内容");
    co_await end_of_frame();
    co_await next_fixed_step();
    {
        auto nothing = Download::get("");
        co_await nothing;
    }
    co_await next_frame();
    log_info("1帧后执行的内容");
    co_await next_frame();
    log_info("5帧后执行的内容");
    // Each routine would nest another without end, and what follows the
    // nesting would never run; one level shows the nesting and lets it end.
    if (depth == 0)
        co_await fun_at(3, depth + 1);
    // Started, not awaited: the new routine logs its first line and is still in its first wait
    // when the stop-all below reaches it.
    start_routine(fun_at(3, depth + 1));
    {
        // Stopping a routine never started stops nothing.
        Routine never_started = fun_at(3, depth + 1);
        stop_routine(RoutineId{0});
    }
    // The calling routine is included, but it runs on until its next co_await and ends there.
    stop_all_routines();
    for (SceneObject* o : objs1) {
        // An object at y 5 or above is passed over without a wait, so a list of only such objects
        // lets the routine finish. The first lower one gets one message, and the wait after it
        // ends the stopped routine. The conditions are tested again after a wait because the
        // object may have been destroyed meanwhile.
        while (o && !o->destroyed() && o->world_position().y < 5) {
            o->send_message("", Receiver::optional);
            co_await next_frame();
        }
    }
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

void BiJi::sendmessageff() { object().send_message("函数名", Receiver::required); }

void BiJi::Randomff()
{
    // Reseeding makes each call give the same values, and it restarts the generator for everyone
    // else who draws from it. The order of the draws below is part of the result.
    game_random::set_seed(1);
    log_info(text_of(game_random::value()));
    log_info(std::to_string(game_random::range(0, 10)));
    log_info(text_of(game_random::rotation()));
    glm::vec2 const p = game_random::inside_unit_circle();
    object().set_world_position({p.x * 5, p.y * 5, 0});
}

void BiJi::Zoomff() { object().rect.size_delta = {92, 39}; }

void BiJi::Zoom2ff()
{
    SceneObject& o = object();
    auto const t = static_cast<float>(engine().time().time);
    o.local_scale = {30, 30, 30};
    o.local_scale = glm::vec3(std::fmod(t, 3.0f));
    o.local_scale = glm::vec3(ping_pong(t, 3));
    // Reads back the scale written just above, so with unscaled parents the object ends at twice
    // the ping_pong value.
    o.local_scale = world_scale(o) * glm::vec3(2, 2, 2);
}

void BiJi::Move()
{
    SceneObject& o = object();
    auto const dt = static_cast<float>(engine().time().delta_time);
    set_anchored_3d(o, move_towards(o.local_position, glm::vec3(0), speed * dt));
    set_anchored_3d(o, {0, 0, 0});
    // The anchored calls leave local x and y alone, so this shift adds up from call to call: speed
    // 100 and a 0.05 s frame give 5 units each time.
    o.translate({-speed * dt, 0, 0});
}

// Each placement replaces the one before, so the object ends where the last two lines leave it.
void BiJi::yidongff()
{
    SceneObject& o = object();
    auto const dt = static_cast<float>(engine().time().delta_time);
    auto const t = static_cast<float>(engine().time().time);
    glm::vec3 const up(0, 1, 0);
    if (obj3 && obj4) {
        glm::vec3 const a = obj3->world_position(), b = obj4->world_position();
        (void)glm::distance(a, b);
        (void)glm::normalize(b - a);
        (void)glm::dot(a, b);
        (void)glm::cross(a, b);
        (void)(glm::dot(b, up) * up);
    }
    o.translate({0, 0, 0});
    o.local_position = {0, 0, 0};
    o.translate(up * dt);
    // The factor is clamped to [0, 1]: at 0.5 s of game time x is 55, and from 1 s on it stays
    // 100.
    o.set_world_position({lerp_clamped(10, 100, t), 0, 0});
    o.set_world_position(lerp_clamped(o.world_position(), o.world_position(), t));
    o.set_world_position({move_towards(10, 100, dt), 0, 0});
    o.set_world_position(move_towards(o.world_position(), o.world_position(), dt));
    o.set_world_position(move_towards(o.world_position(), glm::vec3(0), 10 * dt));
    o.set_world_position({smooth_step(10, 100, t), 0, 0});
    // Starts from the x written on the line above. currentvelocity is read and updated, so it must
    // survive between calls; xuanzhanff uses the same member.
    o.set_world_position({smooth_damp(o.world_position().x, 100, currentvelocity, 1, no_speed_limit, dt), 0, 0});
    // Mirroring at the ground plane flips the sign of y. The line above has set y to 0, so here
    // the position stays as it is.
    o.set_world_position(glm::reflect(o.world_position(), up));
}

void BiJi::xuanzhanff()
{
    SceneObject& o = object();
    auto const dt = static_cast<float>(engine().time().delta_time);
    auto const t = static_cast<float>(engine().time().time);
    // Multiplying on the right turns about the object's own axes.
    o.local_rotation = o.local_rotation * from_euler_degrees({dt, 0, 0});
    o.local_rotation = from_euler_degrees({0, 40, 0});
    rotate_around(o, {0, 0, 0}, {0, 1, 0}, 20 * dt);
    look_at(o, {0, 0, 0});
    set_world_rotation(o, from_euler_degrees({lerp_angle(0, 180, t), 0, 0}));
    set_world_rotation(o, from_euler_degrees({move_towards_angle(0, 180, dt), 0, 0}));
    // The position's three numbers are used as angles in degrees here.
    set_world_rotation(o, from_euler_degrees(move_towards(o.world_position(), glm::vec3(0), 10 * dt)));
    set_world_rotation(o, from_euler_degrees({smooth_step(0, 180, t), 0, 0}));
    float const x = euler_degrees(o.world_rotation()).x;
    set_world_rotation(o,
                       from_euler_degrees({smooth_damp_angle(x, 180, currentvelocity, 1, no_speed_limit, dt), 0, 0}));
}

void BiJi::Update2()
{
    auto* body = object().get_component<RigidBody2D>();
    if (!body) {
        log_error("BiJi.Update2: no 2D rigid body on " + object().name());
        return;
    }
    auto const& in = engine().input();
    body->set_position({0, 0});
    body->sleep();
    // The body is put to sleep on each call and stays so unless space went down in this very
    // frame. Setting the velocity below does not wake it.
    if (body->is_sleeping() && in.key_down("space"))
        body->wake_up();
    glm::vec3 const v(in.axis("Horizontal"), 0, in.axis("Vertical"));
    // The vertical axis sits in z and is dropped here, so only horizontal input moves the body.
    body->set_velocity({v.x, v.y});
    // Forward times 5, of which only x and y count: an unrotated object yields (0, 0), one turned
    // 90 degrees about y yields (5, 0).
    glm::vec3 const force = object().world_rotation() * glm::vec3(0, 0, 1) * 5.0f;
    body->add_force({force.x, force.y});
}

void BiJi::Find()
{
    Engine& e = engine();
    (void)e.find("物体名字");
    (void)e.find_with_tag("标签名");
    (void)object().child("");
    if (SceneObject* father = e.find("父")) {
        (void)father->find_path("子1级");
        (void)father->find_path("子1级/子2级");
        (void)father->find_path("子1级/子2级/子3级");
        (void)(father->children().empty() ? nullptr : father->children().front().get());
    }
    SceneObject* son = e.find("子");
    // The stored pointers are borrowed from the scene and hold only while those objects live; the
    // next Find replaces them.
    trans = son ? son->parent() : nullptr;
    obj = e.find_with_tag("标签名");
    objs = e.find_all_with_tag("标签名");
    for (SceneObject* o : objs)
        set_renderer_colour(*o, {0, 0, 0, 1});
    collider1 = first_collider_3d(e);
    collider2 = all_colliders_3d(e);
    for (Collider3D* c : collider2)
        if (auto* first = c->object().get_component<Collider3D>())
            first->is_trigger = true;
}

void BiJi::Enabledff()
{
    if (auto* cam = object().get_component<Camera>())
        cam->set_enabled(false);
    if (auto* image = object().get_component<Image>())
        image->set_enabled(false);
}

void BiJi::Screenff()
{
    device().cursor_locked = true;
    device().cursor_locked = false;
}

void BiJi::Setative()
{
    object().set_active(true);
    activate_tree(object());
    // Only the top object goes off again. Its descendants keep their own flags on, and so come
    // back with it.
    object().set_active(false);
}

void BiJi::Destroy()
{
    Engine& e = engine();
    SceneObject& o = object();
    // Destruction is only marked here, which is why the lines below can still walk the children
    // and components.
    e.destroy(o);
    e.destroy_after(o, 5);
    for (auto const& ch : o.children())
        e.destroy(*ch);
    if (auto* c = o.get_component<Collider3D>())
        o.remove_component(*c);
    o.remove_component(*this);
    // `this` is only marked removed; it is freed after the frame.
    e.destroy(o);
}

void BiJi::Destroyonload() { object().set_survives_loads(true); }

void BiJi::Quit() { Bootstrap::kill_me(); }

void BiJi::Loadlevel()
{
    Engine& e = engine();
    e.load_scene("02");
    // Loads are requested, not carried out on the spot, so this later request is the one that
    // takes hold and the rest of the method still runs.
    e.load_scene("Scene01");
    if (url.empty())
        log_error("BiJi.Loadlevel: no web address set");
    else
        open_url(url);
    auto* renderer = e.find_system<Renderer>();
    if (!renderer) {
        log_error("BiJi.Loadlevel: no renderer, the screen is not captured");
        return;
    }
    std::filesystem::path const path = std::filesystem::path(persistent_data_path()) / "screen.png";
    std::string error;
    // Super-size 0 counts as 1 (the frame's own size).
    if (!try_save_screenshot(renderer->frame(), path, error, {}, 0))
        log_error("BiJi.Loadlevel: " + error);
}

void BiJi::plaerperfsff()
{
    std::string const key = "设置文件名";
    prefs::set_int(key, 100);
    prefs::set_float(key, 100);
    prefs::set_string(key, "字符串");
    (void)prefs::get_int(key);
    (void)prefs::get_float(key);
    (void)prefs::get_string(key);
    // Removes every stored preference, including keys that other code has set.
    prefs::delete_all();
    prefs::delete_key("");
}

void BiJi::Timeff()
{
    Engine& e = engine();
    log_info("游戏运行时间" + std::to_string(e.time().time));
    log_info("上一帧所消耗的时间（帧与帧的间隔时间）" + std::to_string(e.time().delta_time));
    log_info("固定时间增量（物理调用时间）" + std::to_string(e.time().fixed_delta_time));
    // Stops game time for the whole engine, and with it waits and movement based on it, until
    // someone sets the scale again.
    e.set_time_scale(0);
}

void BiJi::debuglog()
{
    // 1 lies below the range and is raised to 2; on the next line it already sits at the upper
    // bound and stays 1.
    log_info(std::to_string(std::clamp(1, 2, 10)));
    log_info(std::to_string(std::clamp(1, 0, 1)));
}

void BiJi::anzuoanjian()
{
    // From now on the back button ("escape") ends the app (see on_frame).
    m_back_leaves = true;
}

void BiJi::Result()
{
    if (auto* text = object().get_component<Text>()) {
        auto const dt = static_cast<float>(engine().time().delta_time);
        // Depends on this frame's length alone and does not build up: a 0.05 s frame gives alpha
        // 9.5.
        text->color = {1, 0, 0, 10 - 10 * dt};
    }
    if (Object)
        Object->set_active(false);
    device().cursor_visible = false;
}

void BiJi::MeshCombine()
{
    auto* own = object().get_component<MeshFilter>();
    if (!own) {
        log_error("BiJi.MeshCombine: no mesh filter on " + object().name());
        return;
    }
    auto combined = std::make_shared<Mesh>();
    std::string error;
    // Built into a fresh mesh, so a failure leaves the filter as it was and shared source meshes
    // stay unchanged. The entries include the object's own filter, so a second call starts from
    // the combined mesh.
    if (!combine_meshes(mesh_filter_entries(object()), true, *combined, error)) {
        log_error("BiJi.MeshCombine: " + error);
        return;
    }
    own->shared_mesh = std::move(combined);
}

// Absent, malformed or overflowing text gives -1, which a caller cannot tell from a parsed "-1".
int BiJi::f_strtoint_ex(std::optional<std::string_view> str) { return pf::f_strtoint_ex(str); }

// Failure gives 0 here, not -1.
double BiJi::f_strtodouble_ex(std::optional<std::string_view> str) { return pf::f_strtodouble_ex(str); }

void BiJi::perlinff()
{
    if (!mat) {
        log_error("BiJi.perlinff: no material");
        return;
    }
    auto const t = static_cast<float>(engine().time().time);
    // Time moves along one noise axis while the other coordinate is drawn anew per channel and per
    // call, so the channels differ from one another.
    float const r = perlin01(t, game_random::range(0.0f, 10.0f));
    float const g = perlin01(t, game_random::range(0.0f, 10.0f));
    float const b = perlin01(t, game_random::range(0.0f, 10.0f));
    mat->color = {r, g, b, 1};
}

} // namespace reef
