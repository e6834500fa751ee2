/*
 * Carries one client's bytes between its socket and the hall. Input is cut into frames, checked
 * for size and rate, then handed to the hall at once or after a fault's delay. Output goes
 * straight to m_queue or waits in m_out_delayed first, and write() drains m_queue one batch at a
 * time. m_closing refuses new frames both ways while queued output drains; clearing m_open ends
 * everything. Handlers hold a shared_ptr to the connection, so it outlives each pending operation.
 */
#include "tools/tableserver/connection.hpp"

#include <cstdio>

#include "tools/tableserver/frames.hpp"
#include "tools/tableserver/hall.hpp"
#include "tools/tableserver/rules.hpp"

namespace reef::tableserver {

// The hall, faults and counters are kept by reference and must outlive the connection. m_opened_at
// and m_last_frame_at copy m_tokens_at, which works because the class declares it before them. The
// bucket starts full, so a new client may send a burst at once.
Connection::Connection(asio::ip::tcp::socket socket, Hall& hall, Faults const& faults, Counters& counters,
                       std::uint64_t seed, std::function<void(Connection&)> on_gone)
    : m_socket(std::move(socket)), m_hall(hall), m_faults(faults), m_counters(counters), m_on_gone(std::move(on_gone)),
      m_random(seed), m_tokens(frame_burst), m_tokens_at(Steady::now()), m_opened_at(m_tokens_at),
      m_last_frame_at(m_tokens_at), m_in_timer(m_socket.get_executor()), m_out_timer(m_socket.get_executor())
{
    asio::error_code ignored;
    m_socket.set_option(asio::ip::tcp::no_delay(true), ignored);
}

// Separate from the constructor because read() calls shared_from_this(), which needs a shared_ptr
// that already owns the object.
void Connection::start() { read(); }

void Connection::read()
{
    m_socket.async_read_some(asio::buffer(m_read_buffer),
                             [self = shared_from_this()](asio::error_code ec, std::size_t n) {
                                 if (ec) {
                                     self->close();
                                     return;
                                 }
                                 self->on_read(n);
                             });
}

void Connection::on_read(std::size_t n)
{
    if (!m_open || m_closing)
        return;
    m_cutter.append(m_read_buffer, n);
    while (auto payload = m_cutter.next()) {
        if (payload->size() > max_client_frame) {
            ++m_counters.refusals;
            ++m_counters.disconnects_for_faults;
            send_and_close(error_frame(Refusal::too_big));
            return;
        }
        auto const now = Steady::now();
        // Token bucket: elapsed time earns tokens, capped at frame_burst, and each frame costs
        // one. At 20 frames per second, for example, 50 ms would earn one token.
        m_tokens = std::min(frame_burst,
                            m_tokens + std::chrono::duration<double>(now - m_tokens_at).count() * frames_per_second);
        m_tokens_at = now;
        if (m_tokens < 1) {
            ++m_counters.refusals;
            ++m_counters.disconnects_for_faults;
            send_and_close(error_frame(Refusal::rate));
            return;
        }
        m_tokens -= 1;
        m_last_frame_at = now;
        ++m_counters.frames_in;
        if (m_faults.latency_in_ms || m_faults.jitter_in_ms) {
            m_in_delayed.push_back(
                {due_time(m_faults.latency_in_ms, m_faults.jitter_in_ms, m_last_in_due), std::string(*payload)});
            if (m_in_delayed.size() == 1)
                schedule(m_in_delayed, m_in_timer, true);
        } else {
            handle(*payload);
        }
        // Handling the frame may have closed the connection or begun a close; the remaining input
        // is then left uncut.
        if (!m_open || m_closing)
            return;
    }
    // What is left has no complete marker yet. The largest allowed payload plus a marker still
    // fits, so anything longer can't become a valid frame, and the buffer stays bounded.
    if (m_cutter.pending().size() > max_client_frame + FrameCutter::marker.size()) {
        ++m_counters.refusals;
        ++m_counters.disconnects_for_faults;
        send_and_close(error_frame(Refusal::too_big));
        return;
    }
    read();
}

void Connection::handle(std::string_view payload) { m_hall.on_frame(*this, payload); }

// `last` is the previous due time of the same direction. If that was 130 ms and this frame comes
// to 110 ms, it is due at 130 ms too.
Steady::time_point Connection::due_time(int latency_ms, int jitter_ms, Steady::time_point& last)
{
    auto const extra = latency_ms + (jitter_ms ? m_random.pick(0, jitter_ms) : 0);
    auto due = Steady::now() + std::chrono::milliseconds(extra);
    // Frames keep their order whatever the jitter, as on one TCP stream.
    if (due < last)
        due = last;
    last = due;
    return due;
}

// Due times never decrease within a queue, so one timer set for the front is enough. Callers arm
// it only when the queue goes from empty to one entry; the handler rearms it for the rest.
void Connection::schedule(std::deque<Delayed>& q, asio::steady_timer& timer, bool inbound)
{
    timer.expires_at(q.front().due);
    timer.async_wait([self = shared_from_this(), &q, &timer, inbound](asio::error_code ec) {
        if (ec || !self->m_open)
            return;
        auto const now = Steady::now();
        // Frames on their way out still go after a drop-after close was decided.
        auto const going = [&] { return self->m_open && (!inbound || !self->m_closing); };
        while (!q.empty() && q.front().due <= now && going()) {
            std::string bytes = std::move(q.front().bytes);
            q.pop_front();
            if (inbound)
                self->handle(bytes);
            else
                self->queue(bytes);
        }
        if (!q.empty() && going())
            self->schedule(q, timer, inbound);
        else if (!inbound && q.empty() && self->m_closing && !self->m_write_pending && self->m_queue.empty())
            self->close();
    });
}

void Connection::send(std::string_view frame)
{
    if (!m_open || m_closing)
        return;
    ++m_counters.frames_out;
    ++m_frames_sent;
    std::string garbage;
    // With garbage_every at 3, frames 3, 6 and 9 get garbage appended to their own bytes, so
    // nothing can come between the two.
    if (m_faults.garbage_every && m_frames_sent % static_cast<std::uint64_t>(m_faults.garbage_every) == 0) {
        // A kind no message has and bytes without the marker's '|'.
        garbage.push_back(static_cast<char>(0xEE));
        for (int i = 0; i < 7; ++i)
            garbage.push_back(static_cast<char>(m_random.pick(0, 0x7B)));
        garbage += FrameCutter::marker;
    }
    auto const now = Steady::now();
    // True from the opening until the silence ends, not just during it, since a frame sent earlier
    // may fall due inside the window. With silent_after 10 and silent_for 5, one due at 9 s goes
    // on time and one due at 12 s waits until 15 s.
    bool const silent = m_faults.silent_for > 0 &&
                        now < m_opened_at + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(
                                                m_faults.silent_after + m_faults.silent_for));
    // A non-empty delay queue also forces this path, or a new frame would overtake the waiting
    // ones.
    if (m_faults.latency_out_ms || m_faults.jitter_out_ms || silent || !m_out_delayed.empty()) {
        auto due = due_time(m_faults.latency_out_ms, m_faults.jitter_out_ms, m_last_out_due);
        auto const silence_starts = m_opened_at + std::chrono::duration_cast<Steady::duration>(
                                                      std::chrono::duration<double>(m_faults.silent_after));
        auto const silence_ends = silence_starts + std::chrono::duration_cast<Steady::duration>(
                                                       std::chrono::duration<double>(m_faults.silent_for));
        if (silent && due >= silence_starts && due < silence_ends)
            due = m_last_out_due = silence_ends;
        m_out_delayed.push_back({due, std::string(frame) + garbage});
        if (m_out_delayed.size() == 1)
            schedule(m_out_delayed, m_out_timer, false);
    } else {
        queue(std::string(frame) + garbage);
    }
    // With drop_after at 5 the fifth frame still goes out and a sixth is refused. If bytes are
    // waiting, the close happens once they have drained.
    if (m_faults.drop_after && m_frames_sent >= static_cast<std::uint64_t>(m_faults.drop_after)) {
        std::printf("fault: closing a connection after %llu frames\n", static_cast<unsigned long long>(m_frames_sent));
        m_closing = true;
        if (m_out_delayed.empty() && !m_write_pending && m_queue.empty())
            close();
    }
}

