/*
 * Draws the table state as scene objects and turns pointer, keys and buttons into calls on it; a
 * second view does the same for choosing a room and seat. In each frame the table view updates the
 * session, handles input, plays the queued events as sounds and effects, then matches its fish and
 * bullet objects to the state by id. Physics contacts go the other way, from a bullet's component
 * through the view to the state, which decides what a hit means. Both views use the shared session
 * unless given another, and they change scene when its phase or table says so.
 */
#include "table/table_view.hpp"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "engine/assets/asset_store.hpp"
#include "engine/base/log.hpp"
#include "engine/physics/collider_2d.hpp"
#include "engine/platform/device.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/sprite_animation.hpp"

namespace reef::table {
namespace {

constexpr int fish_group = 1;
constexpr int bullet_group = 2;

glm::quat z_turn(float degrees) { return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 0, 1)); }

// Whole amounts show no decimals and others show two: 12 gives "12", 2.5 gives "2.50". The limit
// of 1e15 keeps the cast within long long; NaN and infinity fail the test and go to the formatted
// branch.
std::string amount_text(double v)
{
    if (std::floor(v) == v && std::fabs(v) < 1e15)
        return std::to_string(static_cast<long long>(v));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// A seat's bullets and nets wear its plate's colour (the own plate gold, the
// others' blue), so a player tells their own from the others'; their art is
// drawn in whites and greys for the tint.
Color shot_tint(bool own) { return own ? Color{1, 0.82f, 0.24f, 1} : Color{0.3f, 0.62f, 1, 1}; }

// Frame names count from 0: "net_" with 4 gives net_0 to net_3.
std::vector<std::string> numbered(std::string const& base, int n)
{
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        out.push_back(base + std::to_string(i));
    return out;
}

// Links a fish's root object to its id in the state. dying is set once, when sync_objects first
// sees the fish dying, so the death animation is not restarted in each frame; bullets also skip a
// marked fish.
class FishMarker : public Component {
public:
    int id = 0;
    bool dying = false;
    SceneObject* art = nullptr;
};

class BulletBody : public Component {
public:
    // Weak, because a contact may come when the view is already gone.
    WeakRef<TableView> view;
    int id = 0;
    void on_contact(ContactEvent const& e) override
    {
        // Only the beginning of a contact counts, so a bullet that stays over a fish is not
        // reported again and again. The other object may have been destroyed earlier in the same
        // frame.
        if (e.phase != ContactPhase::begin || !e.other || e.other->destroyed())
            return;
        auto* fish = e.other->get_component<FishMarker>();
        if (fish && !fish->dying)
            if (auto* v = view.get())
                v->bullet_met_fish(id, fish->id);
    }
};

} // namespace

void trace_to_engine(TableSession& session, Engine& engine)
{
    Engine* e = &engine;
    session.set_trace([e](std::string const& ev, std::string const& fields) {
        // The session can outlive the engine that this sink points to. Comparing with the current
        // engine first means the pointer is not followed once that engine is gone or replaced.
        if (Engine::current_or_null() == e)
            if (auto* o = e->observer())
                o->on_game_event(ev, fields);
    });
}

TableView::TableView()
{
    add_operation("f_back", &TableView::f_back);
    add_operation("f_reconnect", &TableView::f_reconnect);
    add_operation("f_more", &TableView::f_more);
    add_operation("f_less", &TableView::f_less);
}

void TableView::on_start()
{
    if (!session)
        session = &TableSession::shared();
    trace_to_engine(*session, engine());
    // Without a seat there is nothing to draw, so the view goes back to the lobby. It returns
    // before touching the frame rate, which on_destroyed puts back only if one was saved.
    if (!session->table()) {
        engine().load_scene(lobby_scene);
        return;
    }
    if (info)
        info->set_text(session->seat_room() + "号房间  第" + session->seat_desk() + "桌");
    // Fish and bullets move every frame: the table asks for 60 in a window too.
    m_frame_rate_before = device().target_frame_rate;
    device().target_frame_rate = 60;
}

