// The store bridges in the running client: the hall's store panel and the
// Login screen's buttons, driven by scenario scripts against the plugin
// stand-ins in the host's Java VM.
#include "engine/base/child_process_for_tests.hpp"
#include "engine/base/temp_dir_for_tests.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using reef::test::read_file;
using reef::test::Run;
using reef::test::run_command;

// Namespace-scope string, so the expressions below can start from a std::string and append
// literals with +.
std::string const source = REEF_SOURCE_DIR;
// The Java VM keeps its memory to the end (see android/jni_test_hooks.cpp).
std::string const no_leak_check = "ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" ";

// The pieces are joined into one shell command without quoting, so a space in dir or script would
// split it, while args relies on that to pass several options.
Run run_scenario(std::string const& dir, std::string const& args, std::string const& script)
{
    return run_command(no_leak_check + REEF_BINARY_DIR "/reef --fast --data-dir " + dir + " " + args + " --script " +
                       source + "/app/testdata/" + script + " --max-seconds 60");
}

} // namespace

TEST(StorePanel, LogsInBuysRestoresAndLogsOutOnBothChannels)
{
    reef::test::TempDir tmp("reef-store");
    auto dir = tmp.file("data");
    auto r = run_scenario(dir, "--scene init", "store_panel.scenario");
    EXPECT_EQ(r.code, 0) << r.out;
    // What the plugins were asked, in the engine log.
    auto log = read_file(dir + "/engine.log");
    // Each call is looked up by itself in the log; their order is not checked.
    for (char const* call : {"oppopay#1 doPay(600)", "oppopay#1 f_exit()", "hwpay#1 f_buy_goods(\"goods_30\")",
                             "hwpay#1 f_getPurchases()"})
        EXPECT_NE(log.find(call), std::string::npos) << call;
}

TEST(StorePanel, ShowsThePluginsFailuresAndOddAnswers)
{
    reef::test::TempDir tmp("reef-store");
    auto dir = tmp.file("data");
    // copy_file creates no missing parent, so the data directory must be made first, and the
    // answers must lie there before the client starts.
    fs::create_directories(dir);
    fs::copy_file(source + "/android/store_plugins_failures.txt", dir + "/store_plugins.txt");
    auto r = run_scenario(dir, "--scene init", "store_panel_failures.scenario");
    EXPECT_EQ(r.code, 0) << r.out;
}

TEST(StorePanel, AnswersThatNeverComeEndInATimeOut)
{
    reef::test::TempDir tmp("reef-store");
    auto dir = tmp.file("data");
    fs::create_directories(dir);
    // The temporary stream is closed at the end of this statement, so the answers are on disk
    // before the client runs.
    std::ofstream(dir + "/store_plugins.txt") << "hwpay f_login 40 f_ini 0 =\nhwpay f_buy_goods 40 -\n";
    auto r = run_scenario(dir, "--scene init --set store_timeout=1", "store_panel_time_out.scenario");
    EXPECT_EQ(r.code, 0) << r.out;
}

TEST(StorePanel, ATwentyMegabyteNameIsCutAndTheFramesGoOn)
{
    reef::test::TempDir tmp("reef-store");
    auto dir = tmp.file("data");
    fs::create_directories(dir);
    // One word: wrapped a character a line, it is far taller than a surface.
    std::string const name(20u << 20, 'x');
    // The name is 20 × 1,048,576 = 20,971,520 bytes, on one line with the answer's other fields.
    std::ofstream(dir + "/store_plugins.txt") << "hwpay f_currentPlayerInfo 40 玩家信息返回=ok,10052," << name << "\n";
    auto r = run_scenario(dir, "--scene init", "store_panel_long_name.scenario");
    // The message is cut to 2000 characters so that a failure cannot print the huge name.
    EXPECT_EQ(r.code, 0) << r.out.substr(0, 2000);
}

TEST(LoginScreen, FacebookAndGooglePayButtonsShowTheirResults)
{
    reef::test::TempDir tmp("reef-store");
    auto dir = tmp.file("data");
    std::string key = read_file(source + "/bridges/testdata/dev_store_key.txt");
    // Stops before the client starts if the key is missing or cut; a trailing newline would count
    // too and make it 393.
    ASSERT_EQ(key.size(), 392u);
    // The $REEF_ variables stay as text here. The single quotes added below keep the outer shell
    // from expanding them, so the inner sh does it, inside run_with_backend.sh. A single quote in
    // dir or key would end that quoting early.
    std::string client = REEF_BINARY_DIR "/reef --data-dir " + dir +
                         " --set backend_url=$REEF_BACKEND_URL --set ca_file=$REEF_CA_FILE --set store_key=" + key +
                         " --script " + source + "/app/testdata/login_store_buttons.scenario --max-seconds 60";
    auto r = run_command(no_leak_check + "bash " + source +
                         "/tools/devserver/run_with_backend.sh --mode slow -- sh -c '" + client + "'");
    EXPECT_EQ(r.code, 0) << r.out;
    auto log = read_file(dir + "/engine.log");
    EXPECT_NE(log.find("googlepayplus#1 f_ini(\"" + key + "\")"), std::string::npos)
        << "the store key reached the plugin";
}
