/*
 * Keeps the client's connection to the table server and feeds what arrives into the lobby and the
 * current table. Connecting runs in the background, so wishes made meanwhile (show the lobby, log
 * in to a seat) are kept as flags that update() turns into sends once the connection is up. Frames
 * come in on the socket thread, are posted to the main thread and reach receive(), which moves the
 * phase on and hands them to the table. update() also notices a connection that has ended, so it
 * has to be called regularly.
 */
#include "table/table_session.hpp"

#include "core/av.hpp"
#include "engine/base/log.hpp"
#include "engine/base/main_queue.hpp"
#include "net/act_send.hpp"
#include "net/one_client.hpp"
#include "net/qrt_tcp_client.hpp"

// Passed on as a C string, so the text ends at its first zero byte.
extern char const reef_fish_table_json[];

namespace reef::table {

// The switch has no default, which lets compilers warn about an enumerator without a case; a value
// outside the enumeration gives "?".
char const* phase_name(TableSession::Phase p)
{
    switch (p) {
    case TableSession::Phase::idle: return "idle";
    case TableSession::Phase::connecting: return "connecting";
    case TableSession::Phase::connected: return "connected";
    case TableSession::Phase::logging_in: return "logging_in";
    case TableSession::Phase::seated: return "seated";
    case TableSession::Phase::lost: return "lost";
    }
    return "?";
}

// Parsed on the first call and shared from then on. If parsing throws, the static stays
// uninitialised and the next call tries again.
FishCatalog const& TableSession::shipped_catalog()
{
    static FishCatalog const catalog = [] {
        std::string error;
        auto c = FishCatalog::try_parse(reef_fish_table_json, error);
        if (!c)
            throw std::runtime_error("the built-in fish table does not parse: " + error);
        return std::move(*c);
    }();
    return catalog;
}

TableSession& TableSession::shared()
{
    // Never destroyed: scenes of any load may refer to it until the process ends.
    static auto* session = new TableSession(shipped_catalog());
    return *session;
}

TableSession::TableSession(FishCatalog const& catalog) : m_catalog(catalog) {}

// The handler is removed before the stop, so that stopping delivers nothing more to this session.
// The global is cleared only while it still points to this client, since another session may have
// put its own there.
TableSession::~TableSession()
{
    if (m_client) {
        m_client->set_on_message(nullptr);
        m_client->f_stop();
        if (av::test.get() == m_client.get())
            av::test = nullptr;
    }
}

void TableSession::set_trace(TableState::TraceSink sink)
{
    // Kept here as well, because make_table() hands it to each later table.
    m_trace = std::move(sink);
    if (m_table)
        m_table->set_trace(m_trace);
}

// The client and its handler are made once and reused by later connects, while the address and
// session id are taken from the settings each time.
void TableSession::connect()
{
    av::server_ip = m_settings.server_ip;
    av::server_port = m_settings.server_port;
    if (!m_client) {
        m_client = std::make_shared<OneClient>();
        std::weak_ptr<int> life = m_life;
        TableSession* self = this;
        // The frame is copied into the posted task, which runs after this call has returned. The
        // weak pointer tells that task whether the session still exists; this holds if the session
        // is destroyed on the main thread too.
        m_client->set_on_message([life, self](Dict const& d) {
            // Socket thread: the main thread applies it.
            post_to_main([life, self, d] {
                if (!life.expired())
                    self->receive(d);
            });
        });
    }
    av::test = m_client;
    m_client->session_id = m_settings.session_id;
    m_reason.clear();
    m_closing_reason.clear();
    m_phase = Phase::connecting;
    m_client->f_conn_in_background();
}

// Sends nothing itself: update() asks for the lobby once the connection is up. A connection
// already open or under way is used as it is.
void TableSession::open_lobby()
{
    m_want_lobby = true;
    if (!m_client || (!m_client->is_conn() && !m_client->is_connecting()))
        connect();
}

void TableSession::make_table()
{
    Outbox out;
    out.send = [this](reef::wire::GameMessage const& m) { send_game(m); };
    out.send_json = [this](Dict const& d) { send_json(d); };
    m_table = std::make_unique<TableState>(m_catalog, std::move(out), m_clock);
    m_table->set_trace(m_trace);
}

// Any table already seated is told to leave before make_table() replaces it. Then there are three
// cases: with no connection one is started, with one under way the flag waits for update(), and
// with one open the login goes out at once.
void TableSession::take_seat(std::string const& room, std::string const& desk, int th)
{
    if (m_phase == Phase::seated && m_table)
        m_table->leave();
    m_room = room;
    m_desk = desk;
    m_th = th;
    make_table();
    m_reason.clear();
    m_want_login = true;
    if (!m_client || (!m_client->is_conn() && !m_client->is_connecting()))
        connect();
    else if (m_client->is_conn())
        send_login();
}

// Seats the player with no login. While there is no client, update() skips its connection checks
// and just steps the table, and what the table sends is dropped.
void TableSession::sit_offline(std::string const& room, std::string const& desk, int th)
{
    m_room = room;
    m_desk = desk;
    m_th = th;
    make_table();
    m_phase = Phase::seated;
}

void TableSession::send_login()
{
    // Cleared before the attempt, so a login that throws is not repeated on each update.
    m_want_login = false;
    av::scenes_i = m_room;
    av::desk_i = m_desk;
    av::th = m_th;
    av::user = Dict{{"id", m_settings.user_id}};
    av::test = m_client;
    try {
        m_client->f_login();
        m_phase = Phase::logging_in;
    } catch (std::exception const& e) {
        m_reason = std::string("登录失败: ") + e.what();
        m_phase = Phase::connected;
    }
}

// The table leaves first, while the connection can still carry what it sends.
void TableSession::leave()
{
    if (m_table)
        m_table->leave();
    m_table.reset();
    stop();
}

void TableSession::stop()
{
    m_want_lobby = false;
    m_want_login = false;
    if (m_client)
        m_client->f_stop();
    // In the idle phase update() does not take the closed connection for a lost one.
    m_phase = Phase::idle;
    m_reason.clear();
}

void TableSession::reconnect()
{
    // A negative seat means none was ever chosen. After leave() the seat is still remembered but
    // the table is gone, so a new one is made.
    if (m_th < 0)
        return;
    if (!m_table)
        make_table();
    else
        m_table->reset_for_reconnect();
    m_want_login = true;
    connect();
}

void TableSession::send_game(reef::wire::GameMessage const& m)
{
    if (!m_client || !m_client->is_conn() || !m_client->tcpClient)
        return;
    auto const bytes = act_send::f_obj_to_byte(m);
    if (!bytes.empty())
        m_client->tcpClient->SendData(std::span<std::uint8_t const>(bytes));
}

void TableSession::send_json(Dict const& d)
{
    if (m_client && m_client->is_conn() && m_client->tcpClient)
        m_client->tcpClient->SendData(d);
}

void TableSession::receive(Dict const& m)
{
    std::string const& exe = m.value_or_empty("exe");
    if (exe == "大厅") {
        std::string why;
        // A refused frame leaves the old lobby and its generation alone, so a changed generation
        // means new contents.
        if (m_lobby.parse(m, why)) {
            m_has_lobby = true;
            ++m_lobby_generation;
        } else {
            log_info("table: refused lobby frame: " + why);
        }
        return;
    }
    if (exe == "错误") {
        m_reason = m.value_or_empty("reason").substr(0, 200);
        if (m_reason.empty())
            m_reason = m.value_or_empty("code").substr(0, 60);
        // These close the connection: its end is told by the server's reason.
        std::string const& code = m.value_or_empty("code");
        // Any other code empties this, so an earlier closing reason does not explain a later,
        // unrelated end.
        m_closing_reason = code == "rate" || code == "garbage" || code == "too_big" || code == "full"
                               ? m_reason
                               : std::string();
        // A refused login drops the table, so the frame is not passed on below and a later
        // disconnect ends in idle, not lost.
        if (m_phase == Phase::logging_in) {
            m_phase = Phase::connected;
            m_table.reset();
        }
    } else if (exe == "登陆成功" && m_table) {
        m_phase = Phase::seated;
        m_reason.clear();
    }
    if (m_table)
        m_table->receive(m);
}

void TableSession::update(double dt)
{
    if (m_client) {
        bool const up = m_client->is_conn();
        if (m_phase == Phase::connecting && up)
            m_phase = Phase::connected;
        // The flag is cleared as the request goes out, so each wish is sent once.
        if (up && m_want_lobby) {
            m_want_lobby = false;
            send_json(Dict{{"exe", "大厅"}, {"uid", m_settings.user_id}});
        }
        if (up && m_want_login)
            send_login();
        bool const ended = !up && !m_client->is_connecting();
        // Both outcomes below fail this test next time, so an end is handled once. The server's
        // closing reason wins; otherwise the client's error replaces an older reason when seated
        // or connecting, but during login an existing reason stands.
        if (ended && m_phase != Phase::idle && m_phase != Phase::lost) {
            // A failed connect, or a connection that ended by itself.
            if (!m_closing_reason.empty())
                m_reason = m_closing_reason;
            else if (m_reason.empty() || m_phase == Phase::seated || m_phase == Phase::connecting)
                m_reason = m_client->err_info.empty() ? std::string("连接已断开") : m_client->err_info;
            m_closing_reason.clear();
            // Lost means there is a seat to return to: seat 2 with a table gives lost, seat -1
            // gives idle.
            m_phase = m_th >= 0 && m_table ? Phase::lost : Phase::idle;
            if (m_phase == Phase::idle && m_reason.empty())
                m_reason = "连接失败";
            m_want_lobby = false;
            m_want_login = false;
        }
    }
    // Runs whatever the connection does, so an offline or lost table keeps moving.
    if (m_table)
        m_table->step(dt);
}

} // namespace reef::table