void TableView::on_destroyed()
{
    if (m_frame_rate_before > 0)
        device().target_frame_rate = m_frame_rate_before;
    if (session)
        session->set_trace(nullptr);
}

void TableView::f_back()
{
    // The seat is given up before the scene changes. The escape key comes here as well.
    if (session)
        session->leave();
    engine().load_scene(lobby_scene);
}

void TableView::f_reconnect()
{
    if (session)
        session->reconnect();
}

void TableView::f_more()
{
    if (session && session->table())
        session->table()->next_multiple(1);
}

void TableView::f_less()
{
    if (session && session->table())
        session->table()->next_multiple(-1);
}

void TableView::play(SoundSource* s)
{
    if (s)
        s->play();
}

// Gives {0, 0} when the store or the texture is missing; make_fish then leaves the picture's scale
// alone instead of dividing by zero.
glm::vec2 TableView::sprite_size(std::string const& name) const
{
    if (auto* store = AssetStore::of(engine()))
        if (auto t = store->find_texture(name))
            return {static_cast<float>(t->width()), static_cast<float>(t->height())};
    return {0, 0};
}

// Goes through the main camera to world units, the ones fish and cannons use; without a camera it
// falls back to UI coordinates.
glm::vec2 TableView::table_point(glm::vec2 screen) const
{
    if (auto* cam = main_camera(engine())) {
        auto const w = cam->screen_to_world(screen);
        return {w.x, w.y};
    }
    return engine().screen_to_ui(screen);
}

void TableView::fire_at(glm::vec2 point)
{
    auto* t = session ? session->table() : nullptr;
    if (!t)
        return;
    t->aim_at(point);
    // Press and release with no step between them make a tap, not a hold. The aim has to be set
    // first, because a shot leaves at the cannon's present rotation.
    t->hold(true);
    t->hold(false);
}

void TableView::lock_at(glm::vec2 point)
{
    auto* t = session ? session->table() : nullptr;
    if (!t)
        return;
    // Stays 0 if no fish is near enough, and lock(0) speaks for the fish already locked instead of
    // choosing a new one.
    int best = 0;
    float best_d = 1e9f;
    for (auto const& [id, f] : t->fish()) {
        if (f.dying || !f.in_water)
            continue;
        float const d = glm::length(f.pose.position - point);
        // The reach is 16 units wider than the fish: one of radius 40 can be picked from 56 away.
        // Among several the nearest centre wins, and on a tie the lower id, since the map runs in
        // id order.
        if (d <= f.species->radius + 16 && d < best_d) {
            best = id;
            best_d = d;
        }
    }
    t->lock(best);
}

void TableView::bullet_met_fish(int bullet_id, int fish_id)
{
    if (auto* t = session ? session->table() : nullptr)
        t->bullet_met_fish(bullet_id, fish_id);
}

// The root carries position, rotation and collider, and the Art child carries the picture. Scaling
// or mirroring the child thus leaves the collider's radius as the species gives it.
void TableView::make_fish(Fish const& f)
{
    auto& root = engine().create_object("Fish" + std::to_string(f.id), world);
    root.set_tag("fish");
    root.local_position = {f.pose.position.x, f.pose.position.y, 0};
    auto& art = engine().create_object("Art", &root);
    auto const& s = *f.species;
    auto& sprite = art.add_component<SpriteRenderer>();
    sprite.sprite = s.sprite + "_0";
    sprite.pixels_per_unit = 1;
    sprite.sorting_order = s.boss ? 6 : 5;
    glm::vec2 const tex = sprite_size(sprite.sprite);
    // At one pixel per unit, size over texture gives the drawn size: a 240 x 240 texture for a
    // fish of 120 x 60 is scaled by 0.5 and 0.25.
    if (tex.x > 0 && tex.y > 0)
        art.local_scale = {s.size.x / tex.x, s.size.y / tex.y, 1};
    auto& anim = art.add_component<SpriteAnimation>();
    // At least one frame and at most 16: a species with 0 frames still shows its "_0" picture.
    anim.frames = numbered(s.sprite + "_", std::max(1, std::min(s.frames, 16)));
    anim.frames_per_second = 8 * s.speed;
    anim.loop = true;
    auto& c = root.add_component<CircleCollider2D>();
    c.radius = s.radius;
    c.is_trigger = true;
    c.contact_group = fish_group;
    auto& marker = root.add_component<FishMarker>();
    marker.id = f.id;
    marker.art = &art;
    m_fish[f.id] = &root;
}

