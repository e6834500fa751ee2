// The fish table's two scenes: "table_lobby", the rooms and tables the
// table server offers, where choosing a seat logs in; and "table", the
// table itself (portrait, four seats, the sea, fish, bullets, coins,
// banners). Their behaviour is in table/table_view.*; here is the layout.
#include "scenes/scene_bundles.hpp"
#include "scenes/scenes.hpp"
#include "scenes/ui_builder.hpp"
#include "engine/scene/camera.hpp"
#include "table/table_view.hpp"

#include <glm/gtc/quaternion.hpp>

namespace reef {
namespace {

using table::LobbyView;
using table::TableView;

// Adds one child object per bundle name, each with its own copy of the skip list. The child's
// name, "Bundle " plus the bundle name, is relied on: build_table_scene looks its bundle up by it.
void bundles(Engine& e, SceneObject& parent, char const* scene, std::vector<char const*> names,
             std::vector<std::string> skip = {})
{
    for (auto const* name : names) {
        auto& b = e.create_object(std::string("Bundle ") + name, &parent).add_component<SceneBundles>();
        b.scene = scene;
        b.bundle = name;
        b.skip = skip;
    }
}

// Returns the same text it was given, so a label can be created, styled and stored in the view in
// one expression. With wrapping off, the text stays on one line.
Text& small(Text& t, int size)
{
    t.font_size = size;
    t.wrap = TextWrap::none;
    return t;
}

} // namespace

// Lays out the lobby and fills in the pointers LobbyView works with. The session is the shared one
// that build_table_scene also uses, so what the lobby leaves in it, such as the seat's room, can
// be read when the table is built.
void build_table_lobby_scene(Engine& e)
{
    auto& canvas = ui::canvas(e);
    ui::background(e, canvas, "lobby_bg");
    bundles(e, canvas, table::lobby_scene, {"table/art.ab"});
    auto& view = canvas.add_component<LobbyView>();
    view.session = &table::TableSession::shared();
    ui::title(ui::label(e, "Title", &canvas, {0, 570}, {600, 100}, "捕鱼大厅"), 72);
    view.money = &small(ui::label(e, "Money", &canvas, {0, 480}, {600, 50}, "余额 -"), 34);
    view.money->color = {1, 0.9f, 0.45f, 1};
    view.status = &small(ui::label(e, "Status", &canvas, {0, 430}, {680, 44}, "未连接"), 26);

    auto& rooms = ui::rect(e, "Rooms", &canvas, {0, 300}, {720, 150});
    // Object names and captions count from 1, the view's indices from 0: "Room1" calls
    // choose_room(0). The cards stand at x = -230, 0 and 230, each 215 wide, which leaves gaps of
    // 15.
    for (int i = 0; i < 3; ++i) {
        // No target or operation here: the view needs the index, so a listener capturing i is
        // added below instead. The same goes for the seats.
        auto& b = ui::button(e, "Room" + std::to_string(i + 1), &rooms, {-230.0f + 230.0f * i, 0}, {215, 130}, "",
                             nullptr, "");
        b.object().get_component<Image>()->sprite = "lobby_room_" + std::to_string(i + 1);
        // Undoes the border of 40 that ui::button sets for its own sprites; this card is one whole
        // picture.
        b.object().get_component<Image>()->slice_border = 0;
        // Left of the card's fish.
        auto& label_object = *b.object().child("Label");
        label_object.rect = {{-28, 3}, {150, 120}, true};
        auto* label = label_object.get_component<Text>();
        label->font_size = 26;
        // ui::button turned wrapping off; it is turned back on so a longer text can use the height
        // of the card.
        label->wrap = TextWrap::wrap;
        label->set_text(std::to_string(i + 1) + "号房间");
        view.rooms[i] = {&b, label};
        // Weak, so a click that arrives once the view is gone does nothing.
        WeakRef<LobbyView> v(&view);
        b.add_listener([v, i] {
            if (auto* lobby = v.get())
                lobby->choose_room(i);
        });
    }

    auto& desks = ui::rect(e, "Desks", &canvas, {0, -120}, {720, 700});
    // Two columns and four rows, filled from left to right. For j = 5 the column is 1 and the row
    // 5 / 2 = 2, so the desk stands at x = 178, y = 255 - 340 = -85. The integer division has to
    // happen before the cast, or the rows would be staggered.
    for (int j = 0; j < 8; ++j) {
        float const x = j % 2 == 0 ? -178.0f : 178.0f;
        float const y = 255.0f - 170.0f * static_cast<float>(j / 2);
        auto& desk = ui::rect(e, "Desk" + std::to_string(j + 1), &desks, {x, y}, {345, 160});
        // The table's picture keeps its shape; the seats sit beside it, each
        // on the side of the table its cannon is on.
        auto& picture = ui::rect(e, "Picture", &desk, {0, -12}, {184, 135});
        picture.add_component<Image>().sprite = "lobby_table";
        auto& parts = view.desks[j];
        parts.object = &desk;
        parts.label = &small(ui::label(e, "Label", &desk, {0, 66}, {218, 28}, ""), 19);
        // Indexed by seat number: bottom left, bottom right, top right, top left. The order must
        // match the table's own seat numbering, because k goes straight to take_seat. Were
        // seat_count raised without adding entries, the new seats would get {0, 0} and land on the
        // desk's centre.
        static constexpr glm::vec2 seat_at[table::seat_count] = {{-138, -36}, {138, -36}, {138, 36}, {-138, 36}};
        for (int k = 0; k < table::seat_count; ++k) {
            auto& seat = ui::button(e, "Seat" + std::to_string(k), &desk, seat_at[k], {66, 66}, "", nullptr, "");
            seat.object().get_component<Image>()->sprite = "button_round";
            seat.object().get_component<Image>()->slice_border = 0;
            auto* label = seat.object().child("Label")->get_component<Text>();
            // Smaller than the 25 that ui::button derives from the height of 66.
            label->font_size = 17;
            parts.seat_labels[k] = label;
            WeakRef<LobbyView> v(&view);
            seat.add_listener([v, j, k] {
                if (auto* lobby = v.get())
                    lobby->take_seat(j, k);
            });
        }
    }
    view.error = &small(ui::label(e, "Error", &canvas, {0, -500}, {680, 50}, ""), 28);
    view.error->color = {1, 0.55f, 0.5f, 1};
    ui::button(e, "BackButton", &canvas, {-200, -585}, {240, 90}, "返回大厅", &view, "f_back");
    ui::button(e, "RefreshButton", &canvas, {200, -585}, {240, 90}, "刷新", &view, "f_refresh",
               ui::ButtonLook::gold);
}

// Builds the table from two kinds of objects: sprites in the world for cannons and fish, and
// canvas elements for plates, banners and buttons. The shared session must already hold the seat's
// room, since it is read here to choose which music to skip.
void build_table_scene(Engine& e)
{
    // The orthographic size is half the visible height, so the view is exactly field_size.y units
    // high.
    e.create_object("Main Camera").add_component<Camera>().orthographic_size = table::field_size.y / 2;
    // Sorted below the main canvas, which takes the default order 0. It is renamed because
    // ui::canvas calls both of them "Canvas".
    auto& back = ui::canvas(e, -1);
    back.set_name("Background");
    ui::background(e, back, "table_sea");

    auto& world = e.create_object("Table");
    auto& fish = e.create_object("Water", &world);
    auto& canvas = ui::canvas(e);
    // The other rooms' music stays out: a decoded loop is megabytes.
    // The plane shooter's loop comes with the common clips; the table has
    // its own.
    std::vector<std::string> skip{"music_loop"};
    // With seat_room() at "2", table_music_1 and table_music_3 are skipped and table_music_2 is
    // loaded. A room matching none of the three numbers skips them all.
    for (int room = 1; room <= 3; ++room)
        if (std::to_string(room) != table::TableSession::shared().seat_room())
            skip.push_back("table_music_" + std::to_string(room));
    bundles(e, canvas, table::table_scene, {"table/fish.ab"}, skip);
    auto& view = canvas.add_component<TableView>();
    // The lookup result is used at once without a null check, so this must come after bundles()
    // and use the exact name given there.
    WeakRef<SceneBundles> fish_bundle(canvas.child("Bundle table/fish.ab")->get_component<SceneBundles>());
    view.music_ready = [fish_bundle] {
        auto const* b = fish_bundle.get();
        // A bundle that no longer exists counts as ready, so the music does not wait on something
        // that cannot settle any more.
        return !b || b->settled();
    };
    view.session = &table::TableSession::shared();
    view.world = &fish;
    view.overlay = &ui::rect(e, "Amounts", &canvas, {0, 0}, e.screen_size());

    for (int k = 0; k < table::seat_count; ++k) {
        glm::vec2 const at = table::cannon_position(k);
        bool const turned = table::seat_turned(k);
        glm::quat const turn = glm::angleAxis(glm::radians(turned ? 180.0f : 0.0f), glm::vec3(0, 0, 1));
        auto& base = e.create_object("Base" + std::to_string(k), &world);
        // Places the base 12 units behind the cannon as it faces: lower for an upright seat,
        // higher for one turned by 180 degrees.
        base.local_position = {at.x, at.y + (turned ? 12.0f : -12.0f), 0};
        base.local_rotation = turn;
        auto& bs = base.add_component<SpriteRenderer>();
        bs.sprite = "cannon_base";
        // One sprite pixel covers one world unit, the scale the camera's size is set in.
        bs.pixels_per_unit = 1;
        bs.sorting_order = 12;
        auto& pivot = e.create_object("Cannon" + std::to_string(k), &world);
        pivot.local_position = {at.x, at.y, 0};
        auto& barrel = e.create_object("Barrel", &pivot);
        // Offset along the pivot's own y axis, so rotating the pivot swings the barrel around the
        // cannon's position. The pivot, not the barrel, is what the view receives.
        barrel.local_position = {0, 40, 0};
        auto& br = barrel.add_component<SpriteRenderer>();
        br.sprite = "cannon_barrel_1";
        br.pixels_per_unit = 1;
        // One above the base's 12, so the barrel is drawn over it.
        br.sorting_order = 13;

        // Plates are 136 wide, so a centre at 292 puts the outer edge at 292 + 68 = 360, half of
        // the 720 layout width.
        float const px = at.x < 0 ? -292.0f : 292.0f;
        auto& plate = ui::rect(e, "Seat" + std::to_string(k), &canvas, {px, at.y}, {136, 84});
        plate.add_component<Image>().sprite = "seat_plate";
        auto& name = small(ui::label(e, "Name", &plate, {0, 17}, {130, 34}, ""), 22);
        auto& money = small(ui::label(e, "Money", &plate, {0, -17}, {130, 34}, ""), 22);
        money.color = {1, 0.86f, 0.3f, 1};
        // Filled by position: plate before pivot, name before money. Each pair shares a type, so
        // swapping two of them would still compile.
        view.seats[k] = {&plate, &pivot, &name, &money};
    }

    auto& mult = ui::rect(e, "Multiple", &canvas, {0, -598}, {230, 70});
    ui::button(e, "Less", &mult, {-82, 0}, {62, 62}, "-", &view, "f_less", ui::ButtonLook::blue);
    ui::button(e, "More", &mult, {82, 0}, {62, 62}, "+", &view, "f_more", ui::ButtonLook::gold);
    view.multiple = &small(ui::label(e, "Value", &mult, {0, 0}, {100, 50}, ""), 28);
    view.multiple->weight = FontWeight::bold;

    view.info = &small(ui::label(e, "Info", &canvas, {0, 612}, {300, 40}, ""), 22);
    // Between the top seats' cannons, as the multiple selector is between the
    // bottom ones.
    ui::button(e, "BackButton", &canvas, {0, 556}, {120, 60}, "返回", &view, "f_back", ui::ButtonLook::red);

    // Below the top cannons' barrels, whichever way they turn.
    auto& marquee = ui::rect(e, "Marquee", &canvas, {0, 452}, {720, 52});
    marquee.add_component<Image>().sprite = "marquee_bar";
    view.marquee = &marquee;
    view.marquee_text = &small(ui::label(e, "Text", &marquee, {720, 0}, {900, 46}, ""), 26);
    view.marquee_text->color = {1, 0.95f, 0.6f, 1};
    // Like the jackpot, roll call, notice and lost panels, this is built complete and then hidden;
    // the view keeps the pointer to show it later.
    marquee.set_active(false);

    auto& jackpot = ui::rect(e, "Jackpot", &canvas, {0, 160}, {660, 220});
    jackpot.add_component<Image>().sprite = "banner_jackpot";
    view.jackpot = &jackpot;
    view.jackpot_text = &ui::title(ui::label(e, "Text", &jackpot, {0, -30}, {600, 80}, ""), 40);
    jackpot.set_active(false);

    auto& rollcall = ui::rect(e, "Rollcall", &canvas, {0, -130}, {660, 140});
    rollcall.add_component<Image>().sprite = "banner_rollcall";
    view.rollcall = &rollcall;
    view.rollcall_text = &small(ui::label(e, "Text", &rollcall, {0, 0}, {600, 60}, ""), 30);
    rollcall.set_active(false);

    view.notice = &small(ui::label(e, "Notice", &canvas, {0, -470}, {600, 50}, ""), 28);
    view.notice->color = {1, 0.6f, 0.5f, 1};
    view.notice->object().set_active(false);

    // Created last on the canvas, so it lies over the banners. It takes clicks just within its 620
    // by 420 rectangle; the back button at y = 556 is outside that.
    auto& lost = ui::rect(e, "Lost", &canvas, {0, 0}, {620, 420});
    ui::modal_panel(lost);
    ui::title(ui::label(e, "Heading", &lost, {0, 140}, {560, 80}, "连接中断"), 52);
    view.lost_reason = &ui::label(e, "Reason", &lost, {0, 50}, {560, 90}, "");
    view.lost_reason->font_size = 26;
    ui::button(e, "ReconnectButton", &lost, {0, -50}, {380, 84}, "重新连接", &view, "f_reconnect",
               ui::ButtonLook::green);
    ui::button(e, "LobbyButton", &lost, {0, -150}, {380, 84}, "返回大厅", &view, "f_back", ui::ButtonLook::blue);
    view.lost = &lost;
    lost.set_active(false);

    auto& sounds = e.create_object("Sounds");
    // Gives each sound its own source object under "Sounds", so different effects do not share one
    // clip setting.
    auto sound = [&](char const* name, char const* clip) {
        auto& s = e.create_object(name, &sounds).add_component<SoundSource>();
        s.clip = clip;
        return &s;
    };
    view.fire_sound = sound("Fire", "table_fire");
    view.hit_sound = sound("Hit", "table_hit");
    view.coin_sound = sound("Coin", "table_coin");
    view.big_sound = sound("BigCatch", "table_bigcatch");
    view.jackpot_sound = sound("JackpotSound", "table_jackpot");
    view.music = sound("Music", "table_music_1");
}

} // namespace reef
