// Runs the real host as a process, the way a person or CI drives it.
#include "app/host_process_for_tests.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using reef::test::capture;
using reef::test::Run;

Run run(std::string const& args) { return reef::test::run_host(args); }
std::string data_dir(std::string const& name) { return reef::test::fresh_data_dir("host", name); }
std::string read(std::string const& path) { return reef::test::read_text(path); }

std::string testdata(std::string const& f) { return std::string(REEF_SOURCE_DIR) + "/app/testdata/" + f; }

} // namespace

TEST(Host, PassingScenarioExitsZeroAndTraces)
{
    auto dir = data_dir("pass");
    auto trace = dir + "-trace.jsonl";
    auto r = run("--fast --data-dir " + dir + " --scene example --script " + testdata("example_pass.scenario") +
                 " --trace " + trace + " --max-seconds 60");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Clicks [active] (Text text=\"clicks 2\""), std::string::npos) << r.out;
    auto t = read(trace);
    EXPECT_NE(t.find(R"("ev":"scene","name":"example")"), std::string::npos) << t;
    EXPECT_NE(t.find(R"("ev":"text","path":"Canvas/Clicks","value":"clicks 2")"), std::string::npos);
    EXPECT_NE(t.find(R"("ev":"sound","path":"Music","clip":"music_loop","action":"play")"), std::string::npos);
    EXPECT_NE(t.find(R"("ev":"sound","path":"Canvas/Button","clip":"click","action":"end")"), std::string::npos);
    EXPECT_NE(t.find(R"("ev":"quit","code":0)"), std::string::npos);
    std::filesystem::remove_all(dir);
    std::filesystem::remove(trace);
}

TEST(Host, FailingExpectationExitsOneNamingTheLine)
{
    auto dir = data_dir("fail");
    auto r = run("--fast --data-dir " + dir + " --scene example --script " + testdata("example_fail.scenario") +
                 " --max-seconds 60");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("scenario line 3"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("text is \"clicks 0\""), std::string::npos) << r.out;
    std::filesystem::remove_all(dir);
}

TEST(Host, UsageErrorsAndTimeLimit)
{
    auto dir = data_dir("usage");
    EXPECT_EQ(run("--bogus").code, 2);
    EXPECT_EQ(run("--set nokey=1 --data-dir " + dir).code, 2);
    EXPECT_EQ(run("--scene nowhere --data-dir " + dir).code, 2);
    EXPECT_EQ(run("--version").code, 0);
    // The example quits by itself after ~3 game seconds; a real-time run with
    // a shorter wall limit ends by the limit instead.
    EXPECT_EQ(run("--scene example --max-seconds 0.5 --data-dir " + dir).code, 3);
    std::filesystem::remove_all(dir);
}

namespace {

// The client against the back end stand-in, through the helper script that
// starts it on a free port and stops it afterwards.
Run run_against_backend(std::string const& mode, std::string const& script, std::string const& dir)
{
    std::string cmd = "bash " + std::string(REEF_SOURCE_DIR) + "/tools/devserver/run_with_backend.sh --mode " + mode +
                      " -- sh -c '" + std::string(REEF_BINARY_DIR) + "/reef --data-dir " + dir +
                      " --set backend_url=$REEF_BACKEND_URL --set ca_file=$REEF_CA_FILE --script " +
                      std::string(REEF_SOURCE_DIR) + "/tools/scenarios/" + script + " --trace " + dir +
                      ".trace --max-seconds 60'";
    return capture(cmd);
}

} // namespace

TEST(StartupGate, ReachesTheHallAgainstTheBackEnd)
{
    auto dir = data_dir("gate-ok");
    auto r = run_against_backend("ok", "login_to_hall.scenario", dir);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(read(dir + "/login_set.ini"), R"({"pack_up_id":"64"})");
    std::filesystem::remove_all(dir);
}

TEST(StartupGate, BackEndDownKeepsCheckingFromLogin)
{
    auto dir = data_dir("gate-down");
    auto r = run_against_backend("down", "backend_down.scenario", dir);
    EXPECT_EQ(r.code, 0) << r.out;
    // Refused at once, yet checks start about a second apart: over three
    // seconds the gate reloads Login a few times, not hundreds.
    auto trace = read(dir + ".trace");
    int loads = 0;
    for (auto at = trace.find(R"("ev":"scene","name":"Login")"); at != std::string::npos;
         at = trace.find(R"("ev":"scene","name":"Login")", at + 1))
        ++loads;
    EXPECT_GE(loads, 3) << trace;
    EXPECT_LE(loads, 5) << trace;
    std::filesystem::remove_all(dir);
    std::filesystem::remove(dir + ".trace");
}

TEST(Hall, TablePanelUsesTheGameSession)
{
    std::string server = "python3 " + std::string(REEF_SOURCE_DIR) +
                         "/tools/devserver/game_server.py --port 0 --script mix --once --idle 30";
    FILE* gs = popen(server.c_str(), "r");
    ASSERT_NE(gs, nullptr);
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof line, gs), nullptr);
    int port = 0;
    ASSERT_EQ(sscanf(line, "READY port=%d", &port), 1) << line;
    auto dir = data_dir("hall");
    auto trace = dir + ".trace";
    auto r = run("--scene init --data-dir " + dir + " --set server_port=" + std::to_string(port) +
                 " --set session_id=s3cret-token --script " + std::string(REEF_SOURCE_DIR) +
                 "/tools/scenarios/hall_session.scenario --trace " + trace + " --max-seconds 30");
    EXPECT_EQ(r.code, 0) << r.out;
    std::string served;
    while (fgets(line, sizeof line, gs))
        served += line;
    pclose(gs);
    EXPECT_NE(served.find("login"), std::string::npos) << served;
    // The session id travels to the server but never into logs or the trace.
    EXPECT_EQ(read(trace).find("s3cret-token"), std::string::npos);
    EXPECT_EQ(read(dir + "/engine.log").find("s3cret-token"), std::string::npos);
    EXPECT_EQ(r.out.find("s3cret-token"), std::string::npos);
    std::filesystem::remove_all(dir);
    std::filesystem::remove(trace);
}
