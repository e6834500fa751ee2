// The scene "init": the hall the start-up gate leads to, with a small table
// panel through which a person can use the game session: connect, log in,
// stop, and see the state of the connection.
#include "app/scenes.hpp"
#include "app/ui_builder.hpp"
#include "core/av.hpp"
#include "engine/build_settings.hpp"
#include "engine/main_queue.hpp"
#include "net/one_client.hpp"
#include "startup/bootstrap.hpp"

#include <memory>

namespace reef {
namespace {

// The buttons made in build_init_scene name these operations by string, so a name changed here has
// to change there too.
class Hall : public Component {
public:
    Hall()
    {
        add_operation("f_back", &Hall::f_back);
        add_operation("f_quit", &Hall::f_quit);
    }
    void f_back() { engine().load_scene("Login"); }
    void f_quit() { Bootstrap::kill_me(); }
};

// The session lives as long as the panel; av::test points at it meanwhile.
class TablePanel : public Component {
public:
    // These four are not owned. build_init_scene points them at labels, and on_frame uses them
    // without a null check, so they must be set before the first frame.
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
        auto const& s = build_settings();
        av::server_ip = s.get("server_ip");
        av::server_port = s.get_int("server_port", 3000);
        // The first press makes the session and later ones reuse it, so the callback and av::test
        // are set up once, while the address and session id are read again on each press.
        if (!m_session) {
            m_session = std::make_shared<OneClient>();
            std::weak_ptr<void> life = this->life();
            TablePanel* self = this;
            // The text is copied out of d before the hand-over, because d is only a reference to
            // the caller's message.
            m_session->on_message = [life, self](Dict const& d) {
                // Socket thread: hand over to the main thread.
                post_to_main([life, self, kind = d.value_or_empty("exe")] {
                    // Checked when the task runs, not when it is posted: a message still queued
                    // when the panel goes away is dropped without touching self.
                    if (!life.expired())
                        self->m_last_kind = kind.empty() ? "(no exe)" : kind;
                });
            };
            av::test = m_session.get();
        }
        m_session->session_id = s.get("session_id");
        m_session->f_conn();
    }

    void f_login()
    {
        if (!m_session) {
            m_error_text = "not connected";
            return;
        }
        av::user = Dict{{"id", build_settings().get("user_id")}};
        // An exception ends here as text, which on_frame shows in the Error label.
        try {
            m_session->f_login();
        } catch (std::exception const& e) {
            m_error_text = e.what();
        }
    }

    void f_stop()
    {
        if (m_session)
            m_session->f_stop();
    }

    void on_frame() override
    {
        bool connected = m_session && m_session->is_conn();
        // The first match wins: no session, connected, failed, and otherwise disconnected. A live
        // connection is therefore shown as such even if is_err is set.
        status->set_text(!m_session ? "未连接" : connected ? "已连接" : m_session->is_err ? "连接失败" : "已断开");
        error->set_text(m_session && m_session->is_err ? m_session->err_info : m_error_text);
        count->set_text("act_count " + std::to_string(m_session ? m_session->act_count.load() : 0));
        last_kind->set_text("last " + m_last_kind);
    }

    void on_destroyed() override
    {
        if (m_session) {
            // The callback is dropped before the stop, so that stopping does not report to a panel
            // that is going away.
            m_session->on_message = nullptr;
            m_session->f_stop();
        }
        // Must come before the reset, after which get() is null and would no longer match. A
        // pointer to some other session is left alone.
        if (av::test == m_session.get())
            av::test = nullptr;
        m_session.reset();
    }

private:
    std::shared_ptr<OneClient> m_session;
    std::string m_last_kind = "-";
    std::string m_error_text;
};

} // namespace

void build_init_scene(Engine& e)
{
    auto& canvas = ui::canvas(e);
    ui::label(e, "Title", &canvas, {0, 520}, {600, 90}, "大厅");
    auto& hall = e.create_object("Hall").add_component<Hall>();

    auto& table = ui::rect(e, "Table", &canvas, {0, 100}, {680, 600});
    auto& panel = table.add_component<TablePanel>();
    // The starting texts equal what on_frame writes while there is no session, so the first frame
    // changes nothing visible.
    panel.status = &ui::label(e, "Status", &table, {0, 240}, {600, 50}, "未连接");
    panel.error = &ui::label(e, "Error", &table, {0, 180}, {600, 50}, "");
    panel.count = &ui::label(e, "Count", &table, {0, 120}, {600, 50}, "act_count 0");
    panel.last_kind = &ui::label(e, "LastKind", &table, {0, 60}, {600, 50}, "last -");
    ui::button(e, "ConnectButton", &table, {0, -40}, {420, 80}, "连接", &panel, "f_connect");
    ui::button(e, "LoginButton", &table, {0, -140}, {420, 80}, "登录", &panel, "f_login");
    ui::button(e, "StopButton", &table, {0, -240}, {420, 80}, "断开", &panel, "f_stop");

    ui::button(e, "BackButton", &canvas, {-170, -560}, {300, 90}, "返回", &hall, "f_back");
    ui::button(e, "QuitButton", &canvas, {170, -560}, {300, 90}, "退出", &hall, "f_quit");
}

} // namespace reef
