#include "net/one_client.hpp"

#include <asio/bind_executor.hpp>
#include <asio/error.hpp>

#include <stdexcept>
#include <thread>
#include <system_error>

#include "core/av.hpp"
#include "core/stack_trace.hpp"
#include "engine/base/error_text.hpp"
#include "engine/base/log.hpp"
#include "engine/base/main_queue.hpp"
#include "engine/net/io.hpp"
#include "net/act_send.hpp"
#include "net/json_frame.hpp"

// One strand serves all connections of this session, so a late completion of an old one cannot
// overlap a new one's, and temp_buff needs no lock.
OneClient::OneClient() : m_strand(asio::make_strand(reef::io_context())) {}

OneClient::~OneClient()
{
    // A read left pending would keep the connection open with nobody to read it.
    if (tcpClient)
        tcpClient->Stop();
}

void OneClient::f_start()
{
    // The test is on is_on_line, not is_conn(): while the flag is false, a second call connects
    // again and replaces tcpClient.
    if (!is_on_line)
        f_conn();
}

void OneClient::f_conn()
{
    auto const client = prepare_connect();
    if (!client)
        return;
    // The exception is carried to finish_connect instead of escaping, so a failed connect is
    // recorded in one place for both ways of connecting.
    std::exception_ptr error;
    try {
        client->Start();
    } catch (...) {
        error = std::current_exception();
    }
    finish_connect(client, error);
}

void OneClient::f_conn_in_background()
{
    if (m_connecting)
        return;
    auto const client = prepare_connect();
    if (!client)
        return;
    m_connecting = true;
    // The thread owns the client but holds the session weakly, so the session may be destroyed
    // while Start still blocks.
    auto connect = [weak = weak_from_this(), client] {
        std::exception_ptr error;
        try {
            client->Start();
        } catch (...) {
            error = std::current_exception();
        }
        // tcpClient, m_connecting and the error fields belong to the main thread, so the result is
        // judged there.
        reef::post_to_main([weak, client, error] {
            auto const self = weak.lock();
            if (!self) {
                client->close_quietly();
                return;
            }
            // Cleared before the checks below, so that a stopped or replaced connect also lets the
            // next background connect begin.
            self->m_connecting = false;
            // Stopped during the connect: nothing failed; or replaced by a newer f_conn.
            if (self->tcpClient != client || (error && client->IsClose)) {
                client->close_quietly();
                return;
            }
            self->finish_connect(client, error);
        });
    };
    try {
        std::thread(std::move(connect)).detach();
    } catch (std::system_error const&) {
        // Without a thread no step reaches the main queue, so the flag is cleared here; otherwise
        // later calls would return at once for good.
        m_connecting = false;
        finish_connect(client, std::current_exception());
    }
}

std::shared_ptr<QRTTcpClient> OneClient::prepare_connect()
{
    m_reading_conn = -1;
    m_stopped = false;
    auto client = std::make_shared<QRTTcpClient>();
    client->connect_timeout = connect_timeout;
    tcpClient = client;
    try {
        if (weak_from_this().expired())
            throw std::logic_error("OneClient must be created with std::make_shared");
        client->InitSocket(av::server_ip, av::server_port);
        return client;
    } catch (std::exception const& e) {
        fail_connect(*client, e);
        return nullptr;
    }
}

void OneClient::finish_connect(std::shared_ptr<QRTTcpClient> const& client, std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
        // EndReader compares sk_id as well, so it too must be set before the read starts, or a
        // quick completion would be dropped and no read would follow.
        sk_id = client->id;
        // Marked before the read starts: the read may end before begin_read returns.
        m_reading_conn = client->id;
        begin_read(client, client->id);
        av::f_system_add_log("client id=" + std::to_string(client->id) + " 连接成功!");
    } catch (std::exception const& e) {
        m_reading_conn = -1;
        fail_connect(*client, e);
    }
}

void OneClient::fail_connect(QRTTcpClient& client, std::exception const& e)
{
    std::string const reason = reef::error_text(e);
    av::f_system_add_log("client id=" + std::to_string(client.id) + " 连接失败!原因：" + reason);
    is_err = true;
    // Set only after f_conn_in_background has tested the flag, since there an error with IsClose
    // already set means a stop and not a failure.
    client.IsClose = true;
    err_info = reason;
}

reef::Dict OneClient::login_request()
{
    if (!av::test)
        throw std::logic_error("login without a session in av::test");
    if (!av::user || !av::user->contains("id"))
        throw std::logic_error("login without a user id in av::user");
    // Numbers go in as text because every value of a frame is a JSON string.
    return {
        {"exe", "登陆验证"},
        {"uid", *av::user->get("id")},
        {"session_id", av::test->session_id},
        {"scenes_i", av::scenes_i},
        {"desk_i", av::desk_i},
        {"th", std::to_string(av::th)},
        {"pt", std::to_string(av::pt)},
        {"cb", std::to_string(av::cb)},
        {"stype", av::test->stype},
    };
}

void OneClient::f_login()
{
    reef::Dict const request = login_request();
    if (!tcpClient)
        throw std::logic_error("login before f_conn");
    // The copy differs from the request in session_id alone, so the log shows the same keys as the
    // frame sent.
    reef::Dict shown = request;
    shown.set("session_id", std::string(QRTTcpClient::mask));
    tcpClient->SendData(reef::to_json_text(request), reef::to_json_text(shown));
}

