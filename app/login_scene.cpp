// The scene "Login": the start-up gate with its screen. The gate object holds
// the components; the canvas holds what the player sees. The store plugins
// answer the objects "facebook" and "googlepay" by name, so each bridge has
// an object of its own under the gate.
#include "app/build_settings.hpp"
#include "app/scenes.hpp"
#include "app/ui_builder.hpp"
#include "bridges/facebook.hpp"
#include "bridges/googlepay.hpp"
#include "net/fun.hpp"
#include "startup/login.hpp"
#include "startup/support_phone_stat.hpp"
#include "startup/version_settor.hpp"

namespace reef {

char const* client_version() { return REEF_NOW_VER; }

void build_login_scene(Engine& e)
{
    auto& canvas = ui::canvas(e);
    ui::background(e, canvas, "login_bg");
    ui::panel(ui::rect(e, "ButtonPanel", &canvas, {0, -70}, {520, 640}));
    ui::title(ui::label(e, "Title", &canvas, {0, 480}, {600, 150}, "捕鱼"), 120);
    auto& version = ui::label(e, "VersionText", &canvas, {0, 390}, {400, 50}, "");
    version.font_size = 30;
    version.color = {0.6f, 0.9f, 1, 1};
    auto& status = ui::label(e, "HotUpdateStatus", &canvas, {0, 300}, {680, 120}, "");
    status.font_size = 26;
    auto& debug = ui::label(e, "DebugText", &canvas, {0, -610}, {680, 40}, "");
    debug.font_size = 20;
    debug.color = {0.75f, 0.85f, 0.95f, 1};

    auto& gate_object = e.create_object("Gate");
    auto& fb = e.create_object("facebook", &gate_object).add_component<facebook>();
    fb.text = &debug;
    auto& gp = e.create_object("googlepay", &gate_object).add_component<googlepay>();
    gp.text = &debug;
    gp.store_key = build_settings().store_key;
    auto& settor = gate_object.add_component<VersionSettor>();
    settor.text = &status;
    auto& gate = gate_object.add_component<login>();
    gate.now_ver = client_version(); // the hot patch build sets another (app/CMakeLists.txt)
    gate.pack_up_id = 64;
    gate.text_ver = &version;
    gate.facebook = &fb;
    gate.google_pay = &gp;
    gate.hot_update = &settor;

    ui::button(e, "FacebookButton", &canvas, {0, 150}, {420, 90}, "Facebook 登录", &gate, "f_facebook_login");
    auto& google_pay = ui::button(e, "GooglePayButton", &canvas, {-100, 40}, {220, 90}, "Google Pay", &gate,
                                  "f_googlepay_btn", ui::ButtonLook::green);
    google_pay.object().child("Label")->get_component<Text>()->font_size = 28; // a long name on a short button
    ui::button(e, "GooglePayQueryButton", &canvas, {65, 40}, {100, 90}, "查询", &gp, "f_query", ui::ButtonLook::green);
    ui::button(e, "GooglePayBuyButton", &canvas, {170, 40}, {100, 90}, "购买", &gp, "f_buy", ui::ButtonLook::green);
    ui::button(e, "HotUpdateButton", &canvas, {0, -70}, {420, 90}, "热更新", &gate, "f_hot_update",
               ui::ButtonLook::gold);
    ui::button(e, "PathButton", &canvas, {0, -180}, {420, 90}, "路径", &gate, "f_test");
    ui::button(e, "QuitButton", &canvas, {0, -290}, {420, 90}, "退出", &gate, "kill_me", ui::ButtonLook::red);

    auto& bar = ui::rect(e, "LoadingBar", &canvas, {0, -430}, {600, 30});
    ui::progress_bar(bar.add_component<Slider>());
    bar.set_active(false);
    gate.加载进度条 = &bar;
    // The hint is two lines (what is loading, then the percentage).
    auto& hint = ui::label(e, "LoadingHint", &canvas, {0, -495}, {660, 80}, "");
    hint.font_size = 26;
    hint.shadow = {0, 0, 0, 0.9f};
    gate.载入提示 = &hint;
    auto& waiting = ui::label(e, "WaitingHint", &canvas, {0, -560}, {600, 40}, "").object();
    waiting.set_active(false);
    gate.等待提示 = &waiting;

    // fun last: its creation completes the global state the gate reads at start.
    auto& http = gate_object.add_component<fun>();
    http.log = &gate;
    http.canvas = &canvas;

    // One per process: it survives scene loads, so a reloaded Login reports
    // no second time and the hall fetches through it.
    SupportPhoneStat::HOST = build_settings().stats_host;
    if (!e.find("SupportPhoneStat")) {
        auto& stats = e.create_object("SupportPhoneStat");
        stats.set_survives_loads(true);
        stats.add_component<SupportPhoneStat>();
    }
}

} // namespace reef