void TableView::make_bullet(Bullet const& b)
{
    auto& root = engine().create_object("Bullet" + std::to_string(b.id), world);
    root.local_position = {b.position.x, b.position.y, 0};
    auto& art = engine().create_object("Art", &root);
    auto& sprite = art.add_component<SpriteRenderer>();
    sprite.sprite = "bullet";
    sprite.color = shot_tint(own_seat(b.th));
    sprite.pixels_per_unit = 1;
    sprite.sorting_order = 8;
    auto& c = root.add_component<CircleCollider2D>();
    c.radius = bullet_radius;
    c.is_trigger = true;
    c.contact_group = bullet_group;
    auto& body = root.add_component<BulletBody>();
    body.view = this;
    // This id goes back to the state on contact, so it must be the state's bullet id, which is
    // also the key in m_bullets.
    body.id = b.id;
    m_bullets[b.id] = &root;
}

bool TableView::own_seat(int th) const
{
    auto const* t = session ? session->table() : nullptr;
    return t && t->own_seat() == th;
}

void TableView::drop(std::unordered_map<int, SceneObject*>& objects, int id)
{
    auto it = objects.find(id);
    if (it == objects.end())
        return;
    engine().destroy(*it->second);
    objects.erase(it);
}

void TableView::burst(glm::vec2 at, int th)
{
    auto& o = engine().create_object("Net", world);
    o.local_position = {at.x, at.y, 0};
    auto& s = o.add_component<SpriteRenderer>();
    s.sprite = "net_0";
    s.color = shot_tint(own_seat(th));
    s.pixels_per_unit = 1;
    s.sorting_order = 9;
    auto& anim = o.add_component<SpriteAnimation>();
    anim.frames = numbered("net_", 4);
    anim.frames_per_second = 10;
    // Age 0, life 0.45 s, not moving, not UI. Four frames at 10 a second take 0.4 s, so the last
    // one is seen before the net is removed.
    m_effects.push_back({&o, 0, 0.45, at, at, false, false});
}

