// reef-table-server: the fish table's development server (docs/table-protocol.md).
#include <cstdio>

#include <asio.hpp>

#include "tools/tableserver/options.hpp"
#include "tools/tableserver/server.hpp"

int main(int argc, char** argv)
{
    using namespace reef::tableserver;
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
    auto store = StateStore::try_open(options->state_dir, error);
    if (!store) {
        std::fprintf(stderr, "reef-table-server: %s\n", error.c_str());
        return 1;
    }
    if (options->state_dir.empty())
        std::printf("no --state folder: balances live in memory only\n");
    asio::io_context io(1);
    Server server(io, std::move(*options), std::move(*catalog), std::move(*store));
    if (!server.try_listen(error)) {
        std::fprintf(stderr, "reef-table-server: %s\n", error.c_str());
        return 1;
    }
    std::printf("READY port=%u\n", static_cast<unsigned>(server.port()));
    std::fflush(stdout);
    io.run();
    return 0;
}
