#pragma once
// Sockets: the record of one open connection, created by a successful connect
// and owned by its QRTTcpClient. Owners read into RecBuffer, one read at a
// time, and set Offset from the completion.
//
// In Asio the client and the stream over it are one socket object, so Client
// and nStream hold the same socket; the names stay apart because callers
// close them one after the other. The socket is shared: a pending read or a
// send in progress keeps it alive, and its descriptor is released when the
// last holder lets go (closing only shuts the connection down, so no thread
// ever writes to a descriptor number that another thread has freed).
#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

#include <asio/ip/tcp.hpp>

using TcpSocket = asio::ip::tcp::socket;

// A socket handle that threads load, store and exchange as one step each.
// std::atomic<std::shared_ptr> would do, but its fences are opaque to
// ThreadSanitizer; a lock held for a pointer copy costs the same here.
class SharedSocketHandle {
public:
    std::shared_ptr<TcpSocket> load() const
    {
        std::lock_guard lock(m_mutex);
        return m_socket;
    }
    void store(std::shared_ptr<TcpSocket> socket) { exchange(std::move(socket)); }
    std::shared_ptr<TcpSocket> exchange(std::shared_ptr<TcpSocket> socket)
    {
        std::lock_guard lock(m_mutex);
        std::swap(m_socket, socket);
        return socket;
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<TcpSocket> m_socket;
};

struct Sockets {
    static constexpr std::size_t buffer_size = 32768;

    Sockets() = default;
    Sockets(asio::ip::tcp::endpoint ip, std::shared_ptr<TcpSocket> client, std::shared_ptr<TcpSocket> stream)
        : Ip(ip), Client(std::move(client)), nStream(std::move(stream))
    {
    }

    bool is_del = false;
    std::array<std::uint8_t, buffer_size> RecBuffer{};
    std::array<std::uint8_t, buffer_size> SendBuffer{};
    int Offset = 0;
    asio::ip::tcp::endpoint Ip;
    std::shared_ptr<TcpSocket> Client;
    std::shared_ptr<TcpSocket> nStream;
    std::exception_ptr ex;
    // Set by the one Stop that closed the connection, on whichever thread.
    std::atomic<bool> ClientDispose{false};
};