void TableView::coins(glm::vec2 from, int th, double amount)
{
    glm::vec2 const to = cannon_position(th);
    // The number of coins grows with the digits: an amount of 1 gives 2 coins, 120 gives 6, and
    // 10,000 or more gives 10. Amounts below 1 count as 1, which keeps zero out of the logarithm.
    int const n = std::clamp(static_cast<int>(std::log10(std::max(1.0, amount)) * 2) + 2, 2, 10);
    for (int i = 0; i < n; ++i) {
        auto& o = engine().create_object("Coin", world);
        // Spreads the coins evenly on a circle of radius 34 around the fish.
        float const a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
        glm::vec2 const start = from + glm::vec2(std::cos(a), std::sin(a)) * (n > 1 ? 34.0f : 0.0f);
        o.local_position = {start.x, start.y, 0};
        auto& s = o.add_component<SpriteRenderer>();
        s.sprite = "coin_0";
        s.pixels_per_unit = 1;
        s.sorting_order = 11;
        auto& anim = o.add_component<SpriteAnimation>();
        anim.frames = numbered("coin_", 6);
        anim.frames_per_second = 14;
        anim.loop = true;
        // A negative age delays the start: coin i waits 0.04 * i seconds on the circle, then flies
        // for 1 s. With 6 coins the last one leaves 0.2 s after the first.
        m_effects.push_back({&o, -0.04 * i, 1.0, start, to, true, false});
    }
    if (overlay) {
        auto& o = engine().create_object("Amount", overlay);
        // The label lives on the UI overlay, so the fish's place goes from world to screen to UI.
        // Without a camera the table point is used as it is.
        glm::vec2 ui = from;
        if (auto* cam = main_camera(engine()))
            ui = engine().screen_to_ui(cam->world_to_screen({from.x, from.y, 0}));
        // Kept on screen for a fish caught at an edge.
        ui.x = std::clamp(ui.x, -260.0f, 260.0f);
        o.rect = {ui + glm::vec2(0, 50), {300, 60}, true};
        auto& t = o.add_component<Text>("+" + amount_text(amount));
        t.font_size = amount >= 1000 ? 46 : 36;
        t.weight = FontWeight::bold;
        t.color = {1, 0.86f, 0.25f, 1};
        t.shadow = {0.25f, 0.1f, 0, 0.9f};
        t.wrap = TextWrap::none;
        // Rises 70 units in 1.3 s; the last flag makes on_frame move the UI rectangle instead of
        // the world position.
        m_effects.push_back({&o, 0, 1.3, ui + glm::vec2(0, 50), ui + glm::vec2(0, 120), true, true});
    }
}

// A new text replaces the one on show and starts its time again. Only the jackpot and rollcall
// banners have a countdown here; another object would stay visible.
void TableView::show_banner(SceneObject* banner, Text* text, std::string const& s, double seconds)
{
    if (!banner)
        return;
    if (text)
        text->set_text(s);
    banner->set_active(true);
    if (banner == jackpot)
        m_jackpot_left = seconds;
    else if (banner == rollcall)
        m_rollcall_left = seconds;
}

void TableView::apply(TableEvent const& e)
{
    auto* t = session->table();
    switch (e.kind) {
    // Only the player's own shots are heard; other seats fire silently.
    case EventKind::bullet_fired:
        if (t && e.th == t->own_seat())
            play(fire_sound);
        break;
    case EventKind::bullet_burst:
        burst(e.position, e.th);
        play(hit_sound);
        break;
    case EventKind::fish_died:
        if (t && e.th == t->own_seat())
            ++m_own_catches;
        break;
    case EventKind::coins: {
        coins(e.position, e.th, e.amount);
        // A fish just caught is still in the state while it is dying, so its species can be looked
        // up. If the state does not know it, the plain coin sound plays.
        auto const* f = t ? t->find_fish(e.id) : nullptr;
        play(f && f->species->multiple >= 50 ? big_sound : coin_sound);
        break;
    }
    case EventKind::jackpot:
        show_banner(jackpot, jackpot_text, e.text, 5);
        play(jackpot_sound);
        break;
    case EventKind::rollcall:
        show_banner(rollcall, rollcall_text, e.text, 5);
        break;
    case EventKind::broadcast:
        // At most eight texts wait; further ones are dropped until the marquee takes one from the
        // queue.
        if (m_marquee_queue.size() < 8)
            m_marquee_queue.push_back(e.text);
        break;
    case EventKind::refused:
        if (notice) {
            notice->set_text(e.text);
            notice->object().set_active(true);
            m_notice_left = 2.5;
        }
        break;
    // Other events, such as a fish spawned or a bullet expired, need nothing here, because
    // sync_objects reads those changes from the state itself.
    default:
        break;
    }
}

