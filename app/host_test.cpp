// Runs the real host as a process, the way a person or CI drives it.
#include "engine/base/child_process_for_tests.hpp"
#include "engine/base/temp_dir_for_tests.hpp"

#include "scenes/scene_names.hpp"
#include "scenes/scenes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using reef::test::read_file;
using reef::test::Run;
using reef::test::run_command;

// The arguments are pasted in as they are, so one with a space or a shell character would be split
// or interpreted by the shell that runs the command.
Run run(std::string const& args) { return run_command(std::string(REEF_BINARY_DIR) + "/reef " + args); }
std::string testdata(std::string const& f) { return std::string(REEF_SOURCE_DIR) + "/app/testdata/" + f; }

} // namespace

// The counterpart of the failing scenario below: every expectation in the script has to hold for
// code 0, and the printed output and the trace are then checked from outside.
TEST(Host, PassingScenarioExitsZeroAndTraces)
{
    reef::test::TempDir tmp("reef-host");
    auto dir = tmp.file("data");
    // Becomes data-trace.jsonl, a sibling of the data directory and not a file inside it.
    auto trace = dir + "-trace.jsonl";
    auto r = run("--fast --data-dir " + dir + " --scene example --script " + testdata("example_pass.scenario") +
                 " --trace " + trace + " --max-seconds 60");
    EXPECT_EQ(r.code, 0) << r.out;
    // The pattern stops before the closing bracket, so the component may print more fields after
    // its text.
    EXPECT_NE(r.out.find("Clicks [active] (Text text=\"clicks 2\""), std::string::npos) << r.out;
    auto t = read_file(trace);
    // These are plain substring searches: they depend on the key order and the spacing of the
    // JSON, but not on the order in which the events happened.
    EXPECT_NE(t.find(R"("ev":"scene","name":"example")"), std::string::npos) << t;
    EXPECT_NE(t.find(R"("ev":"text","path":"Canvas/Clicks","value":"clicks 2")"), std::string::npos);
    EXPECT_NE(t.find(R"("ev":"sound","path":"Music","clip":"music_loop","action":"play")"), std::string::npos);
    EXPECT_NE(t.find(R"("ev":"sound","path":"Canvas/Button","clip":"click","action":"end")"), std::string::npos);
    EXPECT_NE(t.find(R"("ev":"quit","code":0)"), std::string::npos);
}

TEST(Host, FailingExpectationExitsOneNamingTheLine)
{
    reef::test::TempDir tmp("reef-host");
    auto dir = tmp.file("data");
    auto r = run("--fast --data-dir " + dir + " --scene example --script " + testdata("example_fail.scenario") +
                 " --max-seconds 60");
    // Code 1 and not 2 shows that the script was accepted and run, and that an expectation in it
    // then failed.
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("scenario line 3"), std::string::npos) << r.out;
    // The message has to give the value that was found, here a counter still at 0, and not just
    // say that the expectation failed.
    EXPECT_NE(r.out.find("text is \"clicks 0\""), std::string::npos) << r.out;
}

TEST(Host, BadSettingsAndUsageExitTwoSayingWhy)
{
    reef::test::TempDir tmp("reef-host");
    auto dir = tmp.file("data");
    // Each stream is a temporary, so the file is flushed and closed at the end of its statement,
    // before a host reads it. The first file holds a bad value, the second a relative path to a
    // file that does not exist.
    std::ofstream(tmp.file("settings.json")) << R"({"relay": "maybe"})";
    std::ofstream(tmp.file("ca.json")) << R"({"ca_file": "certs/missing.pem"})";
    // A row gives the arguments and a piece of the message they must produce. Rows leave out the
    // last field unless the host gets far enough to make files before it refuses.
    struct Case {
        std::string args;
        std::string says;
        bool touches_nothing = true; // no data directory, no device id, no staged core
    } cases[] = {
        {"--bogus", "--bogus"},
        {"--set nokey=1", "unknown setting \"nokey\" (the settings are backend_url, upload_url, ca_file"},
        {"--set server_port=70000", "setting \"server_port\": \"70000\" is not a port number from 1 to 65535"},
        {"--set relay=yes", "setting \"relay\": \"yes\" is neither true nor false"},
        {"--set backend_url=http://127.0.0.1:8443", "setting \"backend_url\": \"http://127.0.0.1:8443\""},
        {"--set backend_url=https://127.0.0.1:8443/", "setting \"backend_url\""},
        {"--set screen_width=0", "setting \"screen_width\": \"0\""},
        {"--config " + tmp.file("settings.json"), "\"relay\""},
        // Relative to the settings file's folder, and named when it is not there.
        {"--config " + tmp.file("ca.json"),
         "setting \"ca_file\": " + tmp.file("certs/missing.pem") + " is not a readable"},
        {"--set ca_file=" + tmp.file("nothing.pem"), tmp.file("nothing.pem") + " is not a readable file"},
        {"--scene nowhere", "there is no scene named \"nowhere\" (the scenes are "},
        {"--max-seconds=-1", "--max-seconds"},
        // A screen the settings allow but too large to draw is refused at start.
        {"--set screen_width=10000", "10000x1280 pixels is outside", false},
    };
    for (auto const& c : cases) {
        auto r = run(c.args + " --data-dir " + dir);
        // Code 2 alone would not tell one refusal from another, so the message is checked as well.
        EXPECT_EQ(r.code, 2) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
        if (c.touches_nothing) {
            EXPECT_FALSE(std::filesystem::exists(dir)) << c.args << " made the data directory";
        }
        // All rows share one directory path. Removing it here keeps what one row made from failing
        // the existence check of the next; removing a path that does not exist is not an error.
        std::filesystem::remove_all(dir);
    }
    EXPECT_EQ(run("--version").code, 0);
    // The example quits by itself after ~3 game seconds; a real-time run with
    // a shorter wall limit ends by the limit instead.
    EXPECT_EQ(run("--scene example --max-seconds 0.5 --data-dir " + dir).code, 3);
}

