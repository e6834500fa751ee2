#pragma once
// The hall: every room's tables, the lobby, logins and the dispatch of each
// client frame to its table. A frame arrives whole (the connection cuts and
// bounds it); what it asks is answered here, refusals included. One thread.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/base/dict.hpp"
#include "table/fish_catalog.hpp"
#include "tools/tableserver/client.hpp"
#include "tools/tableserver/counters.hpp"
#include "tools/tableserver/options.hpp"
#include "tools/tableserver/server_clock.hpp"
#include "tools/tableserver/state_store.hpp"
#include "tools/tableserver/table.hpp"

namespace reef::tableserver {

class Hall {
public:
    Hall(table::FishCatalog const& catalog, StateStore& store, Options const& options, Counters& counters,
         ServerClock const& clock);

    void on_frame(Client& client, std::string_view payload);
    // The connection is closing; its seat waits for the grace period.
    void on_closed(Client& client);
    // Moves every table on; called a few times a second.
    void tick();

    std::size_t active_tables() const;

private:
    void on_json(Client& client, Dict const& frame);
    void on_binary(Client& client, std::string_view payload);
    void lobby(Client& client, Dict const& frame);
    void login(Client& client, Dict const& frame);
    void refuse(Client& client, Refusal r);
    Table& table_at(int room, int desk) { return *m_tables[static_cast<std::size_t>(room * m_desks + desk)]; }

    struct Place {
        Table* table = nullptr;
        int seat = -1;
    };

    table::FishCatalog const& m_catalog;
    StateStore& m_store;
    Counters& m_counters;
    ServerClock const& m_clock;
    std::int64_t m_new_balance;
    int m_desks;
    std::vector<double> m_jackpots;
    TableContext m_context;
    std::vector<std::unique_ptr<Table>> m_tables;
    // Every uid holding a seat, connected or in its grace period.
    std::unordered_map<std::string, Place> m_seated;
};

} // namespace reef::tableserver