// Makes the objects match the state by id: first removes those whose fish or bullet is gone, then
// creates missing ones and moves all that are shown. It works from the state and not from events,
// so a dropped event leaves no stray object.
void TableView::sync_objects()
{
    auto* t = session->table();
    if (!t) {
        for (auto& [id, o] : m_fish)
            engine().destroy(*o);
        for (auto& [id, o] : m_bullets)
            engine().destroy(*o);
        m_fish.clear();
        m_bullets.clear();
        return;
    }
    auto const& fish = t->fish();
    for (auto it = m_fish.begin(); it != m_fish.end();) {
        auto f = fish.find(it->first);
        // A fish replaced under its id gets a new look: made again below.
        auto* marker = it->second->get_component<FishMarker>();
        // Searching from position 0 matches only the start of the name, so swimming and "_die_"
        // frames of one species all count as the same look.
        bool const same = f != fish.end() && marker && marker->art &&
                          marker->art->get_component<SpriteRenderer>() &&
                          marker->art->get_component<SpriteRenderer>()->sprite.rfind(f->second.species->sprite, 0) == 0;
        if (!same) {
            engine().destroy(*it->second);
            it = m_fish.erase(it);
        } else {
            ++it;
        }
    }
    for (auto const& [id, f] : fish) {
        // A fish waiting for its start gets no object yet. If the clock steps back after it
        // appeared, its object stays where it was until the fish is in the water again.
        if (!f.in_water && !f.dying)
            continue;
        auto it = m_fish.find(id);
        if (it == m_fish.end()) {
            make_fish(f);
            it = m_fish.find(id);
        }
        SceneObject& o = *it->second;
        o.local_position = {f.pose.position.x, f.pose.position.y, 0};
        o.local_rotation = z_turn(f.pose.heading_degrees);
        auto* marker = o.get_component<FishMarker>();
        // Swimming left, the picture is mirrored instead of drawn upside down.
        float const h = std::fmod(std::fabs(f.pose.heading_degrees), 360.0f);
        // The sign of the heading does not matter: 180 and -170 both count as leftward, 350 does
        // not. Exactly 90 or 270, straight up or down, is not mirrored.
        bool const leftward = h > 90 && h < 270;
        glm::vec3& sc = marker->art->local_scale;
        // Sets the sign from the absolute value, so running this in each frame does not flip the
        // picture back and forth.
        sc.y = leftward ? -std::fabs(sc.y) : std::fabs(sc.y);
        // Runs once per fish, on the change to dying. The collider goes off so that later bullets
        // pass through.
        if (f.dying && !marker->dying) {
            marker->dying = true;
            if (auto* c = o.get_component<CircleCollider2D>())
                c->set_enabled(false);
            if (auto* anim = marker->art->get_component<SpriteAnimation>()) {
                anim->frames = numbered(f.species->sprite + "_die_", 4);
                anim->loop = false;
                // Four frames in 0.8 s is 5 a second, so the animation ends about when the state
                // drops the fish.
                anim->frames_per_second = static_cast<float>(4 / dying_seconds);
                anim->restart();
            }
        }
    }
    auto const& bullets = t->bullets();
    for (auto it = m_bullets.begin(); it != m_bullets.end();) {
        if (!bullets.count(it->first)) {
            engine().destroy(*it->second);
            it = m_bullets.erase(it);
        } else {
            ++it;
        }
    }
    for (auto const& [id, b] : bullets) {
        auto it = m_bullets.find(id);
        if (it == m_bullets.end()) {
            make_bullet(b);
            it = m_bullets.find(id);
        }
        SceneObject& o = *it->second;
        o.local_position = {b.position.x, b.position.y, 0};
        // The direction is measured from the origin, so (0, 1) gives 0 degrees, straight up.
        o.local_rotation = z_turn(rotation_towards({0, 0}, b.direction));
    }
}