void OneClient::f_stop()
{
    is_on_line = false;
    m_stopped = true;
    if (tcpClient)
        tcpClient->Stop();
}

std::optional<reef::DateTime> OneClient::last_send_time() const
{
    if (!tcpClient)
        return std::nullopt;
    return tcpClient->last_send_time;
}

void OneClient::f_exec_act_data(reef::Dict) {}

void OneClient::set_on_message(std::function<void(reef::Dict const&)> callback)
{
    std::lock_guard lock(m_on_message_mutex);
    m_on_message = std::move(callback);
}

void OneClient::deliver(reef::Dict const& message)
{
    std::lock_guard lock(m_on_message_mutex);
    // A std::exception from the callback passes through read_completed to EndReader, which ends
    // the connection. The next read waits until the callback returns.
    if (m_on_message)
        m_on_message(message);
}

void OneClient::begin_read(std::shared_ptr<QRTTcpClient> const& client, int conn)
{
    Sockets& sk = *client->sk;
    // A read completes with whatever has arrived, which may be part of a frame or several. The
    // handler keeps the client alive until then.
    sk.nStream->async_read_some(
        asio::buffer(sk.RecBuffer),
        asio::bind_executor(m_strand, [weak = weak_from_this(), client, conn](std::error_code ec, std::size_t n) {
            if (auto self = weak.lock())
                self->EndReader(client, conn, ec, n);
        }));
}

// If the number has moved from 4 to 5, end_reading(4) leaves the 5 in place.
void OneClient::end_reading(int conn) { m_reading_conn.compare_exchange_strong(conn, -1); }

void OneClient::EndReader(std::shared_ptr<QRTTcpClient> const& client, int conn, std::error_code ec, std::size_t n)
{
    // A read of an older connection is neither finished nor renewed; nor is
    // one of this session's connection that f_conn has begun to replace.
    if (conn != sk_id.load() || conn != m_reading_conn.load())
        return;
    if (!client->sk)
        return;
    // Already closed on this side: the completion is not reported as an error, and err_info keeps
    // its text.
    if (client->IsClose && !client->client.load()) {
        client->Stop();
        end_reading(conn);
        return;
    }
    try {
        read_completed(client, conn, ec, n);
    } catch (std::exception const& e) {
        av::f_system_add_log("读取数据时出错：" + reef::error_text(e) + " /// " + reef::stack_trace_text());
        client->Stop();
        end_reading(conn);
        say_why_ended(conn, "读取数据时出错：" + reef::error_text(e));
    }
}

void OneClient::say_why_ended(int conn, std::string reason)
{
    // The client log is off unless debugging; the engine log always has it.
    reef::log_error("game session client id=" + std::to_string(conn) + " ended: " + reason);
    // Only err_info is set; is_err is left to failed connects. The lambda is mutable so that it
    // can move its own copy of reason.
    reef::post_to_main([weak = weak_from_this(), conn, reason = std::move(reason)]() mutable {
        auto self = weak.lock();
        // A newer connection of this session has its own story.
        if (self && self->tcpClient && self->tcpClient->id == conn)
            self->err_info = std::move(reason);
    });
}

void OneClient::read_completed(std::shared_ptr<QRTTcpClient> const& client, int conn, std::error_code ec, std::size_t n)
{
    // The server closed its side: reading again would complete at once, forever.
    if (ec == asio::error::eof || (!ec && n == 0)) {
        av::f_system_add_log("client id=" + std::to_string(conn) + " 服务器已断开连接");
        client->Stop();
        end_reading(conn);
        say_why_ended(conn, "服务器已断开连接");
        return;
    }
    if (ec)
        throw std::system_error(ec);

    Sockets& sk = *client->sk;
    sk.Offset = static_cast<int>(n);
    // Half a frame left by connection 4 must not join the first bytes of connection 5. The reset
    // is done here because temp_buff belongs to the strand, not to f_conn's thread.
    if (m_buffered_conn != conn) {
        temp_buff.reset();
        m_buffered_conn = conn;
    }
    temp_buff.append(sk.RecBuffer.data(), n);

    bool cut = false;
    reef::Dict json;
    std::string error;
    // One chunk may complete no frame, one or several; an unfinished rest stays in temp_buff for
    // the next completion.
    while (auto const payload = temp_buff.next()) {
        if (!cut) {
            // Frames cut in one completion share one time stamp: reading the
            // clock per frame would cost more than cutting and decoding it.
            last_act_time.store(reef::now_local());
            cut = true;
        }
        // Counted before decoding, so a frame that fails to parse or yields no dictionary counts
        // too.
        act_count.fetch_add(1, std::memory_order_relaxed);
        if (reef::is_json_frame(*payload)) {
            if (!reef::try_parse_json_frame(*payload, json, error))
                throw std::runtime_error(error);
            deliver(json);
        } else if (auto const act = act_send::f_act_data(*payload)) {
            deliver(*act);
        }
    }
    // Checked after the loop, so complete frames are delivered before an overlong rest ends the
    // connection.
    if (temp_buff.over_cap())
        throw std::length_error("a frame is longer than " + std::to_string(reef::FrameCutter::max_frame) +
                                " bytes without its end marker");
    // Renewed last, because the new read reuses RecBuffer; a return or throw above leaves no read
    // outstanding.
    begin_read(client, conn);
}