// Each row puts one bad line third in an otherwise valid script. The host must refuse the whole
// script with code 2, giving the script's path, the number 3 and the reason.
TEST(Host, ScriptLinesAreCheckedBeforeTheRunNamingFileAndLine)
{
    reef::test::TempDir tmp("reef-host");
    struct Case {
        char const* line;
        char const* says;
    } const cases[] = {
        {"wait banana", "wait takes one number of seconds"},
        {"quit 300", "quit takes an exit code from 0 to 255"},
        {"click Canvas/A Canvas/B", "click takes one argument"},
        {"wait-scene Nowhere 5", "there is no scene named \"Nowhere\""},
        {"wait-active Canvas/A maybe", "wait-active takes a path and true or false"},
        {"wait-text Canvas/A hello --timeout soon", "--timeout needs a number"},
        {"screenshot a.png 9", "a factor from 1 to 8"},
        {"pointer-down 10 north", "two numbers"},
        {"jump", "unknown command \"jump\" (see reef --help)"},
        // One row per verb: each names its own check.
        {"wait-real -1", "wait-real takes one number of seconds"},
        {"expect-scene example Login", "expect-scene takes a scene name"},
        {"expect-active Canvas/A 1", "expect-active takes a path and true or false"},
        {"key a b", "key takes one argument"},
        {"dump now", "dump takes no argument"},
        {"focus maybe", "focus takes true or false"},
        {"seed -1", "the seed is a whole number from 0 to 4294967295"},
        {"expect-position Canvas/A 1 2 x", "expect-position takes a path and three numbers"},
        {"table-seat 1 2", "table-seat needs 3 argument(s)"},
    };
    for (auto const& c : cases) {
        // The same file is rewritten for each row: opening it truncates the old text, and the
        // temporary stream closes it before the host starts.
        std::string const script = tmp.file("bad.scenario");
        // The bad line comes after one that would wait: nothing of it runs.
        std::ofstream(script) << "expect-scene example\nwait 100\n" << c.line << "\n";
        auto r =
            run("--fast --scene example --data-dir " + tmp.file("data") + " --script " + script + " --max-seconds 30");
        // A script that had started would end with its own quit code, 1 for a failed expectation
        // or 3 for the time limit, so 2 means it was refused up front.
        EXPECT_EQ(r.code, 2) << c.line << "\n" << r.out;
        // The place and the reason are searched for separately, so the table needs only the
        // reason.
        EXPECT_NE(r.out.find("script " + script + ", line 3: "), std::string::npos) << c.line << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.line << "\n" << r.out;
    }
}

// Runs in this process, without a child. It compares the constant list scene_names with what
// register_scenes puts into an engine, so a scene added to only one of them fails here.
TEST(Host, TheDeviceKnowsEverySceneTheClientRegisters)
{
    reef::Engine e;
    reef::register_scenes(e);
    std::vector<std::string> known(reef::scene_names.begin(), reef::scene_names.end());
    auto registered = e.scene_names();
    // Both sides are sorted because the order of registration does not matter. Comparing whole
    // vectors still catches a missing name, an extra one and one listed twice.
    std::sort(known.begin(), known.end());
    std::sort(registered.begin(), registered.end());
    EXPECT_EQ(registered, known);
}

