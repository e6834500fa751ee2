/*
 * Keeps one blocking TCP connection and sends frames over it, a payload followed by the end
 * marker. InitSocket puts an open, unconnected socket into client; Start connects it, fills
 * nStream and sk and then raises m_connected. The SendData forms all end in write_frame, which
 * refuses to write before that point or after a stop. Emptying client is the stop signal between
 * threads: the call that takes the socket out shuts it down, a connect in progress sees the empty
 * handle and gives up, and a blocked write fails.
 */
#include "net/qrt_tcp_client.hpp"

#include <asio/connect.hpp>
#include <asio/write.hpp>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "core/av.hpp"
#include "core/stack_trace.hpp"
#include "engine/base/error_text.hpp"
#include "engine/net/io.hpp"
#include "net/frame_cutter.hpp"
#include "net/json_frame.hpp"

namespace {

constexpr std::string_view end_marker = reef::FrameCutter::marker;

// Shutting down wakes a read or a blocked write on another thread; the
// descriptor itself is released by the socket's last holder (sockets.hpp).
void shut(std::shared_ptr<TcpSocket> const& socket)
{
    if (!socket)
        return;
    // Shutting down a socket that is not connected reports an error. That is ordinary here, as
    // close_quietly also runs before or during a connect and may pass the same socket twice.
    std::error_code ignored;
    socket->shutdown(asio::socket_base::shutdown_both, ignored);
}

// A blocking connect waits as long as the system retries (over two minutes
// against a host that never answers); this one gives up at the deadline, or
// soon after `stopped` turns true.
void connect_within(TcpSocket& socket, asio::ip::tcp::endpoint const& ip, std::chrono::milliseconds limit,
                    std::function<bool()> const& stopped)
{
    using namespace std::chrono_literals;
    int const fd = socket.native_handle();
    // In non-blocking mode ::connect returns at once and the attempt goes on in the kernel, which
    // leaves this thread free to watch the deadline and `stopped`.
    socket.non_blocking(true);
    if (::connect(fd, ip.data(), static_cast<socklen_t>(ip.size())) != 0) {
        // EINPROGRESS and EINTR both mean that the attempt is still under way; another error is
        // final.
        if (errno != EINPROGRESS && errno != EINTR)
            throw std::system_error(errno, asio::error::get_system_category());
        auto const deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (stopped())
                throw std::system_error(asio::error::operation_aborted);
            auto const left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left <= 0ms)
                throw std::system_error(asio::error::timed_out);
            pollfd p{fd, POLLOUT, 0};
            // Waits in slices of at most 50 ms, so a stop is noticed within about that time. With
            // 5000 ms left the slice is 50 ms, with 20 ms left it is 20 ms. A result of 0 means
            // the slice ran out, and the loop checks again.
            int const ready = ::poll(&p, 1, static_cast<int>(std::min(left, 50ms).count()));
            if (ready < 0 && errno != EINTR)
                throw std::system_error(errno, asio::error::get_system_category());
            if (ready > 0)
                break;
        }
        // A ready descriptor only says that the attempt is over. A refused connection wakes the
        // poll too, and SO_ERROR tells the two apart.
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            error = errno;
        if (error != 0)
            throw std::system_error(error, asio::error::get_system_category());
    }
    // write_frame counts on blocking writes; left non-blocking, a full send buffer would end a
    // write with an error.
    socket.non_blocking(false);
}

} // namespace

void QRTTcpClient::InitSocket(std::string const& ipaddress, int port)
{
    std::error_code ec;
    auto const address = asio::ip::make_address(ipaddress, ec);
    if (ec)
        throw std::invalid_argument("An invalid IP address was specified: \"" + ipaddress + "\"");
    InitSocket(address, port);
    // Taken last, so a rejected address or port uses up no number. With the counter at 7, id
    // becomes 7 and the counter 8.
    id = av::link_id.fetch_add(1);
}

void QRTTcpClient::InitSocket(asio::ip::address ipaddress, int port)
{
    // Checked before the cast to unsigned short, which would turn 65536 into port 0.
    if (port < 0 || port > 65535)
        throw std::out_of_range("port out of range: " + std::to_string(port));
    Ipaddress = ipaddress;
    Port = port;
    ip = asio::ip::tcp::endpoint(ipaddress, static_cast<unsigned short>(port));
    // Opened now, so that connecting only reads the socket object, and a
    // Stop on another thread during the connect does not race with it.
    auto socket = std::make_shared<TcpSocket>(reef::io_context());
    socket->open(ip.protocol());
    client.store(std::move(socket));
}