// The last frame skips the delay queue, and frames still waiting there are dropped. Clearing them
// also matters to write(), which closes only when none are left. Setting m_closing after queue()
// is in time, as asio never runs the completion handler inside async_write.
void Connection::send_and_close(std::string_view frame)
{
    if (!m_open || m_closing)
        return;
    ++m_counters.frames_out;
    queue(frame);
    m_closing = true;
    m_out_delayed.clear();
}

void Connection::queue(std::string_view frame)
{
    if (!m_open)
        return;
    // Counts only bytes not yet handed to a write. Passing the limit closes at once, so the hall's
    // on_closed can run inside its own call to send().
    if (m_queue.size() + frame.size() > max_outbound_bytes) {
        std::printf("closing a client that does not read (%zu bytes waiting)\n", m_queue.size());
        ++m_counters.disconnects_for_faults;
        close();
        return;
    }
    m_queue.append(frame);
    if (!m_write_pending)
        write();
}

void Connection::write()
{
    if (m_queue.empty()) {
        if (m_closing && m_out_delayed.empty())
            close();
        return;
    }
    // The buffer given to async_write must not change until it completes, so new frames gather in
    // m_queue meanwhile and go out together in the next write.
    m_writing.swap(m_queue);
    m_queue.clear();
    m_write_pending = true;
    asio::async_write(m_socket, asio::buffer(m_writing), [self = shared_from_this()](asio::error_code ec, std::size_t) {
        self->m_write_pending = false;
        self->m_writing.clear();
        if (ec) {
            self->close();
            return;
        }
        self->write();
    });
}

void Connection::close()
{
    if (!m_open)
        return;
    // Cleared first, so that a nested or later close(), such as from a cancelled read's handler,
    // returns at once and the hall and m_on_gone are told only once.
    m_open = false;
    asio::error_code ignored;
    m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    m_socket.close(ignored);
    m_in_timer.cancel();
    m_out_timer.cancel();
    m_hall.on_closed(*this);
    if (m_on_gone)
        m_on_gone(*this);
}

} // namespace reef::tableserver