void TableView::sync_seats()
{
    auto const* t = session->table();
    for (int k = 0; k < seat_count; ++k) {
        auto& p = seats[k];
        Seat const seat = t ? t->seats()[k] : Seat{};
        bool const own = t && t->own_seat() == k;
        // A free seat reads 空位; an occupied one shows its name, or a word for robot or player if
        // the name is empty.
        if (p.name)
            p.name->set_text(seat.kind == '-' ? "空位" : seat.name.empty() ? (seat.kind == 'R' ? "机器人" : "玩家")
                                                                         : seat.name);
        if (p.money)
            p.money->set_text(seat.kind == '-' ? "" : amount_text(seat.money));
        if (p.plate)
            if (auto* img = p.plate->get_component<Image>())
                img->sprite = own ? "seat_plate_self" : "seat_plate";
        if (p.pivot) {
            p.pivot->local_rotation = z_turn(seat.cannon_rotation);
            p.pivot->set_active(seat.kind != '-');
        }
    }
    if (multiple && t)
        multiple->set_text(amount_text(t->multiple()) + "倍");
}

void TableView::handle_input()
{
    auto* t = session->table();
    Input& in = engine().input();
    // Checked before the phase, so the player can go back to the lobby also while not seated or
    // after the connection is lost.
    if (in.key_down("escape")) {
        f_back();
        return;
    }
    if (!t || session->phase() != TableSession::Phase::seated)
        return;
    glm::vec2 const at = table_point(in.pointer_position());
    if (in.key_down("mouse right"))
        lock_at(at);
    if (in.pointer_down()) {
        SceneObject* hit = engine().hit_test(in.pointer_position());
        bool on_ui = false;
        // The hit may be a label or picture inside a button, so the parents are searched too. A
        // press on a button must not fire the cannon.
        for (SceneObject* o = hit; o && !on_ui; o = o->parent())
            on_ui = o->get_component<Button>() != nullptr;
        if (!on_ui) {
            // Remembers that this press began on the table. Without it, letting go of a button
            // would also end a hold that never started.
            m_pointer_firing = true;
            t->aim_at(at);
            t->hold(true);
        }
    }
    if (m_pointer_firing && in.pointer_held())
        t->aim_at(at);
    // Also ends the hold when the pointer is no longer down but no release was seen; otherwise the
    // cannon would go on firing.
    if (m_pointer_firing && (in.pointer_up() || !in.pointer_held())) {
        m_pointer_firing = false;
        t->hold(false);
    }
}

