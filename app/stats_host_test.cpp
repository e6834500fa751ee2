// The real host against the statistics server stand-in (and the back end
// stand-in): one report per process start, and the hall's panel showing what
// the server collected.
#include "engine/base/child_process_for_tests.hpp"
#include "engine/base/temp_dir_for_tests.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using reef::test::count_in;
using reef::test::read_file;
using reef::test::Run;
using reef::test::run_command;

// The output holds the host's lines and, at the end, the stand-in's request lines.
Run run_with_stats(std::string const& backend_mode, std::string const& script, std::string const& dir)
{
    std::string const devserver = std::string(REEF_SOURCE_DIR) + "/tools/devserver/";
    return run_command("bash " + devserver + "run_with_backend.sh --mode " + backend_mode + " -- bash " + devserver +
                       "run_with_stats.sh --verbose -- sh -c '" + std::string(REEF_BINARY_DIR) + "/reef --data-dir " +
                       dir +
                       " --set backend_url=$REEF_BACKEND_URL --set ca_file=$REEF_CA_FILE"
                       " --set stats_host=$REEF_STATS_HOST --set \"device_model=Demo Phone & Co\" --script " +
                       std::string(REEF_SOURCE_DIR) + "/tools/scenarios/" + script + " --max-seconds 60'");
}

constexpr char const* report_line = "stats: \"GET /index.php/PatchRecord/login?";

} // namespace

TEST(DeviceStatistics, TheHallShowsTheReportOfThisStart)
{
    reef::test::TempDir tmp("reef-stats");
    auto dir = tmp.file("data");
    auto r = run_with_stats("ok", "hall_stats.scenario", dir);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(count_in(r.out, report_line), 1) << r.out;
    EXPECT_EQ(count_in(r.out, "&phone_type=Demo%20Phone%20%26%20Co&android_version="), 1) << r.out;
    EXPECT_EQ(
        count_in(r.out, "SupportPhoneStat dump_stat: {\"code\": 0, \"data\": [{\"phone_type\": \"Demo Phone & Co\""), 1)
        << r.out;
}

TEST(DeviceStatistics, ALoginReloadingAfterFailedChecksReportsOnce)
{
    reef::test::TempDir tmp("reef-stats");
    auto dir = tmp.file("data");
    auto r = run_with_stats("down", "backend_down.scenario", dir);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(count_in(r.out, report_line), 1) << r.out;
}
