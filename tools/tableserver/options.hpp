#pragma once
// The server's command line: one typed record, read once at start. A bad
// value exits 2 naming the option (CLI11's own message).
#include <cstdint>
#include <optional>
#include <string>

namespace reef::tableserver {

// Faults injected on request, for the client's tests of bad networks.
struct Faults {
    int latency_in_ms = 0;
    int latency_out_ms = 0;
    int jitter_in_ms = 0;
    int jitter_out_ms = 0;
    // A connection is closed after the server has sent it this many frames.
    int drop_after = 0;
    // Every this many frames sent, one garbage frame more.
    int garbage_every = 0;
    // A batch of this many extra fish to every active table every 10 s.
    int fish_flood = 0;
    // This long after a connection opens, nothing is written to it for
    // silent_for seconds (frames wait, then go).
    double silent_after = 0;
    double silent_for = 0;

    bool delays() const { return latency_in_ms || latency_out_ms || jitter_in_ms || jitter_out_ms; }
};

struct Options {
    std::string host = "127.0.0.1";
    int port = 0;
    std::string state_dir;
    std::string catalog;
    std::uint64_t seed = 1;
    double return_rate = 0.97;
    double idle_seconds = 0;
    double clock_offset = 0;
    int flush_ms = 1000;
    int desks = 8;
    double grace_seconds = 20;
    double first_phoenix = 0;
    std::int64_t new_balance = 100000;
    bool robots = true;
    Faults faults;
};

// The options, or nothing after printing help (exit code 0) or an error
// (exit code 2) into exit_code.
std::optional<Options> parse_options(int argc, char** argv, int& exit_code);

} // namespace reef::tableserver
