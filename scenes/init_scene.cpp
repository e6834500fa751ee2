// The scene "init": the hall the start-up gate leads to, with a small table
// panel through which a person can use the game session: connect, log in,
// stop, and see the state of the connection; and a relay panel that switches
// the relay route and sends the version check through the hall's own fun;
// and the store panel (store_panel.cpp) over it all.
#include "core/build_settings.hpp"
#include "scenes/hall_presentation.hpp"
#include "scenes/scene_bundles.hpp"
#include "scenes/scenes.hpp"
#include "minigame/scene_control.hpp"
#include "scenes/stats_panel.hpp"
#include "scenes/store_panel.hpp"
#include "scenes/ui_builder.hpp"
#include "core/av.hpp"
#include "core/json_text.hpp"
#include "engine/base/error_text.hpp"
#include "engine/base/main_queue.hpp"
#include "net/fun.hpp"
#include "net/one_client.hpp"
#include "net/relay_route.hpp"
#include "core/bootstrap.hpp"
#include "table/table_view.hpp"

#include <memory>

namespace reef {
namespace {

class Hall : public Component {
public:
    Hall()
    {
        add_operation("f_back", &Hall::f_back);
        add_operation("f_quit", &Hall::f_quit);
        add_operation("f_battle", &Hall::f_battle);
        add_operation("f_snippets", &Hall::f_snippets);
        add_operation("f_fish", &Hall::f_fish);
    }
    void f_fish() { engine().load_scene(table::lobby_scene); }
    void f_back() { engine().load_scene("Login"); }
    void f_battle() { engine().load_scene(battle_scene); }
    void f_snippets() { engine().load_scene("snippets"); }
    void f_quit() { Bootstrap::kill_me(); }
};

// The session lives as long as the panel; av::test points at it meanwhile.
class TablePanel : public Component {
public:
    Text* status = nullptr;
    Text* error = nullptr;
    Text* count = nullptr;
    Text* last_kind = nullptr;

    TablePanel()
    {
        add_operation("f_connect", &TablePanel::f_connect);
        add_operation("f_login", &TablePanel::f_login);
        add_operation("f_stop", &TablePanel::f_stop);
    }

    void f_connect()
    {
        m_error_text.clear();
        if (!m_session) {
            m_session = std::make_shared<OneClient>();
            WeakRef<TablePanel> const panel(this);
            m_session->set_on_message([panel](Dict const& d) {
                // Socket thread: hand over to the main thread.
                post_to_main([panel, kind = d.value_or_empty("exe"), reason = d.value_or_empty("reason"),
                              name = d.value_or_empty("name")] {
                    TablePanel* self = panel.get();
                    if (!self)
                        return;
                    self->m_last_kind = kind.empty() ? "(no exe)" : kind;
                    // The login's answer, so the button's effect shows.
                    if (kind == "登陆成功")
                        self->m_login_text = "已登录 " + name;
                    else if (kind == "错误")
                        self->m_error_text = "服务器拒绝: " + reason.substr(0, 120);
                });
            });
            av::test = m_session;
        }
        m_session->session_id = build_settings().session_id;
        // Off the main thread: a server that never answers must not stop the frames.
        m_session->f_conn_in_background();
    }

    void f_login()
    {
        if (!m_session) {
            m_error_text = "未连接";
            return;
        }
        if (m_session->is_connecting()) {
            m_error_text = "正在连接, 请稍候";
            return;
        }
        if (!m_session->is_conn()) {
            m_error_text = "未连接";
            return;
        }
        av::user = Dict{{"id", build_settings().user_id}};
        try {
            m_session->f_login();
            m_error_text.clear();
            m_login_text = "登录已发送";
        } catch (std::exception const& e) {
            m_error_text = e.what();
        }
    }

    void f_stop()
    {
        if (!m_session)
            return;
        // Asked for: the connection's end is no failure to report.
        m_error_text.clear();
        m_login_text.clear();
        m_session->f_stop();
    }

