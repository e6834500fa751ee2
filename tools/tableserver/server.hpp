#pragma once
// The process: the listener, the list of connections, the tick that moves the
// tables, the state's flushes, the idle exit and the signals that end it.
// Everything runs on one io_context thread.
#include <cstdint>
#include <memory>
#include <unordered_map>

#include <asio.hpp>

#include "table/fish_catalog.hpp"
#include "tools/tableserver/connection.hpp"
#include "tools/tableserver/counters.hpp"
#include "tools/tableserver/hall.hpp"
#include "tools/tableserver/options.hpp"
#include "tools/tableserver/server_clock.hpp"
#include "tools/tableserver/state_store.hpp"

namespace reef::tableserver {

class Server {
public:
    Server(asio::io_context& io, Options options, table::FishCatalog catalog, StateStore store);

    // Listens; answers false with the reason when the port cannot be had.
    bool try_listen(std::string& error);
    std::uint16_t port() const { return m_acceptor.local_endpoint().port(); }
    // Writes what is left and stops the io_context.
    void shut_down(char const* why);

private:
    void accept();
    void tick();
    void sweep(Steady::time_point now);
    void flush();

    asio::io_context& m_io;
    Options m_options;
    table::FishCatalog m_catalog;
    StateStore m_store;
    Counters m_counters;
    ServerClock m_clock;
    Hall m_hall;
    asio::ip::tcp::acceptor m_acceptor;
    asio::steady_timer m_tick;
    asio::signal_set m_signals;
    std::unordered_map<Connection*, std::shared_ptr<Connection>> m_connections;
    std::uint64_t m_next_connection = 0;
    Steady::time_point m_last_activity;
    Steady::time_point m_last_flush;
    Steady::time_point m_last_sweep;
    Steady::time_point m_last_stats;
    std::string m_last_stats_line;
    bool m_stopped = false;
};

} // namespace reef::tableserver
