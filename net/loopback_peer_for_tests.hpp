#pragma once
// Tests only: the server side of a loopback connection, in plain POSIX
// sockets with a deadline on every wait, so a test that expects bytes that
// never come fails instead of hanging. Listener binds 127.0.0.1 on a free
// port; Peer is one accepted connection. Used from the test's own thread.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/av.hpp"

namespace reef::test {

using namespace std::chrono_literals;

// Polls pred until it holds or the time is up; answers the last result.
inline bool wait_until(std::function<bool()> const& pred, std::chrono::milliseconds limit = 5000ms)
{
    auto const deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return pred();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

inline int count_log_lines(std::string_view needle)
{
    int n = 0;
    for (auto const& line : av::system_log_lines())
        if (line.find(needle) != std::string::npos)
            ++n;
    return n;
}

class Peer {
public:
    explicit Peer(int fd) : m_fd(fd) {}
    ~Peer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Peer(Peer const&) = delete;
    Peer& operator=(Peer const&) = delete;

    void write(std::string_view bytes)
    {
        while (!bytes.empty()) {
            ssize_t const n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0)
                throw std::runtime_error("peer write failed");
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    // Writes what the connection takes within the time; the count of bytes
    // written, or nothing once the connection has failed.
    std::optional<std::size_t> write_within(std::string_view bytes, std::chrono::milliseconds limit)
    {
        pollfd p{m_fd, POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0)
            return (p.revents & (POLLERR | POLLHUP)) ? std::nullopt : std::optional<std::size_t>(0);
        ssize_t const n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0)
            return errno == EAGAIN ? std::optional<std::size_t>(0) : std::nullopt;
        return static_cast<std::size_t>(n);
    }

    // Bytes until the first "|end|" (marker included); nothing on EOF or time-out.
    std::optional<std::string> read_frame(std::chrono::milliseconds limit = 5000ms)
    {
        auto const deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (auto at = m_pending.find("|end|"); at != std::string::npos) {
                std::string frame = m_pending.substr(0, at + 5);
                m_pending.erase(0, at + 5);
                return frame;
            }
            if (!read_some(deadline))
                return std::nullopt;
        }
    }

    // True when the other side closed with nothing more sent; the bytes that
    // did arrive are left in pending().
    bool sees_eof(std::chrono::milliseconds limit = 5000ms)
    {
        auto const deadline = std::chrono::steady_clock::now() + limit;
        while (read_some(deadline)) {
        }
        return m_eof;
    }

    std::string const& pending() const { return m_pending; }
    void close()
    {
        ::close(m_fd);
        m_fd = -1;
    }

private:
    bool read_some(std::chrono::steady_clock::time_point deadline)
    {
        auto const left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{m_fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char buf[65536];
        ssize_t const n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n <= 0) {
            m_eof = n == 0;
            return false;
        }
        m_pending.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    int m_fd;
    std::string m_pending;
    bool m_eof = false;
};

class Listener {
public:
    Listener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(m_fd, 8) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        m_port = ntohs(addr.sin_port);
    }
    ~Listener()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Listener(Listener const&) = delete;
    Listener& operator=(Listener const&) = delete;

    int port() const { return m_port; }

    // Connections accepted later get a small receive buffer (set before the
    // handshake, so the window stays small), letting a test fill it.
    void limit_receive_buffer(int bytes = 64 * 1024)
    {
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    }

    std::unique_ptr<Peer> accept(std::chrono::milliseconds limit = 5000ms)
    {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0)
            return nullptr;
        int const fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        return fd < 0 ? nullptr : std::make_unique<Peer>(fd);
    }

    // A port on which nothing listens: this one, once closed.
    int close_and_keep_port()
    {
        ::close(m_fd);
        m_fd = -1;
        return m_port;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

// A game server that accepts no connection: a listener whose one-place queue
// is filled by a connection of its own, so the system drops every further
// connection request unanswered and a connect waits until it gives up.
class SilentListener {
public:
    SilentListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(m_fd, 0) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        m_port = ntohs(addr.sin_port);
        m_filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_filler < 0 || ::connect(m_filler, reinterpret_cast<sockaddr*>(&addr), len) != 0)
            throw std::runtime_error("cannot fill the listen queue");
    }
    ~SilentListener()
    {
        ::close(m_filler);
        ::close(m_fd);
    }
    SilentListener(SilentListener const&) = delete;
    SilentListener& operator=(SilentListener const&) = delete;

    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_filler = -1;
    int m_port = 0;
};

} // namespace reef::test