    void on_frame() override
    {
        bool connected = m_session && m_session->is_conn();
        bool const connecting = m_session && m_session->is_connecting();
        bool const asked = m_session && m_session->stopped() && !connected && !connecting;
        status->set_text(!m_session                      ? "未连接"
                         : connected && !m_login_text.empty() ? "已连接 · " + m_login_text
                         : connected                     ? "已连接"
                         : connecting                    ? "连接中"
                         : asked                         ? "已断开"
                         : m_session->is_err             ? "连接失败"
                                                         : "已断开");
        // A failed connect, or the reason the last connection ended, unless
        // the player ended it.
        bool const why = m_session && !connected && !connecting && !asked &&
                         (m_session->is_err || !m_session->err_info.empty());
        // In the player's words; the system's own are in the engine log.
        error->set_text(why ? player_network_text(m_session->err_info) : m_error_text);
        count->set_text("act_count " + std::to_string(m_session ? m_session->act_count.load() : 0));
        last_kind->set_text("last " + m_last_kind);
    }

    // An engine that goes away clears its objects without on_destroyed: the
    // session must stop either way.
    ~TablePanel() override { TablePanel::on_destroyed(); }

    void on_destroyed() override
    {
        if (m_session) {
            // Returns once no call is running on the socket thread.
            m_session->set_on_message(nullptr);
            m_session->f_stop();
        }
        if (av::test.get() == m_session.get())
            av::test = nullptr;
        m_session.reset();
    }

private:
    std::shared_ptr<OneClient> m_session;
    std::string m_last_kind = "-";
    std::string m_error_text;
    std::string m_login_text;
};

// The version check goes through av::fun, by the route the switch picks;
// the reply dictionary is shown as JSON after the route's name.
class RelayPanel : public Component {
public:
    Text* mode = nullptr;
    Text* result = nullptr;

    RelayPanel()
    {
        add_operation("f_toggle_relay", &RelayPanel::f_toggle_relay);
        add_operation("f_version_check", &RelayPanel::f_version_check);
    }

    void f_toggle_relay() { av::is_udp = !av::is_udp; }

    void f_version_check()
    {
        if (!av::fun) {
            result->set_text("no fun component");
            return;
        }
        // The route as f_http will choose it, so a person sees which one answered.
        std::string route = av::is_udp && !av::udp_ip.empty() ? "中转 " : "直连 ";
        result->set_text(route + "请求中…");
        WeakRef<RelayPanel> self(this);
        start_routine(av::fun->f_http(
            true, av::link, av::url_base + "/admin/apibase/base_ver?key=23",
            [self, route](Dict d) {
                if (auto* panel = self.get())
                    panel->result->set_text(route + to_json_text(d));
            },
            "get", ""));
    }

    static std::string mode_text()
    {
        if (!av::is_udp)
            return "中转 关";
        if (av::udp_ip.empty())
            return "中转 开 (无地址, 直连)";
        return "中转 开 " + av::udp_ip + ":" + std::to_string(relay_detail::relay_port(av::udp_port));
    }

