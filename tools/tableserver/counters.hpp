#pragma once
// What the server counts, for its periodic log line and the tests' reading
// of it: every input it ignored has a counter, so nothing is dropped unseen.
#include <cstdint>
#include <string>

namespace reef::tableserver {

struct Counters {
    std::uint64_t connections = 0;
    std::uint64_t frames_in = 0;
    std::uint64_t frames_out = 0;
    std::uint64_t bullets = 0;
    std::uint64_t robot_bullets = 0;
    std::uint64_t hits = 0;
    std::uint64_t kills = 0;
    // Hits that changed nothing: an unknown or spent bullet, a fish gone or
    // off its route, a bullet past its window.
    std::uint64_t hits_ignored = 0;
    std::uint64_t multiple_differs = 0;
    std::uint64_t robot_reports_ignored = 0;
    std::uint64_t logged_only = 0;
    std::uint64_t refusals = 0;
    std::uint64_t disconnects_for_faults = 0;

    std::string line() const
    {
        return "connections=" + std::to_string(connections) + " frames_in=" + std::to_string(frames_in) +
               " frames_out=" + std::to_string(frames_out) + " bullets=" + std::to_string(bullets) +
               " robot_bullets=" + std::to_string(robot_bullets) + " hits=" + std::to_string(hits) +
               " kills=" + std::to_string(kills) + " hits_ignored=" + std::to_string(hits_ignored) +
               " multiple_differs=" + std::to_string(multiple_differs) +
               " robot_reports_ignored=" + std::to_string(robot_reports_ignored) +
               " logged_only=" + std::to_string(logged_only) + " refusals=" + std::to_string(refusals) +
               " fault_disconnects=" + std::to_string(disconnects_for_faults);
    }
};

} // namespace reef::tableserver
