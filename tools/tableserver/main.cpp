// reef-table-server: the fish table's development server (docs/table-protocol.md).
#include <csignal>
#include <cstdio>

#include <asio.hpp>

#include "tools/tableserver/options.hpp"
#include "tools/tableserver/server.hpp"

int main(int argc, char** argv)
{
    using namespace reef::tableserver;
    // Output may go to a pipe whose reader has stopped; a write there must not end the server.
    std::signal(SIGPIPE, SIG_IGN);
    int exit_code = 0;
    auto options = parse_options(argc, argv, exit_code);
    if (!options)
        return exit_code;
    std::string error;
    auto catalog = reef::table::FishCatalog::try_load(options->catalog, error);
    if (!catalog) {
        std::fprintf(stderr, "reef-table-server: the fish catalogue %s: %s\n", options->catalog.c_str(), error.c_str());
        return 1;
    }
    auto store = StateStore::try_open(options->state_dir, options->new_balance, error);
    if (!store) {
        std::fprintf(stderr, "reef-table-server: %s\n", error.c_str());
        return 1;
    }
    bool const no_state = options->state_dir.empty();
    asio::io_context io(1);
    Server server(io, std::move(*options), std::move(*catalog), std::move(*store));
    if (!server.try_listen(error)) {
        std::fprintf(stderr, "reef-table-server: %s\n", error.c_str());
        return 1;
    }
    // READY is the first line: the stand-in scripts and tests wait for it.
    std::printf("READY port=%u\n", static_cast<unsigned>(server.port()));
    if (no_state)
        std::printf("no --state folder: balances live in memory only\n");
    std::fflush(stdout);
    io.run();
    return 0;
}