    void on_frame() override { mode->set_text(mode_text()); }
};

} // namespace

void build_init_scene(Engine& e)
{
    auto& canvas = ui::canvas(e);
    ui::background(e, canvas, "hall_bg");
    ui::title(ui::label(e, "Title", &canvas, {0, 520}, {600, 130}, "大厅"), 100);
    // The bundle's pieces go under a layer of their own made here, so the
    // panels made after it (statistics, store) still draw above them.
    auto& decor = ui::rect(e, "Decor", &canvas, {0, 0}, e.screen_size()).add_component<SceneBundles>();
    decor.scene = "init";
    decor.bundle = "hall/decor.ab";
    decor.templates = {"HallBanner"};
    auto& hall = e.create_object("Hall").add_component<Hall>();

    auto& table = ui::rect(e, "Table", &canvas, {0, 100}, {680, 600});
    ui::panel(table);
    auto& panel = table.add_component<TablePanel>();
    panel.status = &ui::label(e, "Status", &table, {0, 240}, {600, 50}, "未连接");
    ui::title(*panel.status, 38);
    panel.error = &ui::label(e, "Error", &table, {0, 180}, {600, 50}, "");
    panel.error->color = {1, 0.55f, 0.5f, 1};
    panel.count = &ui::label(e, "Count", &table, {0, 120}, {600, 50}, "act_count 0");
    panel.last_kind = &ui::label(e, "LastKind", &table, {0, 60}, {600, 50}, "last -");
    ui::button(e, "ConnectButton", &table, {0, -40}, {420, 80}, "连接", &panel, "f_connect", ui::ButtonLook::green);
    ui::button(e, "LoginButton", &table, {0, -140}, {420, 80}, "登录", &panel, "f_login", ui::ButtonLook::gold);
    ui::button(e, "StopButton", &table, {0, -240}, {420, 80}, "断开", &panel, "f_stop", ui::ButtonLook::red);

    auto& relay = ui::rect(e, "Relay", &canvas, {0, -330}, {680, 240});
    ui::panel(relay);
    auto& relay_panel = relay.add_component<RelayPanel>();
    relay_panel.mode = &ui::label(e, "Mode", &relay, {0, 80}, {600, 50}, RelayPanel::mode_text());
    relay_panel.mode->font_size = 32;
    relay_panel.mode->color = {0.6f, 0.9f, 1, 1};
    ui::button(e, "ToggleButton", &relay, {-160, 15}, {300, 80}, "中转开关", &relay_panel, "f_toggle_relay");
    ui::button(e, "VersionButton", &relay, {160, 15}, {300, 80}, "版本检查", &relay_panel, "f_version_check");
    relay_panel.result = &ui::label(e, "Result", &relay, {0, -70}, {640, 90}, "");
    relay_panel.result->font_size = 20;
    // The hall's own fun: the Login scene's went with its scene.
    e.create_object("Http").add_component<fun>();

    ui::button(e, "BattleButton", &canvas, {-270, 600}, {160, 60}, "飞机大战", &hall, "f_battle", ui::ButtonLook::gold);
    ui::button(e, "SnippetsButton", &canvas, {-90, 600}, {160, 60}, "笔记", &hall, "f_snippets", ui::ButtonLook::gold);
    ui::button(e, "FishButton", &canvas, {90, 600}, {160, 60}, "捕鱼", &hall, "f_fish", ui::ButtonLook::green);
    ui::button(e, "BackButton", &canvas, {-230, -560}, {220, 90}, "返回", &hall, "f_back");
    ui::button(e, "QuitButton", &canvas, {230, -560}, {220, 90}, "退出", &hall, "f_quit", ui::ButtonLook::red);
    auto& store_button =
        ui::button(e, "StoreButton", &canvas, {0, -560}, {220, 90}, "商店", nullptr, "", ui::ButtonLook::gold);
    build_hall_presentation(e, canvas);
    build_stats_panel(e, canvas); // over the screenshot status strip
    // Last, so that the open panel lies over everything above.
    store_button.add_target(&build_store_panel(e, canvas), "f_open");
    // The back key closes what is open on top, else goes back as 返回 does.
    ui::back_key(e, [&e, &hall] {
        for (char const* path : {"Canvas/Store", "Canvas/Stats"}) {
            if (auto* o = e.find(path); o && o->active_self()) {
                o->set_active(false);
                return;
            }
        }
        if (auto* layer = e.find("MessageCanvas")) {
            for (auto const& message_panel : layer->children()) {
                if (message_panel->active_self()) {
                    message_panel->send_message("f_close");
                    return;
                }
            }
        }
        if (auto* share = e.find("ShareOverlay"); share && share->active_self())
            return; // the chooser answers for itself
        hall.f_back();
    });
}

} // namespace reef
