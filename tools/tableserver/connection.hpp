#pragma once
// One client's TCP connection: one read and one write in flight, frames cut
// by the project's frame cutter and bounded (size, rate) before the hall sees
// them, and the requested faults applied on the way in and out. Owned by the
// server's list and by its own pending operations; it tells the hall once,
// when it closes. Runs on the server's one io_context thread.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include <asio.hpp>

#include "net/frame_cutter.hpp"
#include "tools/tableserver/client.hpp"
#include "tools/tableserver/counters.hpp"
#include "tools/tableserver/options.hpp"
#include "tools/tableserver/random.hpp"
#include "tools/tableserver/server_clock.hpp"

namespace reef::tableserver {

class Hall;

class Connection : public Client, public std::enable_shared_from_this<Connection> {
public:
    Connection(asio::ip::tcp::socket socket, Hall& hall, Faults const& faults, Counters& counters, std::uint64_t seed,
               std::function<void(Connection&)> on_gone);

    void start();
    void send(std::string_view frame) override;
    void send_and_close(std::string_view frame) override;
    // Closes now, without a last frame.
    void close();
    Steady::time_point last_frame_at() const { return m_last_frame_at; }
    bool open() const { return m_open; }

private:
    struct Delayed {
        Steady::time_point due;
        std::string bytes;
    };

    void read();
    void on_read(std::size_t n);
    void handle(std::string_view payload);
    void queue(std::string_view frame);
    void write();
    void schedule(std::deque<Delayed>& q, asio::steady_timer& timer, bool inbound);
    Steady::time_point due_time(int latency_ms, int jitter_ms, Steady::time_point& last);

    asio::ip::tcp::socket m_socket;
    Hall& m_hall;
    Faults const& m_faults;
    Counters& m_counters;
    std::function<void(Connection&)> m_on_gone;
    Random m_random;
    FrameCutter m_cutter;
    char m_read_buffer[8192];
    std::string m_queue;
    std::string m_writing;
    bool m_write_pending = false;
    bool m_open = true;
    bool m_closing = false;
    double m_tokens;
    Steady::time_point m_tokens_at;
    Steady::time_point m_opened_at;
    Steady::time_point m_last_frame_at;
    std::uint64_t m_frames_sent = 0;
    std::deque<Delayed> m_in_delayed, m_out_delayed;
    asio::steady_timer m_in_timer, m_out_timer;
    Steady::time_point m_last_in_due{}, m_last_out_due{};
};

} // namespace reef::tableserver
