#include "net/qrt_tcp_client.hpp"

#include <asio/connect.hpp>
#include <asio/write.hpp>

#include <stdexcept>
#include <string>
#include <system_error>

#include "core/av.hpp"
#include "core/stack_trace.hpp"
#include "engine/base/error_text.hpp"
#include "engine/net/io.hpp"
#include "net/json_frame.hpp"

namespace {

constexpr std::string_view end_marker = "|end|";

// Shutting down wakes a read or a blocked write on another thread; the
// descriptor itself is released by the socket's last holder (sockets.hpp).
void shut(std::shared_ptr<TcpSocket> const& socket)
{
    if (!socket)
        return;
    std::error_code ignored;
    socket->shutdown(asio::socket_base::shutdown_both, ignored);
}

} // namespace

void QRTTcpClient::InitSocket(std::string const& ipaddress, int port)
{
    std::error_code ec;
    auto const address = asio::ip::make_address(ipaddress, ec);
    if (ec)
        throw std::invalid_argument("An invalid IP address was specified: \"" + ipaddress + "\"");
    InitSocket(address, port);
    id = av::link_id.fetch_add(1);
}

void QRTTcpClient::InitSocket(asio::ip::address ipaddress, int port)
{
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

void QRTTcpClient::Start()
{
    Connect();
}

void QRTTcpClient::Connect()
{
    auto socket = client.load();
    if (!socket)
        throw std::logic_error("Start without InitSocket, or after Stop");
    socket->connect(ip);
    nStream = socket;
    sk = std::make_unique<Sockets>(ip, socket, nStream);
    m_connected.store(true, std::memory_order_release);
}

bool QRTTcpClient::close_quietly()
{
    auto const closing = client.exchange(nullptr);
    if (!closing)
        return false;
    IsClose = true;
    if (m_connected.load(std::memory_order_acquire)) {
        shut(nStream);
        shut(sk->Client);
        sk->ClientDispose = true;
    }
    shut(closing);
    return true;
}

void QRTTcpClient::Stop()
{
    if (close_quietly())
        av::f_system_add_log("断开连接 client id= " + std::to_string(id));
    av::scenes_is_run = false;
}

bool QRTTcpClient::write_frame(std::string_view frame)
{
    auto const socket = client.load();
    // Connected means Connect succeeded and no Stop has run.
    if (!socket || !m_connected.load(std::memory_order_acquire)) {
        Stop();
        return false;
    }
    asio::write(*socket, asio::buffer(frame.data(), frame.size()));
    last_send_time = reef::now_local();
    return true;
}

void QRTTcpClient::SendData(std::string_view text)
{
    SendData(text, text);
}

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

void QRTTcpClient::SendData(reef::Dict const& send)
{
    SendData(reef::to_json_text(send));
}

std::optional<reef::Dict> QRTTcpClient::SendData(reef::Dict& send, d_callback f_callback)
{
    int const exe = av::exe_id.fetch_add(1) + 1;
    av::dic_callback.insert_or_assign(exe, std::move(f_callback));
    send.set("exe_id", std::to_string(exe));
    SendData(send);
    return std::nullopt;
}

void QRTTcpClient::SendOneData(std::string const& s1)
{
    SendData(reef::Dict{{"exe", s1}});
}
