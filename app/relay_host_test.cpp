// The real host with the relay on, against the relay stand-in in front of the
// back end stand-in: the version check of the start-up gate and of the hall
// travel as relay frames.
#include "engine/base/child_process_for_tests.hpp"
#include "engine/base/temp_dir_for_tests.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using reef::test::count_in;
using reef::test::read_file;
using reef::test::Run;
using reef::test::run_command;

// The run's output holds the host's lines and, at the end, the relay's.
Run run_through_relay(std::string const& relay_mode, std::string const& args, std::string const& script,
                      std::string const& dir)
{
    std::string const devserver = std::string(REEF_SOURCE_DIR) + "/tools/devserver/";
    return run_command(
        "bash " + devserver + "run_with_backend.sh -- bash " + devserver + "run_with_relay.sh --mode " + relay_mode +
        " -- sh -c '" + std::string(REEF_BINARY_DIR) + "/reef --data-dir " + dir + " " + args +
        " --set backend_url=$REEF_BACKEND_URL --set ca_file=$REEF_CA_FILE"
        " --set relay=true --set udp_ip=127.0.0.1 --set udp_port=$REEF_UDP_PORT --script " +
        std::string(REEF_SOURCE_DIR) + "/tools/scenarios/" + script + " --trace " + dir + ".trace --max-seconds 60'");
}

constexpr char const* version_through_relay = "relay: request GET /admin/apibase/base_ver";

} // namespace

TEST(RelayRoute, StartupGateReachesTheHallThroughTheRelay)
{
    reef::test::TempDir tmp("reef-relay");
    auto dir = tmp.file("data");
    auto r = run_through_relay("ok", "", "relay_login_to_hall.scenario", dir);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(count_in(r.out, version_through_relay), 1) << r.out;
}

TEST(RelayRoute, RelayClosingWithoutAReplyKeepsTheGateChecking)
{
    reef::test::TempDir tmp("reef-relay");
    auto dir = tmp.file("data");
    auto r = run_through_relay("close", "", "backend_down.scenario", dir);
    EXPECT_EQ(r.code, 0) << r.out;
    // Each check ends at once with "data" = "", so Login reloads and asks again.
    EXPECT_GE(count_in(r.out, "relay: closing without a frame"), 2) << r.out;
    EXPECT_GE(count_in(read_file(dir + ".trace"), R"("ev":"scene","name":"Login")"), 3);
}

TEST(RelayRoute, HallPanelSendsTheVersionCheckByEitherRoute)
{
    reef::test::TempDir tmp("reef-relay");
    auto dir = tmp.file("data");
    auto r = run_through_relay("ok", "--scene init", "relay_hall_version.scenario", dir);
    EXPECT_EQ(r.code, 0) << r.out;
    // Only the first check went through the relay; the second went direct.
    EXPECT_EQ(count_in(r.out, version_through_relay), 1) << r.out;
}
