#include "launcher/launcher.hpp"

#include "bootstrap/bootstrap.h"
#include "engine/base/child_process_for_tests.hpp"
#include "engine/base/temp_dir_for_tests.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;
using namespace reef::test;

namespace {

std::string const reef_exe = REEF_BINARY_DIR "/reef";
std::string const installed_core = REEF_BINARY_DIR "/libnucore.so";
std::string const patched_core = REEF_BINARY_DIR "/patch/libnucore.so";

void register_patch(std::string const& data, std::string const& core_bytes)
{
    fs::create_directories(data + "/Version");
    std::ofstream(data + "/Version/libnucore.so", std::ios::binary) << core_bytes;
    std::free(bootstrap_set_app_data_dir(data.c_str()));
    char* error = use_data_dir((data + "/Version").c_str(), "");
    ASSERT_EQ(error, nullptr) << error;
}

// The example scene quits by itself after a few game seconds.
Run start(std::string const& data)
{
    return run_command(reef_exe + " --fast --scene example --max-seconds 60 --data-dir " + data);
}

} // namespace

TEST(Launcher, DataDirFollowsTheHostsOptions)
{
    std::string cwd = fs::current_path().string();
    struct Case {
        std::vector<char const*> args;
        std::string dir;
    } cases[] = {
        {{"reef", "--data-dir", "/tmp/a"}, "/tmp/a"},
        {{"reef", "--data-dir", "rel"}, cwd + "/rel"},
        {{"reef", "--data-dir", "/tmp/a", "--data-dir", "/tmp/b"}, "/tmp/b"},
        {{"reef", "--set", "--data-dir", "--data-dir", "/tmp/c"}, "/tmp/c"},
        {{"reef", "--script", "--data-dir"}, ""},
        {{"reef", "--data-dir"}, ""},
    };
    ::setenv("XDG_DATA_HOME", "/tmp/xdg", 1);
    for (auto& c : cases) {
        std::string want = c.dir.empty() ? "/tmp/xdg/reef" : c.dir;
        EXPECT_EQ(reef::launcher::data_dir_from_args(static_cast<int>(c.args.size()), const_cast<char**>(c.args.data())),
                  want)
            << c.args.size();
    }
    ::unsetenv("XDG_DATA_HOME");
}

TEST(Launcher, RunsTheInstalledCoreFromItsStagedCopy)
{
    TempDir tmp("reef-launch-installed");
    auto data = tmp.str();
    auto r = start(data);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(read_file(data + "/nucore/libnucore.so"), read_file(installed_core));
    // Unchanged source: the copy is reused, not made again.
    auto staged_at = fs::last_write_time(data + "/nucore/libnucore.so");
    EXPECT_EQ(start(data).code, 0);
    EXPECT_EQ(fs::last_write_time(data + "/nucore/libnucore.so"), staged_at);
}

TEST(Launcher, PatchThatDoesNotLoadIsSetAsideAndTheInstalledCoreRuns)
{
    TempDir tmp("reef-launch-bad");
    auto data = tmp.str();
    register_patch(data, "not an ELF file");
    auto r = start(data);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("was set aside (its core does not load"), std::string::npos) << r.out;
    EXPECT_NE(read_file(data + "/engine.log").find("set aside"), std::string::npos);
    EXPECT_EQ(read_file(data + "/nucore/libnucore.so"), read_file(installed_core));
    EXPECT_FALSE(fs::exists(data + "/bootstrap/registration"));
}

TEST(Launcher, PatchOnTrialGetsTwoStartsToReachTheHall)
{
    TempDir tmp("reef-launch-trial");
    auto data = tmp.str();
    auto patched = read_file(patched_core);
    ASSERT_FALSE(patched.empty());
    register_patch(data, patched);
    for (int run = 1; run <= 2; ++run) {
        auto r = start(data);
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_EQ(read_file(data + "/nucore/libnucore.so"), patched) << "run " << run;
    }
    auto r = start(data);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("set aside (it started 2 times without reaching the hall)"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(data + "/nucore/libnucore.so"), read_file(installed_core));
    // The patch's files stay for a look; only the registration is gone.
    EXPECT_TRUE(fs::exists(data + "/Version/libnucore.so"));
}
