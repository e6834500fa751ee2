/*
 * Runs the server binary as a child on a port the system picks and lets a test talk to it as a
 * player's client would. Bytes a TableClient receives go through a FrameCutter and become Frames,
 * each appended to a log before it is handed out. The wait methods pull their frames through
 * next(), so a frame they pass over is consumed but can still be found in seen(). decode and
 * fish_of turn a binary payload back into message structs. There is no reader thread: a client
 * receives while the test waits on it, and otherwise its frames stay in the socket.
 */
#pragma once
// Tests only: the table server as a child process and raw clients that speak
// its frames over loopback with plain blocking sockets. Every wait has a
// deadline, so a frame that never comes fails the test instead of hanging it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/json_text.hpp"
#include "engine/base/child_process_for_tests.hpp"
#include "engine/base/dict.hpp"
#include "net/act_send.hpp"
#include "net/frame_cutter.hpp"
#include "net/json_frame.hpp"

namespace reef::tableserver::test {

using namespace std::chrono_literals;

// The server on a free port; every option but --port comes from the caller.
class ServerProcess {
public:
    // Port 0 leaves the choice to the system, so the real number is read from the ready line:
    // "READY port=40123" gives 40123, the text from offset 11 on. Any other line leaves m_port at
    // 0.
    explicit ServerProcess(std::vector<std::string> args)
    {
        std::vector<std::string> argv{REEF_TABLE_SERVER_EXE, "--port", "0", "--idle", "60"};
        argv.insert(argv.end(), args.begin(), args.end());
        m_child.emplace(argv);
        std::string const line = m_child->ready_line();
        if (line.rfind("READY port=", 0) == 0)
            m_port = std::stoi(line.substr(11));
    }
    int port() const { return m_port; }
    // Not to be called after stop(), which empties m_child.
    pid_t pid() const { return m_child->pid(); }
    // Ends the server (SIGTERM: it writes its state and exits).
    void stop() { m_child.reset(); }

private:
    std::optional<reef::test::ReadyChild> m_child;
    int m_port = 0;
};

struct Frame {
    std::string payload;
    bool json = false;
    Dict dict; // the JSON object, or the session's reading of a binary frame
    // JSON frames and empty payloads answer 0. The first byte is read as unsigned, so 0xEE
    // compares equal to 0xEE and not to a negative char.
    std::uint8_t kind() const { return json || payload.empty() ? 0 : static_cast<std::uint8_t>(payload[0]); }
    std::string exe() const { return dict.get("exe").value_or(""); }
    // A missing key and an empty value both read as "", so a test cannot tell them apart here.
    std::string at(std::string_view key) const { return dict.get(key).value_or(""); }
};

// The fish of a 产生新鱼 or a batch (kind 11) frame.
inline std::vector<产生新鱼> fish_of(Frame const& f)
{
    std::vector<产生新鱼> out;
    std::span const data{reinterpret_cast<std::uint8_t const*>(f.payload.data()), f.payload.size()};
    if (f.kind() == 产生新鱼::kind) {
        // The fields begin after the kind byte.
        std::size_t p = 1;
        产生新鱼 m;
        if (reef::wire::decode_fields(m, data, p))
            out.push_back(m);
    } else if (f.kind() == 11 && data.size() >= 3) {
        // A batch is the kind byte, a two-byte count, then the fish. The count sits at the odd
        // offset 1, so it is copied out instead of read through a pointer.
        std::uint16_t count = 0;
        std::memcpy(&count, data.data() + 1, 2);
        std::size_t p = 3;
        for (unsigned i = 0; i < count; ++i) {
            // Each fish in the batch has a leading byte of its own, which is skipped: the first
            // one's fields start at offset 4. decode_fields moves p on to the next fish.
            ++p;
            产生新鱼 m;
            if (!reef::wire::decode_fields(m, data, p))
                break;
            // A fish that does not decode ends the loop, so the result can be shorter than the
            // count; tests that need an exact number compare the size.
            out.push_back(m);
        }
    }
    return out;
}

// The kind is checked before the fields are read, so a frame of another message gives nothing
// instead of misread numbers. Callers that dereference the result directly have matched the kind
// beforehand.
template <class M> std::optional<M> decode(Frame const& f)
{
    if (f.kind() != M::kind)
        return std::nullopt;
    M m;
    std::size_t p = 1;
    std::span const data{reinterpret_cast<std::uint8_t const*>(f.payload.data()), f.payload.size()};
    if (!reef::wire::decode_fields(m, data, p))
        return std::nullopt;
    return m;
}

// One connection, owned through its descriptor and therefore not copyable. After a failed connect
// or close() the descriptor is -1, and sends answer false.
class TableClient {
public:
    explicit TableClient(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        // Small frames leave at once instead of waiting to be merged with later ones, which would
        // blur the timing that tests measure. After a failed connect this call fails without
        // effect.
        int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~TableClient() { close(); }
    TableClient(TableClient const&) = delete;
    TableClient& operator=(TableClient const&) = delete;

    bool connected() const { return m_fd >= 0; }
    // May be called twice; the destructor relies on that. Dropping the connection this way sends
    // no 离座, which is how tests play a lost player.
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    bool send_raw(std::string_view bytes)
    {
        while (m_fd >= 0 && !bytes.empty()) {
            // send may take only part of the bytes, so the loop goes on with the rest.
            // MSG_NOSIGNAL turns a connection closed by the server into a false result; without it
            // SIGPIPE would end the test process.
            ssize_t const n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return m_fd >= 0;
    }
    bool send_json(Dict const& d) { return send_raw(to_json_text(d) + std::string(FrameCutter::marker)); }
    template <class M> bool send(M const& m)
    {
        auto const b = act_send::f_obj_to_byte(m);
        return send_raw(std::string(reinterpret_cast<char const*>(b.data()), b.size()) +
                        std::string(FrameCutter::marker));
    }

    // True means the bytes were handed to the socket, not that the server accepted the login: the
    // answer is 登陆成功 or 错误 and has to be waited for.
    bool login(std::string const& uid, int room, int desk, int th, std::string const& session = "s-1")
    {
        return send_json({{"exe", "登陆验证"},
                          {"uid", uid},
                          {"session_id", session},
                          {"scenes_i", std::to_string(room)},
                          {"desk_i", std::to_string(desk)},
                          {"th", std::to_string(th)},
                          {"pt", "0"},
                          {"cb", "0"},
                          {"stype", "1"}});
    }

    // The next frame within the time, or nothing (none came, or the server closed).
    std::optional<Frame> next(std::chrono::milliseconds limit = 3000ms)
    {
        auto const deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            // Frames already cut come first: one recv may bring several, and those left over are
            // still handed out after the server has closed or when no time is left.
            if (auto p = m_cutter.next()) {
                Frame f;
                f.payload = std::string(*p);
                f.json = is_json_frame(f.payload);
                std::string error;
                if (f.json)
                    try_parse_json_frame(f.payload, f.dict, error);
                else if (auto d = act_send::f_act_data(f.payload))
                    f.dict = std::move(*d);
                // Logged as a copy before it is returned, so seen() already includes the frame the
                // caller is looking at.
                m_seen.push_back(f);
                return f;
            }
            if (m_fd < 0 || m_eof)
                return std::nullopt;
            auto const left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd p{m_fd, POLLIN, 0};
            // A timeout or an interrupted poll goes back to the top, where the deadline decides
            // whether to give up.
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buf[65536];
            ssize_t const n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0) {
                // Zero is the server's close and a negative result an error; both end the stream.
                // The next round finds no whole frame and returns nothing, and closed_within uses
                // the flag to tell this from a timeout.
                m_eof = true;
                continue;
            }
            m_cutter.append(buf, static_cast<std::size_t>(n));
        }
    }

