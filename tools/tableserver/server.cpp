/*
 * Runs the listener and the periodic work on one io_context. try_listen opens the port and starts
 * two chains of handlers, accept and tick, which keep going by starting themselves again. The tick
 * moves the hall, then sweeps out silent connections, flushes balances and checks for idleness.
 * Signals and the idle limit both end in shut_down, which writes the state and stops the
 * io_context. Handlers capture this, so the Server must outlive the run.
 */
#include "tools/tableserver/server.hpp"

#include <cstdio>

#include "tools/tableserver/frames.hpp"
#include "tools/tableserver/rules.hpp"

namespace reef::tableserver {
namespace {

// Twenty ticks a second; the sweep, flush and idle checks can be no finer than this.
constexpr auto tick_interval = std::chrono::milliseconds(50);

} // namespace

// The hall keeps references to the catalogue, store, counters and clock, so these are declared
// before it in the class: members are built in declaration order and destroyed in reverse.
Server::Server(asio::io_context& io, Options options, table::FishCatalog catalog, StateStore store)
    : m_io(io), m_options(std::move(options)), m_catalog(std::move(catalog)), m_store(std::move(store)),
      m_clock(m_options.clock_offset), m_hall(m_catalog, m_store, m_options, m_counters, m_clock), m_acceptor(io),
      m_tick(io), m_signals(io, SIGINT, SIGTERM), m_last_activity(Steady::now()), m_last_flush(m_last_activity),
      m_last_sweep(m_last_activity), m_last_stats(m_last_activity)
{
}

bool Server::try_listen(std::string& error)
{
    asio::error_code ec;
    // Takes a numeric address only; a host name is not looked up and gives the error below.
    auto const address = asio::ip::make_address(m_options.host, ec);
    if (ec) {
        error = "--host " + m_options.host + " is no address: " + ec.message();
        return false;
    }
    asio::ip::tcp::endpoint const at(address, static_cast<std::uint16_t>(m_options.port));
    m_acceptor.open(at.protocol(), ec);
    // Each step runs only if the one before succeeded, so ec holds the first failure. The reuse
    // option must be set before bind to have an effect on it.
    if (!ec)
        m_acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
    if (!ec)
        m_acceptor.bind(at, ec);
    if (!ec)
        m_acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen on " + m_options.host + ":" + std::to_string(m_options.port) + ": " + ec.message();
        return false;
    }
    // The handler runs as ordinary work on the io_context, not inside the signal itself, so it may
    // flush and print.
    m_signals.async_wait([this](asio::error_code e, int signal) {
        if (!e)
            shut_down(signal == SIGINT ? "interrupted" : "terminated");
    });
    accept();
    m_tick.expires_after(tick_interval);
    m_tick.async_wait([this](asio::error_code e) {
        if (!e)
            tick();
    });
    return true;
}

void Server::accept()
{
    m_acceptor.async_accept([this](asio::error_code ec, asio::ip::tcp::socket socket) {
        if (m_stopped)
            return;
        if (!ec) {
            m_last_activity = Steady::now();
            ++m_counters.connections;
            // The connection's number, counted from 1, is mixed with the seed, so the same seed
            // and order of arrival give the same per-connection seed.
            auto c = std::make_shared<Connection>(std::move(socket), m_hall, m_options.faults, m_counters,
                                                  mix64(m_options.seed ^ ++m_next_connection),
                                                  [this](Connection& gone) { m_connections.erase(&gone); });
            // Read before the new connection is added: with 1000 already listed, the next is told
            // the server is full. It is listed all the same, so the map owns it until its callback
            // erases it.
            bool const full = m_connections.size() >= max_clients;
            m_connections.emplace(c.get(), c);
            if (full)
                c->send_and_close(error_frame(Refusal::full));
            else
                c->start();
        } else if (ec != asio::error::operation_aborted) {
            // Out of descriptors and the like: wait a tick rather than spin.
            std::printf("accept failed: %s\n", ec.message().c_str());
        }
        accept();
    });
}

void Server::tick()
{
    if (m_stopped)
        return;
    auto const now = Steady::now();
    m_hall.tick();
    if (now - m_last_sweep >= std::chrono::seconds(1))
        sweep(now);
    // The time is noted before the attempt, so a failed write is tried again after a full
    // interval, not on the next tick.
    if (now - m_last_flush >= std::chrono::milliseconds(m_options.flush_ms)) {
        m_last_flush = now;
        flush();
    }
    // The sweep above brings m_last_activity up to date about once a second, so recent frames are
    // seen here. An open connection that sends nothing does not keep the server running.
    if (m_options.idle_seconds > 0 && now - m_last_activity > std::chrono::duration<double>(m_options.idle_seconds)) {
        shut_down("idle");
        return;
    }
    // Counting from the due time keeps lateness from adding up: due at 1000 ms and run at 1030,
    // the next is 1050. Run at 1070, that has passed, so it becomes 1120 and missed ticks are not
    // made up in a burst.
    m_tick.expires_at(m_tick.expiry() + tick_interval);
    if (m_tick.expiry() < now)
        m_tick.expires_at(now + tick_interval);
    m_tick.async_wait([this](asio::error_code e) {
        if (!e)
            tick();
    });
}

void Server::sweep(Steady::time_point now)
{
    m_last_sweep = now;
    // Collected first and closed afterwards, because closing may erase the connection from
    // m_connections and break the loop over it. The shared pointers keep the connections alive
    // meanwhile.
    std::vector<std::shared_ptr<Connection>> silent;
    for (auto const& [p, c] : m_connections) {
        if (now - c->last_frame_at() > std::chrono::duration<double>(silent_connection_seconds))
            silent.push_back(c);
        else if (c->last_frame_at() > m_last_activity)
            m_last_activity = c->last_frame_at();
    }
    for (auto const& c : silent) {
        std::printf("closing a connection silent for %g s\n", silent_connection_seconds);
        c->close();
    }
    if (now - m_last_stats >= std::chrono::seconds(10)) {
        m_last_stats = now;
        auto line = m_counters.line();
        // Only the counters' text is compared, so a change in the number of clients or active
        // tables alone prints nothing.
        if (line != m_last_stats_line) {
            std::printf("stats: clients=%zu active_tables=%zu %s\n", m_connections.size(), m_hall.active_tables(),
                        line.c_str());
            std::fflush(stdout);
            m_last_stats_line = std::move(line);
        }
    }
}

void Server::flush()
{
    std::string error;
    // A failed write is reported and the server keeps running.
    if (!m_store.flush(error)) {
        std::printf("state not written: %s\n", error.c_str());
        std::fflush(stdout);
    }
}

void Server::shut_down(char const* why)
{
    if (m_stopped)
        return;
    // Set first, so a second call returns at once and an accept or tick handler that still runs
    // does nothing.
    m_stopped = true;
    flush();
    std::printf("stopping (%s): %s\n", why, m_counters.line().c_str());
    std::fflush(stdout);
    asio::error_code ignored;
    m_acceptor.close(ignored);
    m_tick.cancel();
    m_signals.cancel();
    // Makes io.run in main return without waiting for pending handlers, which is why the flush
    // comes before it.
    m_io.stop();
}

} // namespace reef::tableserver
