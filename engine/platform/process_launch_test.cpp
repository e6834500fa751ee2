/*
 * Checks that launch_detached returns false, before any fork, for an empty argv, a path that does
 * not exist and a bare name absent from PATH.
 */
#include "engine/platform/process_launch.hpp"

#include <gtest/gtest.h>

namespace reef {
namespace {

TEST(LaunchDetached, RefusesWhatCannotBeStarted)
{
    std::vector<std::vector<std::string>> const cases = {
        {},
        {"/no/such/program"},
        {"reef-no-such-program-on-path", "arg"},
    };
    for (auto const& argv : cases)
        EXPECT_FALSE(launch_detached(argv, std::chrono::milliseconds(0))) << (argv.empty() ? "" : argv[0]);
}

} // namespace
} // namespace reef