void QRTTcpClient::Start() { Connect(); }

void QRTTcpClient::Connect()
{
    // This copy keeps the socket alive through the connect, even when a Stop empties client
    // meanwhile.
    auto socket = client.load();
    if (!socket)
        throw std::logic_error("Start without InitSocket, or after Stop");
    connect_within(*socket, ip, connect_timeout, [this] { return !client.load(); });
    nStream = socket;
    sk = std::make_unique<Sockets>(ip, socket, nStream);
    // The release store pairs with the acquire loads in close_quietly and write_frame; moved above
    // the two assignments, it would let a Stop use an empty sk.
    m_connected.store(true, std::memory_order_release);
}

bool QRTTcpClient::close_quietly()
{
    // The exchange hands the socket to one caller only. A second or simultaneous call gets null
    // and returns false.
    auto const closing = client.exchange(nullptr);
    if (!closing)
        return false;
    IsClose = true;
    if (m_connected.load(std::memory_order_acquire)) {
        shut(nStream);
        shut(sk->Client);
        sk->ClientDispose = true;
    }
    // Outside the branch, because a stop before or during the connect has no nStream or sk to go
    // through.
    shut(closing);
    return true;
}

void QRTTcpClient::Stop()
{
    if (close_quietly())
        av::f_system_add_log("断开连接 client id= " + std::to_string(id));
    // Cleared on every call, also when the connection was already closed and no line is logged.
    av::scenes_is_run = false;
}

bool QRTTcpClient::write_frame(std::string_view frame)
{
    // The local handle keeps the socket valid if a Stop empties client during the write. The
    // shutdown then makes the write throw, and SendData catches it.
    auto const socket = client.load();
    // Connected means Connect succeeded and no Stop has run.
    if (!socket || !m_connected.load(std::memory_order_acquire)) {
        Stop();
        return false;
    }
    // Returns once the whole frame is handed to the system and throws otherwise, so last_send_time
    // marks complete writes only.
    asio::write(*socket, asio::buffer(frame.data(), frame.size()));
    last_send_time = reef::now_local();
    return true;
}

void QRTTcpClient::SendData(std::string_view text) { SendData(text, text); }

void QRTTcpClient::SendData(std::string_view text, std::string_view logged_form)
{
    try {
        av::f_system_add_log("开始发送数据： " + std::string(logged_form));
        std::string frame;
        frame.reserve(text.size() + end_marker.size());
        frame.append(text).append(end_marker);
        if (write_frame(frame))
            av::f_system_add_log("发送成功");
    } catch (std::exception const& e) {
        // Uses logged_form here too, so that a failed send does not put credentials in the log.
        av::f_system_add_log("发送数据出错：" + std::string(logged_form) + std::string(end_marker) + "///" +
                             reef::error_text(e) + " /// " + reef::stack_trace_text());
        Stop();
    }
}

void QRTTcpClient::SendData(std::span<std::uint8_t const> data)
{
    try {
        std::string frame;
        frame.reserve(data.size() + end_marker.size());
        frame.append(reinterpret_cast<char const*>(data.data()), data.size()).append(end_marker);
        if (write_frame(frame))
            av::f_system_add_log("发送成功");
    } catch (std::exception const& e) {
        av::f_system_add_log("发送数据出错：///" + reef::error_text(e) + " /// " + reef::stack_trace_text());
        Stop();
    }
}

void QRTTcpClient::SendData(reef::Dict const& send) { SendData(reef::to_json_text(send)); }

std::optional<reef::Dict> QRTTcpClient::SendData(reef::Dict& send, d_callback f_callback)
{
    int const exe = av::exe_id.fetch_add(1) + 1;
    // Registered before the send, so a quick reply finds its callback. fetch_add gives the old
    // value: with the counter at 41, both exe and the counter become 42.
    av::dic_callback.insert_or_assign(exe, std::move(f_callback));
    send.set("exe_id", std::to_string(exe));
    SendData(send);
    return std::nullopt;
}

void QRTTcpClient::SendOneData(std::string const& s1) { SendData(reef::Dict{{"exe", s1}}); }