TEST(Host, ScreenshotVerbWritesTheFrameAsPng)
{
    reef::test::TempDir tmp("reef-host");
    // Focus is lost and regained before the pictures, so both are taken after that round trip. The
    // second screenshot has a factor of 2, the first has none.
    std::ofstream(tmp.file("shot.scenario")) << "wait 0.2\n"
                                                "focus false\n"
                                                "focus true\n"
                                                "screenshot " +
                                                    tmp.file("shot.png") +
                                                    "\n"
                                                    "screenshot " +
                                                    tmp.file("big.png") + " 2\n";
    auto r = run("--fast --scene init --set screen_width=360 --set screen_height=640 --data-dir " + tmp.file("data") +
                 " --script " + tmp.file("shot.scenario") + " --max-seconds 60");
    EXPECT_EQ(r.code, 0) << r.out;
    // A PNG's size is in its header: width and height, big-endian, at 16.
    auto size_of = [](std::string const& png) {
        std::string b = read_file(png);
        // Reads four bytes, highest first. The height 640 is stored as 00 00 02 80, which gives 2
        // * 256 + 128. The cast matters for that last byte: where char is signed, 0x80 would be
        // extended to a negative number and set all the higher bits.
        auto be = [&](std::size_t at) {
            unsigned v = 0;
            for (std::size_t i = 0; i < 4; ++i)
                v = v << 8 | static_cast<unsigned char>(b[at + i]);
            return v;
        };
        // The height ends at byte 23, so the size check must come before the reads. The signature
        // is compared from byte 1 because byte 0 is not a letter. Anything that is not a PNG gives
        // 0 by 0, which matches neither expected size.
        return b.size() > 24 && b.compare(1, 3, "PNG") == 0 ? std::pair(be(16), be(20)) : std::pair(0u, 0u);
    };
    EXPECT_EQ(size_of(tmp.file("shot.png")), std::pair(360u, 640u));
    // The factor applies to each side: 360 * 2 = 720 and 640 * 2 = 1280.
    EXPECT_EQ(size_of(tmp.file("big.png")), std::pair(720u, 1280u));
}

namespace {

// The client against the back end stand-in, through the helper script that
// starts it on a free port and stops it afterwards.
Run run_against_backend(std::string const& mode, std::string const& script, std::string const& dir)
{
    // The single quotes keep the outer shell from expanding $REEF_BACKEND_URL and $REEF_CA_FILE;
    // the inner sh does it, once the helper has set them. A path with a single quote in it would
    // end the quoting early. The trace goes beside the data directory, as dir + ".trace", where
    // the tests look for it.
    std::string cmd = "bash " + std::string(REEF_SOURCE_DIR) + "/tools/devserver/run_with_backend.sh --mode " + mode +
                      " -- sh -c '" + std::string(REEF_BINARY_DIR) + "/reef --data-dir " + dir +
                      " --set backend_url=$REEF_BACKEND_URL --set ca_file=$REEF_CA_FILE --script " +
                      std::string(REEF_SOURCE_DIR) + "/tools/scenarios/" + script + " --trace " + dir +
                      ".trace --max-seconds 60'";
    return run_command(cmd);
}

} // namespace

TEST(StartupGate, ReachesTheHallAgainstTheBackEnd)
{
    reef::test::TempDir tmp("reef-host");
    auto dir = tmp.file("data");
    auto r = run_against_backend("ok", "login_to_hall.scenario", dir);
    EXPECT_EQ(r.code, 0) << r.out;
    // Compares the whole file, so an additional key fails too. 64 is the pack_up_id that
    // build_login_scene gives the gate, stored here as a string.
    EXPECT_EQ(read_file(dir + "/login_set.ini"), R"({"pack_up_id":"64"})");
}

TEST(StartupGate, BackFromTheHallLoginWaitsForThePlayer)
{
    reef::test::TempDir tmp("reef-host");
    // The checks are in the scenario itself: an expectation that fails there turns the exit code
    // into 1.
    auto r = run_against_backend("ok", "login_back_and_enter.scenario", tmp.file("data"));
    EXPECT_EQ(r.code, 0) << r.out;
}

