#pragma once
// OneClient: the persistent connection to the game server at av::server_ip,
// av::server_port. It keeps one read outstanding, cuts the bytes into frames,
// decodes each (a JSON object, or a binary message through
// act_send::f_act_data) and counts it. Every read carries the number of the
// connection it was started for; a completion for any number but the newest
// (sk_id) is dropped, so f_conn can reconnect while old reads are pending.
//
// Ownership: create with std::make_shared; reads hold a weak handle and drop
// quietly once the session is gone. The session owns its current client.
//
// Threads: f_start, f_conn, f_conn_in_background, f_login and f_stop run on
// the caller's (main) thread; f_conn blocks during the connect (at most
// connect_timeout), f_conn_in_background does not. Read completions run on the
// engine's socket thread, serialised by a strand, and may stop the client
// there; temp_buff and the frame counters belong to them. is_conn(),
// act_count and last_act_time may be read from any thread. The on_message
// callback sees every decoded dictionary on the socket thread: hand it to the
// main thread (reef::post_to_main) before touching scene objects. Set it with
// set_on_message, from any thread, at any time but from inside the callback.
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <asio/io_context.hpp>
#include <asio/strand.hpp>

#include "engine/base/dict.hpp"
#include "net/frame_cutter.hpp"
#include "net/qrt_tcp_client.hpp"
#include "util/date_time.hpp"

namespace reef {

// A local date-time that one thread writes and others read.
class AtomicLocalTime {
public:
    explicit AtomicLocalTime(DateTime t) : m_ticks(t.ticks) {}
    DateTime load() const { return {m_ticks.load(std::memory_order_relaxed), DateTimeKind::local}; }
    void store(DateTime t) { m_ticks.store(t.ticks, std::memory_order_relaxed); }

private:
    std::atomic<std::int64_t> m_ticks;
};

} // namespace reef

class OneClient : public std::enable_shared_from_this<OneClient> {
public:
    OneClient();
    // Stops the current client, so a pending read ends.
    ~OneClient();
    OneClient(OneClient const&) = delete;
    OneClient& operator=(OneClient const&) = delete;

    // Connects unless is_on_line.
    void f_start();
    // Opens a new connection and starts reading; a failure is logged and kept
    // in is_err and err_info. Bytes an earlier connection left unframed are
    // dropped before the first bytes of the new one.
    void f_conn();
    // f_conn with the connect on a short-lived thread of its own, so the
    // caller's frame loop runs on; the steps after the connect run on the main
    // thread through its queue (reef::run_main_queue). is_connecting() holds
    // meanwhile, and a second call then does nothing. An f_stop during the
    // connect ends it without marking a failure.
    void f_conn_in_background();
    bool is_connecting() const { return m_connecting; }
    // Sends the login request; "session_id" is masked in the log. Throws when
    // av::test is absent or av::user has no "id".
    void f_login();
    void f_stop();
    // The last_send_time of the current client; absent without one.
    std::optional<reef::DateTime> last_send_time() const;
    void f_exec_act_data(reef::Dict act);

    // The login frame's dictionary, in wire order.
    static reef::Dict login_request();

    // True while a connection is established and being read.
    bool is_conn() const { return m_reading_conn.load() >= 0; }
    // Main thread: f_stop ended the current connection (the owner's wish, no
    // failure); a new f_conn clears it.
    bool stopped() const { return m_stopped; }

    int id = 0;
    std::string session_id;
    std::string hytjm;
    std::string enpass;
    std::string stype;
    double money = 0;
    bool is_on_line = false;
    // Main thread. err_info also takes the reason when a connection ends (a
    // read error, a bad or oversized frame, the server closing).
    bool is_err = false;
    std::string err_info;
    std::shared_ptr<QRTTcpClient> tcpClient;
    // Connection number of the newest connection of any session.
    static inline std::atomic<int> sk_id{-1};
    reef::AtomicLocalTime last_act_time{reef::now_local()};
    reef::DateTime lact_test_time = reef::now_local();
    std::atomic<int> act_count{0};
    int send_count = 0;
    std::chrono::milliseconds connect_timeout = QRTTcpClient::default_connect_timeout;
    reef::FrameCutter temp_buff;

    // Replaces the callback; waits while a call of the old one is in progress,
    // so once it returns the old callback is never called again (clear it with
    // nullptr before the state it uses goes). Must not be called from inside
    // the callback, which would wait for itself.
    void set_on_message(std::function<void(reef::Dict const&)> callback);

private:
    void f_exec() {}
    // The steps of f_conn before, after and on failure of the connect.
    std::shared_ptr<QRTTcpClient> prepare_connect();
    void finish_connect(std::shared_ptr<QRTTcpClient> const& client, std::exception_ptr error);
    void fail_connect(QRTTcpClient& client, std::exception const& e);
    void begin_read(std::shared_ptr<QRTTcpClient> const& client, int conn);
    void EndReader(std::shared_ptr<QRTTcpClient> const& client, int conn, std::error_code ec, std::size_t n);
    // Steps 3 to 7 of a completion; throws on a bad JSON frame or a frame past
    // FrameCutter::max_frame.
    void read_completed(std::shared_ptr<QRTTcpClient> const& client, int conn, std::error_code ec, std::size_t n);
    // An ended connection's reason, in the engine log and (main thread, unless
    // a newer connection took over) in err_info.
    void say_why_ended(int conn, std::string reason);
    // Marks connection conn as no longer read, unless a newer one took over.
    void end_reading(int conn);
    // Calls on_message, if set, under its lock.
    void deliver(reef::Dict const& message);

    asio::strand<asio::io_context::executor_type> m_strand;
    // Connection number being read, -1 when none (also while f_conn runs).
    std::atomic<int> m_reading_conn{-1};
    // Held while on_message is called or replaced.
    std::mutex m_on_message_mutex;
    std::function<void(reef::Dict const&)> m_on_message;
    // Main thread: a background connect is under way.
    bool m_connecting = false;
    bool m_stopped = false;
    // Connection whose bytes are in temp_buff; strand only.
    int m_buffered_conn = -1;
};