void TableView::on_frame()
{
    if (!session)
        return;
    double const dt = engine().time().delta_time;
    session->update(dt);
    auto* t = session->table();
    // A lost connection keeps the scene, so that the player can reconnect; any other phase without
    // a table goes to the lobby.
    if (!t && session->phase() != TableSession::Phase::lost) {
        // Left, or the server ended the seat: back to the lobby.
        engine().load_scene(lobby_scene);
        return;
    }
    handle_input();
    // Read again, because escape in handle_input leaves the seat and the earlier pointer may no
    // longer hold.
    t = session->table();
    if (!t)
        return;
    for (auto const& e : t->take_events())
        apply(e);
    sync_objects();
    sync_seats();

    // A room that is not a number gives 0, which is outside 1 to 3 and starts no music.
    int const room = std::atoi(t->room().c_str());
    m_music_waited += dt;
    // Music starts when there is nothing to wait for, when music_ready says yes, or after
    // music_wait seconds at the latest. m_seen_room then keeps it from starting again in the next
    // frame.
    bool const music_may_start = !music_ready || music_ready() || m_music_waited >= music_wait;
    if (music && music_may_start && room != m_seen_room && room >= 1 && room <= 3) {
        m_seen_room = room;
        music->clip = "table_music_" + std::to_string(room);
        music->loop = true;
        music->play();
    }

    bool const lost_now = session->phase() == TableSession::Phase::lost;
    if (lost && lost->active_self() != lost_now)
        lost->set_active(lost_now);
    if (lost_now && lost_reason)
        lost_reason->set_text("连接已断开: " + session->reason());

    for (auto it = m_effects.begin(); it != m_effects.end();) {
        it->age += dt;
        // An effect's object may have been destroyed elsewhere; its entry is then only removed,
        // not destroyed twice.
        if (it->age >= it->life || it->object->destroyed()) {
            if (!it->object->destroyed())
                engine().destroy(*it->object);
            it = m_effects.erase(it);
            continue;
        }
        if (it->moves && it->age >= 0) {
            // Position in the flight from 0 to 1. The curve below starts and ends slowly: a
            // quarter of the time covers about 0.16 of the way, half the time covers half.
            float const k = static_cast<float>(std::clamp(it->age / it->life, 0.0, 1.0));
            // Coins gather briefly, then speed to the seat.
            float const e = k * k * (3 - 2 * k);
            glm::vec2 const p = it->from + (it->to - it->from) * e;
            if (it->ui)
                it->object->rect.anchored_position = p;
            else
                it->object->local_position = {p.x, p.y, 0};
        }
        ++it;
    }
    auto countdown = [&](double& left, SceneObject* o) {
        // A timer at zero or below is idle, so the object is hidden once, in the frame where the
        // time runs out.
        if (left <= 0)
            return;
        left -= dt;
        if (left <= 0 && o)
            o->set_active(false);
    };
    countdown(m_jackpot_left, jackpot);
    countdown(m_rollcall_left, rollcall);
    countdown(m_notice_left, notice ? &notice->object() : nullptr);

    if (marquee && marquee_text) {
        if (!m_marquee_running && !m_marquee_queue.empty()) {
            marquee_text->set_text(m_marquee_queue.front());
            m_marquee_queue.pop_front();
            m_marquee_running = true;
            m_marquee_x = 720;
            marquee->set_active(true);
        }
        if (m_marquee_running) {
            m_marquee_x -= 160 * dt;
            marquee_text->object().rect.anchored_position.x = static_cast<float>(m_marquee_x);
            // From 720 to -900 at 160 units a second a text takes about 10 s. If more are waiting,
            // the bar stays visible and the next text starts in the following frame.
            if (m_marquee_x < -900) {
                m_marquee_running = false;
                if (m_marquee_queue.empty())
                    marquee->set_active(false);
            }
        }
    }
}

LobbyView::LobbyView()
{
    add_operation("f_back", &LobbyView::f_back);
    add_operation("f_refresh", &LobbyView::f_refresh);
    add_operation("f_take_seat", &LobbyView::f_take_seat);
}

void LobbyView::on_start()
{
    if (!session)
        session = &TableSession::shared();
    trace_to_engine(*session, engine());
    session->open_lobby();
    choose_room(0);
}

void LobbyView::f_back()
{
    session->stop();
    engine().load_scene("init");
}

void LobbyView::f_refresh() { session->open_lobby(); }

void LobbyView::choose_room(int room)
{
    // Rooms are counted from 0 here but from 1 in the words of f_take_seat and in what the session
    // is sent.
    m_room = std::clamp(room, 0, 2);
    m_seen_generation = -1;
}

// Checks the choice against the last lobby data before asking the server; a room or desk not
// offered is ignored. desk must not be negative and th must be 0 to 3, since only the upper ends
// of room and desk are tested.
void LobbyView::take_seat(int desk, int th)
{
    auto const& offered = session->lobby().rooms;
    if (m_room >= static_cast<int>(offered.size()) || desk >= static_cast<int>(offered[m_room].desks.size()))
        return;
    // Only a player's seat is refused; a robot's seat may be asked for.
    if (offered[m_room].desks[desk].seats[th] == 'P') {
        if (error)
            error->set_text("座位已被占用");
        return;
    }
    if (error)
        error->set_text("");
    session->take_seat(std::to_string(m_room + 1), std::to_string(desk + 1), th);
    // Tells on_frame that a failure reason arriving from now on belongs to this request.
    m_waiting_seat = true;
}