    // Reads until a frame meets pred (answered) or the time is up (nothing).
    std::optional<Frame> wait_for(std::function<bool(Frame const&)> const& pred,
                                  std::chrono::milliseconds limit = 3000ms)
    {
        auto const deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            auto const left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            // Each read gets what is left of the whole limit, so a steady stream of unwanted
            // frames cannot stretch the wait.
            auto f = next(left);
            if (!f)
                return std::nullopt;
            // Frames that do not match are consumed. Waiting for a later frame first therefore
            // makes a following wait for an earlier one fail, and some tests use this to check
            // order.
            if (pred(*f))
                return f;
        }
    }
    std::optional<Frame> wait_exe(std::string const& exe, std::chrono::milliseconds limit = 3000ms)
    {
        return wait_for([&](Frame const& f) { return f.json && f.exe() == exe; }, limit);
    }
    std::optional<Frame> wait_kind(std::uint8_t kind, std::chrono::milliseconds limit = 3000ms)
    {
        return wait_for([&](Frame const& f) { return !f.json && f.kind() == kind; }, limit);
    }

    // True when the server closes the connection within the time (frames before it are read).
    bool closed_within(std::chrono::milliseconds limit)
    {
        auto const deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            auto const f = next(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
            // next() also returns nothing when the time is up, so the end of the stream has to be
            // seen as well.
            if (!f && m_eof)
                return true;
        }
        return false;
    }

    // Every frame read so far, in order.
    std::vector<Frame> const& seen() const { return m_seen; }

private:
    int m_fd = -1;
    bool m_eof = false;
    FrameCutter m_cutter;
    // Grows with each frame read. A reference to the vector stays good across waits, a reference
    // to one of its elements may not.
    std::vector<Frame> m_seen;
};

} // namespace reef::tableserver::test