TEST(StartupGate, EveryFailedVersionCheckSaysWhy)
{
    struct Case {
        char const* mode;
        bool trust = true;
        std::string says;
    } cases[] = {
        {"down", true, "no reply (Failed to connect to 127.0.0.1 port "},
        {"ok", false, "no reply (SSL certificate problem"},
        {"html", true, "/admin/apibase/base_ver: HTTP status 500"},
        {"malformed", true, R"(the reply is not one JSON object (18 bytes: "{"ret":"ok","ver":"))"},
        {"refuse", true, "login: the version check failed: ret \"no\" (服务器维护中); checking again"},
        {"slow", true, "no reply (Operation timed out"},
    };
    for (auto const& c : cases) {
        reef::test::TempDir tmp("reef-host");
        auto dir = tmp.file("data");
        // The slow mode needs 11 real seconds so that the request can run into its timeout; the
        // other failures show within one. The mode is compared through std::string because
        // comparing two char pointers would compare addresses, not text.
        std::ofstream(tmp.file("wait.scenario"))
            << "wait-scene Login\nwait-real " << (c.mode == std::string("slow") ? 11 : 1) << "\nquit 0\n";
        std::string trust = c.trust ? " --set ca_file=$REEF_CA_FILE" : "";
        // Builds its own command because run_against_backend takes its scripts from
        // tools/scenarios and passes ca_file every time. The quoting follows the same rule as
        // there.
        auto r = run_command("bash " + std::string(REEF_SOURCE_DIR) + "/tools/devserver/run_with_backend.sh --mode " +
                             c.mode + " -- sh -c '" + std::string(REEF_BINARY_DIR) + "/reef --data-dir " + dir +
                             " --set backend_url=$REEF_BACKEND_URL" + trust + " --script " + tmp.file("wait.scenario") +
                             " --trace " + dir + ".trace --max-seconds 30'");
        // The script ends with quit 0, so a failed version check does not show in the exit code.
        // The reason is looked for in the engine log and an error event in the trace.
        EXPECT_EQ(r.code, 0) << c.mode << "\n" << r.out;
        EXPECT_NE(read_file(dir + "/engine.log").find(c.says), std::string::npos) << c.mode << "\n" << r.out;
        EXPECT_NE(read_file(dir + ".trace").find("\"level\":\"error\""), std::string::npos) << c.mode;
    }
}

TEST(StartupGate, BackEndDownKeepsCheckingFromLogin)
{
    reef::test::TempDir tmp("reef-host");
    auto dir = tmp.file("data");
    auto r = run_against_backend("down", "backend_down.scenario", dir);
    EXPECT_EQ(r.code, 0) << r.out;
    // Refused at once, yet checks start about a second apart: over three
    // seconds the gate reloads Login a few times, not hundreds.
    auto trace = read_file(dir + ".trace");
    int loads = 0;
    // Searching on from at + 1 steps past the match just counted, so each load counts once.
    for (auto at = trace.find(R"("ev":"scene","name":"Login")"); at != std::string::npos;
         at = trace.find(R"("ev":"scene","name":"Login")", at + 1))
        ++loads;
    // Loads at about 0, 1, 2 and 3 seconds make 4; the bounds leave one either way for timing.
    EXPECT_GE(loads, 3) << trace;
    EXPECT_LE(loads, 5) << trace;
}

TEST(Hall, TablePanelUsesTheGameSession)
{
    // Port 0 lets the system pick a free port, so parallel runs do not collide; the server reports
    // its choice in the ready line. The output is kept because it is read again after the host has
    // ended.
    reef::test::ReadyChild gs({"python3", std::string(REEF_SOURCE_DIR) + "/tools/devserver/game_server.py", "--port",
                               "0", "--script", "mix", "--once", "--idle", "30"},
                              std::chrono::seconds(20), reef::test::ReadyChild::Output::kept);
    int port = std::atoi(gs.field("port").c_str());
    // atoi gives 0 for text that is not a number, so this also stops the test when the port could
    // not be read.
    ASSERT_GT(port, 0) << gs.ready_line();
    reef::test::TempDir tmp("reef-host");
    auto dir = tmp.file("data");
    auto trace = dir + ".trace";
    // Starts directly in the hall, without Login. The table panel takes the port and the session
    // id from these settings when its connect button is pressed.
    auto r = run("--scene init --data-dir " + dir + " --set server_port=" + std::to_string(port) +
                 " --set session_id=s3cret-token --script " + std::string(REEF_SOURCE_DIR) +
                 "/tools/scenarios/hall_session.scenario --trace " + trace + " --max-seconds 30");
    EXPECT_EQ(r.code, 0) << r.out;
    // The server ends once the session has closed.
    auto served = gs.rest_of_output(std::chrono::seconds(30));
    // Shows that the login reached the server, which the client's own exit code could not prove.
    EXPECT_NE(served.find("login"), std::string::npos) << served;
    // The session id travels to the server but never into logs or the trace.
    EXPECT_EQ(read_file(trace).find("s3cret-token"), std::string::npos);
    EXPECT_EQ(read_file(dir + "/engine.log").find("s3cret-token"), std::string::npos);
    EXPECT_EQ(r.out.find("s3cret-token"), std::string::npos);
}

TEST(Host, PlaneShooterPlaysThroughItsScript)
{
    reef::test::TempDir tmp("reef-host-battle");
    auto trace = tmp.file("trace.jsonl");
    // Changes into the temporary directory first, since the scenario's picture is expected there
    // as battle.png.
    auto r = run_command("cd " + tmp.str() + " && " + std::string(REEF_BINARY_DIR) + "/reef --fast --data-dir " +
                         tmp.file("data") + " --scene init --script " + std::string(REEF_SOURCE_DIR) +
                         "/tools/scenarios/battle.scenario --trace " + trace + " --max-seconds 60");
    EXPECT_EQ(r.code, 0) << r.out;
    auto t = read_file(trace);
    EXPECT_NE(t.find(R"("ev":"scene","name":"战斗场景0")"), std::string::npos);
    EXPECT_NE(t.find(R"("ev":"sound","path":"SceneControl/Volley","clip":"shot","action":"play")"), std::string::npos)
        << "the volleys are heard";
    EXPECT_NE(t.find(R"("ev":"sound","path":"SceneControl/Music","clip":"music_loop","action":"play")"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(tmp.file("battle.png")));
    // Its pictures and sounds: 13 pictures, 3 clips and the rules.
    EXPECT_NE(read_file(tmp.file("data/engine.log"))
                  .find("scene 战斗场景0: 17 assets from minigame/battle.ab and 3 bundles it depends on"),
              std::string::npos);
}

TEST(Host, TheHallPlacesItsBannerFromTheInstalledBundles)
{
    reef::test::TempDir tmp("reef-host");
    auto dir = tmp.file("data");
    auto r = run("--fast --data-dir " + dir + " --scene init --script " + testdata("hall_bundles.scenario") +
                 " --max-seconds 60");
    EXPECT_EQ(r.code, 0) << r.out;
    // Android is listed as a file inside the folder of the same name; checking for a regular file
    // keeps a directory from passing for a bundle.
    for (char const* f :
         {"Android", "common/sounds.ab", "hall/decor.ab", "hall/pictures.ab", "minigame/art.ab", "minigame/sounds.ab",
          "table/art.ab", "table/sounds.ab", "table/fish.ab"})
        EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/Android/" + f)) << f;
    auto log = read_file(dir + "/engine.log");
    // The banner and the hall's pictures (drawn by the renderer from there on).
    EXPECT_NE(log.find("scene init: 11 assets from hall/decor.ab and 1 bundles it depends on, 1 templates placed"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("ABTools."), std::string::npos) << log;
}

TEST(StandIns, OneCommandStartsThemAllAndLeavesNothingBehind)
{
    reef::test::TempDir tmp("reef-standins");
    auto dir = tmp.file("data");
    // The client with nothing but the printed settings reaches the hall.
    auto r = run_command("bash " + std::string(REEF_SOURCE_DIR) +
                         "/tools/devserver/standins.sh -- sh -c 'echo CA=$REEF_CA_FILE; " +
                         std::string(REEF_BINARY_DIR) + "/reef --data-dir " + dir + " $REEF_SETS --script " +
                         std::string(REEF_SOURCE_DIR) + "/tools/scenarios/login_to_hall.scenario --max-seconds 60'");
    EXPECT_EQ(r.code, 0) << r.out;
    for (char const* part : {"[backend] READY", "[update] READY", "[game] READY", "[relay] READY", "[stats] READY",
                             "--set backend_url=https://127.0.0.1:", "--set server_port=", "--set udp_port="})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
    auto at = r.out.find("CA=");
    ASSERT_NE(at, std::string::npos) << r.out;
    // Takes the text between "CA=" and the end of its line. With "CA=/tmp/x/ca.pem" at 0 the
    // newline is at 16, and 16 - 0 - 3 = 13 characters remain.
    std::string ca = r.out.substr(at + 3, r.out.find('\n', at) - at - 3);
    // An empty path has an empty parent, which does not exist, so without this the last check
    // would pass having tested nothing.
    ASSERT_FALSE(ca.empty());
    // The certificates and their keys went with the stand-ins.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(ca).parent_path())) << ca;
}
