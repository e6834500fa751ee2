#pragma once
// The game session as the lobby and the table use it: one OneClient (av::test
// points at it while it lives), the lobby model from 大厅, and the table state
// from the login on. Decoded messages arrive on the socket thread and are
// handed to the main thread's queue before they touch anything. The session
// outlives scene loads: the lobby and the table scene look at the one the
// app keeps (shared()), tests make their own.
//
// Connecting never blocks the frame (the connect runs on a short thread of
// its own); a lobby request or a login asked for meanwhile goes once the
// connection is up. Main thread, except the message callback.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/base/dict.hpp"
#include "table/fish_catalog.hpp"
#include "table/lobby_model.hpp"
#include "table/table_state.hpp"

class OneClient;

namespace reef::table {

// Where the game server is and who the player is.
struct SessionSettings {
    std::string server_ip = "127.0.0.1";
    int server_port = 0;
    std::string user_id;
    std::string session_id;
};

class TableSession {
public:
    enum class Phase {
        idle,        // no connection asked for
        connecting,  // the connect is under way
        connected,   // up, not seated
        logging_in,  // 登陆验证 sent, no answer yet
        seated,      // 登陆成功 came
        lost,        // the connection ended without the player asking
    };

    explicit TableSession(FishCatalog const& catalog);
    ~TableSession();
    TableSession(TableSession const&) = delete;
    TableSession& operator=(TableSession const&) = delete;

    // The app's session, made on first use with the shipped catalogue.
    static TableSession& shared();
    static FishCatalog const& shipped_catalog();

    void configure(SessionSettings s) { m_settings = std::move(s); }
    SessionSettings const& settings() const { return m_settings; }

    // Connects if needed and asks for the lobby.
    void open_lobby();
    // Connects if needed and logs in to that seat (room "1"-"3", table
    // "1"-"8", seat 0-3). The table state is made now, so nothing that
    // follows the login is missed.
    void take_seat(std::string const& room, std::string const& desk, int th);
    // Back: stops firing, 离座, stops the connection. Not an error.
    void leave();
    // After a lost connection: connects again and logs in to the same seat.
    void reconnect();
    // Stops the connection (the player asked): not shown as an error.
    void stop();
    // A seat without a connection, for benchmarks and tests: the table state
    // is made and messages come through receive(); what it sends is dropped.
    void sit_offline(std::string const& room, std::string const& desk, int th);

    // Once per frame: sends what waited for the connection, notices a lost
    // connection, steps the table.
    void update(double dt);
    // A decoded message, on the main thread (tests may call it directly).
    void receive(Dict const& message);

    Phase phase() const { return m_phase; }
    // The server's reason of the newest refusal, or why the connection ended.
    std::string const& reason() const { return m_reason; }
    LobbyModel const& lobby() const { return m_lobby; }
    bool has_lobby() const { return m_has_lobby; }
    // The newest lobby frame's number (changes with each one).
    int lobby_generation() const { return m_lobby_generation; }
    TableState* table() { return m_table.get(); }
    TableState const* table() const { return m_table.get(); }
    std::string const& seat_room() const { return m_room; }
    std::string const& seat_desk() const { return m_desk; }
    int seat_th() const { return m_th; }
    OneClient* client() const { return m_client.get(); }
    FishCatalog const& catalog() const { return m_catalog; }

    void set_trace(TableState::TraceSink sink);
    // Replaces the client clock of table states made from now on (tests).
    void set_client_clock(TableState::ClientClock clock) { m_clock = std::move(clock); }

private:
    void connect();
    void send_game(reef::wire::GameMessage const& m);
    void send_json(Dict const& d);
    void make_table();
    void send_login();

    FishCatalog const& m_catalog;
    SessionSettings m_settings;
    std::shared_ptr<OneClient> m_client;
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
    Phase m_phase = Phase::idle;
    bool m_want_lobby = false;
    bool m_want_login = false;
    std::string m_reason;
    std::string m_closing_reason; // a refusal after which the server closes
    LobbyModel m_lobby;
    bool m_has_lobby = false;
    int m_lobby_generation = 0;
    std::unique_ptr<TableState> m_table;
    std::string m_room, m_desk;
    int m_th = -1;
    TableState::TraceSink m_trace;
    TableState::ClientClock m_clock;
};

char const* phase_name(TableSession::Phase p);

} // namespace reef::table