// Takes a seat from three numbers: "2 5 0" is room 2, desk 5, seat 0. Unlike take_seat it checks
// only the fixed ranges, not the lobby data, so the server has to refuse a taken seat.
void LobbyView::f_take_seat(std::string const& words)
{
    int room = 0, desk = 0, th = -1;
    if (std::sscanf(words.c_str(), "%d %d %d", &room, &desk, &th) != 3 || room < 1 || room > 3 || desk < 1 ||
        desk > 8 || th < 0 || th >= seat_count) {
        if (error)
            error->set_text("座位格式: 房间 桌 座 (1-3 1-8 0-3)");
        return;
    }
    choose_room(room - 1);
    if (error)
        error->set_text("");
    session->take_seat(std::to_string(room), std::to_string(desk), th);
    m_waiting_seat = true;
}

void LobbyView::on_frame()
{
    if (engine().input().key_down("escape")) {
        f_back();
        return;
    }
    session->update(engine().time().delta_time);
    using Phase = TableSession::Phase;
    Phase const ph = session->phase();
    if (ph == Phase::seated && session->table()) {
        engine().load_scene(table_scene);
        return;
    }
    // The request has failed if neither connecting nor logging in is under way and a reason is
    // given. The flag is cleared so this runs once, and the reason is shown before open_lobby
    // starts over.
    if (m_waiting_seat && ph != Phase::logging_in && ph != Phase::connecting && !session->reason().empty()) {
        m_waiting_seat = false;
        if (error)
            error->set_text(session->reason());
        session->open_lobby();
    }
    if (status) {
        std::string s;
        switch (ph) {
        case Phase::idle: s = session->reason().empty() ? "未连接" : "连接失败: " + session->reason(); break;
        case Phase::connecting: s = "连接中…"; break;
        case Phase::connected: s = session->has_lobby() ? "请选择座位" : "等待大厅数据…"; break;
        case Phase::logging_in: s = "入座中…"; break;
        case Phase::seated: s = "已入座"; break;
        case Phase::lost: s = "连接已断开: " + session->reason(); break;
        }
        status->set_text(s);
    }
    auto const& lobby = session->lobby();
    if (money)
        money->set_text(session->has_lobby() ? "余额 " + amount_text(lobby.money) : "余额 -");
    for (int i = 0; i < 3; ++i) {
        auto& r = rooms[i];
        if (!r.label)
            continue;
        // A lobby frame may offer fewer than three rooms; a missing one keeps a plain numbered
        // label.
        if (i < static_cast<int>(lobby.rooms.size())) {
            auto const& room = lobby.rooms[i];
            r.label->set_text(room.name + "\n" + amount_text(room.min_multiple) + "-" +
                              amount_text(room.max_multiple) + "倍");
        } else {
            r.label->set_text(std::to_string(i + 1) + "号房间");
        }
        if (auto* img = r.button ? r.button->object().get_component<Image>() : nullptr)
            img->color = i == m_room ? Color{1, 1, 1, 1} : Color{0.6f, 0.6f, 0.7f, 1};
    }
    for (int j = 0; j < 8; ++j) {
        auto& d = desks[j];
        LobbyDesk const* desk = nullptr;
        // Both indexes are checked, as the chosen room or this desk may be absent from the data.
        // desk then stays null and its labels show a dash.
        if (m_room < static_cast<int>(lobby.rooms.size()) && j < static_cast<int>(lobby.rooms[m_room].desks.size()))
            desk = &lobby.rooms[m_room].desks[j];
        if (d.label)
            d.label->set_text("第" + std::to_string(j + 1) + "桌  空位 " +
                              (desk ? std::to_string(desk->free_seats()) : std::string("-")));
        for (int k = 0; k < seat_count; ++k)
            if (d.seat_labels[k]) {
                // '?' marks a seat without data and falls through to "-", while '-' from the
                // server means free and shows 空.
                char const c = desk ? desk->seats[k] : '?';
                d.seat_labels[k]->set_text(c == '-' ? "空" : c == 'R' ? "机器人" : c == 'P' ? "玩家" : "-");
            }
    }
}

} // namespace reef::table
