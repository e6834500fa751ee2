#pragma once
// QRTTcpClient: one TCP connection to a numeric address. Calling order:
// create, one InitSocket, Start (blocking connect), sends, Stop. It never
// reads by itself: its owner (the game session, the relay client) starts
// reads on sk->nStream into sk->RecBuffer on the engine's socket thread and
// cuts frames ("payload|end|").
//
// Threads: sends block on the caller's thread, one write per frame. Stop may
// run on any thread, also while a send or a read is in progress; client is an
// atomically exchanged handle, so exactly one Stop closes the connection and
// writes the "断开连接" line. Connection and request numbers come from the
// atomic counters av::link_id and av::exe_id.
//
// Errors: InitSocket (an address that is not a numeric literal, a port out of
// range) and Start (refused, unreachable, no answer within connect_timeout,
// a Stop during the connect) throw to the caller. Sends and Stop never throw:
// a failed write is logged and stops the connection. Lines go to the client log (av::f_system_add_log); a caller
// whose text carries credentials passes a logged form with them replaced by
// `mask` (the login: its "session_id" value; the relay: the cookie and
// header fields of its request text).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <asio/ip/address.hpp>
#include <asio/ip/tcp.hpp>

#include "core/callbacks.hpp"
#include "engine/base/dict.hpp"
#include "net/socket_object.hpp"
#include "net/sockets.hpp"
#include "util/date_time.hpp"

class QRTTcpClient final : public SocketObject {
public:
    // What a credential becomes in the logged form of a text.
    static constexpr std::string_view mask = "***";

    QRTTcpClient() = default;
    ~QRTTcpClient() override = default;
    QRTTcpClient(QRTTcpClient const&) = delete;
    QRTTcpClient& operator=(QRTTcpClient const&) = delete;

    // Parses the text as a numeric IP address (no name look-up), prepares an
    // unconnected client and takes the next connection number.
    void InitSocket(std::string const& ipaddress, int port) override;
    // The same without the parse; takes no connection number (id stays 0).
    void InitSocket(asio::ip::address ipaddress, int port) override;
    void Start() override;
    void Stop() override;
    // Stop without its log line and without touching av::scenes_is_run, as
    // the relay client closes its one-shot connection. True when this call
    // closed it.
    bool close_quietly();

    // One frame with the UTF-8 text as payload. The log shows logged_form in
    // place of the text: the text with its credentials replaced by `mask`.
    void SendData(std::string_view text);
    void SendData(std::string_view text, std::string_view logged_form);
    // One frame with the given bytes as payload (a binary message).
    void SendData(std::span<std::uint8_t const> data);
    // The dictionary as a JSON frame.
    void SendData(reef::Dict const& send);
    // Registers f_callback under the next request number in av::dic_callback,
    // adds that number to send as "exe_id" and sends it. Always answers
    // nothing. Main thread (av::dic_callback is main-thread state).
    std::optional<reef::Dict> SendData(reef::Dict& send, d_callback f_callback);
    // {"exe": s1}.
    void SendOneData(std::string const& s1);

    // How long Start waits for the server to answer. A few seconds: a game or
    // relay server that answers at all does so well within it, and a phone
    // must not wait minutes for one that never does.
    static constexpr std::chrono::milliseconds default_connect_timeout{5000};
    std::chrono::milliseconds connect_timeout = default_connect_timeout;

    std::atomic<bool> IsClose{false};
    int id = 0;
    std::unique_ptr<Sockets> sk;
    SharedSocketHandle client;
    asio::ip::address Ipaddress;
    int Port = 0;
    asio::ip::tcp::endpoint ip;
    std::shared_ptr<TcpSocket> nStream;
    // Written only by the sending thread.
    reef::DateTime last_send_time = reef::now_local();

private:
    void Connect();
    // Set once Connect has filled sk and nStream; a Stop on another thread
    // reads them only after seeing it.
    std::atomic<bool> m_connected{false};
    // Writes the whole frame in one blocking write; false when the client was
    // stopped or never connected (then Stop has run).
    bool write_frame(std::string_view frame);
};
