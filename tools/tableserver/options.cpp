/*
 * Builds the server's Options from the command line. Each option is bound to a field of one local
 * record, whose initial values serve as the defaults, and CLI11 writes the parsed values straight
 * into it. Range checks run during the parse, so a returned record is within the limits given
 * here. Help and errors both end in an empty result with an exit code for main.
 */
#include "tools/tableserver/options.hpp"

#include <CLI/CLI.hpp>

#include "tools/tableserver/rules.hpp"

namespace reef::tableserver {

// exit_code is written only when nothing is returned; on success it keeps the caller's value.
std::optional<Options> parse_options(int argc, char** argv, int& exit_code)
{
    Options o;
#ifdef REEF_FISH_TABLE_SOURCE
    // Set before the options are registered, because capture_default_str copies the field's value
    // at that moment for the help text. --catalog still overrides it.
    o.catalog = REEF_FISH_TABLE_SOURCE;
#endif
    CLI::App app{"The fish table's development server: rooms of tables of four seats, on loopback."};
    app.add_option("--host", o.host, "address to listen on")->capture_default_str();
    app.add_option("--port", o.port, "TCP port (0: a free one; READY port=N is printed once listening)")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    app.add_option("--state", o.state_dir, "folder of the balances and session digests (none: kept in memory)");
    app.add_option("--catalog", o.catalog, "species and routes (fish_table.json)")->capture_default_str();
    app.add_option("--seed", o.seed, "seed of every table's fish, robots and hit outcomes")->capture_default_str();
    // The rate may exceed 1. By the formula in the help text, 0.97 against a fish of multiple 10
    // gives 0.097 a hit, while a rate of 10 or more makes that kill certain.
    app.add_option("--return-rate", o.return_rate, "a hit kills with probability return rate / fish multiple")
        ->check(CLI::Range(0.0, 1000.0))
        ->capture_default_str();
    app.add_option("--idle", o.idle_seconds, "exit after this many seconds without a connection or frame (0: never)")
        ->check(CLI::Range(0.0, 86400.0));
    // A negative offset puts the clock behind; the range is one day either way.
    app.add_option("--clock-offset", o.clock_offset, "seconds added to the server's clock")
        ->check(CLI::Range(-86400.0, 86400.0));
    app.add_option("--flush-ms", o.flush_ms, "milliseconds between writes of changed balances")
        ->check(CLI::Range(10, 60000))
        ->capture_default_str();
    // Both ends are 64-bit because the upper one, 2 to the 40th or 1099511627776, does not fit a
    // 32-bit int.
    app.add_option("--new-balance", o.new_balance, "a new user's balance")
        ->check(CLI::Range(std::int64_t(0), std::int64_t(1) << 40))
        ->capture_default_str();
    // The limit is per room: with three rooms, 100 desks make 300 tables, all built at start.
    app.add_option("--desks", o.desks, "tables per room")
        ->check(CLI::Range(1, max_tables_per_room))
        ->capture_default_str();
    app.add_option("--grace", o.grace_seconds, "seconds a dropped player's seat waits for them")
        ->check(CLI::Range(0.0, 3600.0))
        ->capture_default_str();
    app.add_option("--first-phoenix", o.first_phoenix,
                   "seconds after a table opens when its first phoenix comes (0: 90-120 s, as later ones)")
        ->check(CLI::Range(0.0, 3600.0));
    // The flag is the inverse of the stored field, so it is read into a local and turned round
    // after the parse.
    bool no_robots = false;
    app.add_flag("--no-robots", no_robots, "leave empty seats empty");
    // A reference, so the options below write into the record that is returned.
    auto& f = o.faults;
    app.add_option("--latency-in", f.latency_in_ms, "ms added before each received frame is handled")
        ->check(CLI::Range(0, 10000));
    app.add_option("--latency-out", f.latency_out_ms, "ms added before each frame is sent")
        ->check(CLI::Range(0, 10000));
    app.add_option("--jitter-in", f.jitter_in_ms, "up to this many ms more, inbound")->check(CLI::Range(0, 10000));
    app.add_option("--jitter-out", f.jitter_out_ms, "up to this many ms more, outbound")->check(CLI::Range(0, 10000));
    app.add_option("--drop-after", f.drop_after, "close each connection after sending it N frames")
        ->check(CLI::Range(0, 100000000));
    app.add_option("--garbage-every", f.garbage_every, "send a garbage frame after every N frames")
        ->check(CLI::Range(0, 100000000));
    app.add_option("--fish-flood", f.fish_flood, "a batch of N extra fish to each table every 10 s")
        ->check(CLI::Range(0, 2000));
    app.add_option("--silent-after", f.silent_after, "seconds after a connection opens before the silent period")
        ->check(CLI::Range(0.0, 86400.0));
    // Needed for --silent-after to matter: at the default of 0 there is no silent period.
    app.add_option("--silent-for", f.silent_for, "seconds of the silent period (0: none)")
        ->check(CLI::Range(0.0, 3600.0));
    try {
        app.parse(argc, argv);
    } catch (CLI::ParseError const& e) {
        // A request for help also arrives as a ParseError. app.exit prints the help or the error
        // message and gives the matching exit status, 0 for help.
        exit_code = app.exit(e);
        return std::nullopt;
    }
    o.robots = !no_robots;
    return o;
}

} // namespace reef::tableserver
