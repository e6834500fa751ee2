// The self-update's Java side: the installer plugin stand-in and the
// relaunch through Android's alarm and process classes.
#include "engine/java/java_test_support.hpp"
#include "engine/base/log.hpp"
#include "engine/base/log_capture_for_tests.hpp"
#include "core/bootstrap.hpp"
#include "startup/login.hpp"
#include "startup/self_update_test_support.hpp"
#include "startup/version_settor.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <random>
#include <regex>
#include <sstream>

using namespace reef;
using namespace reef::test;
using namespace std::chrono_literals;

namespace {

std::string hex_digest(std::string const& bytes)
{
    return sha256_hex({reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size()});
}

// Counts matching lines, not matches: a line holding the text twice adds one.
int count(std::vector<std::string> const& lines, std::string const& part)
{
    int n = 0;
    for (auto const& l : lines)
        n += l.find(part) != std::string::npos;
    return n;
}

} // namespace

TEST(ApkUpdate, InstallerIsSetUpOnceAndGetsTheStoredApk)
{
    use_test_class_path();
    UpdateDataDir data("apk");
    fs::path src = data.path() / "server";
    std::string apk(20000, '\0');
    std::mt19937 gen(7);
    for (char& c : apk)
        c = static_cast<char>(gen());
    write_file(src / "hw.apk", apk);

    Engine engine;
    engine.register_scene("s", [](Engine&) {});
    engine.load_scene_now("s");
    auto& gate = engine.create_object("Gate").add_component<login>();
    reef::test::LogCapture log;

    gate.start_routine(gate.f_auto_up_apk("100.00", "101.00", "file://" + src.string()));
    ASSERT_TRUE(run_until(engine, [&] { return engine.routine_count() == 0; }));
    std::string stored = data.str() + "/hw.apk";
    EXPECT_EQ(read_file(stored), apk);
    EXPECT_TRUE(gate.isInitMyInstallApkLibrary);
    gate.f_install_apk(stored);
    auto const lines = log.lines();

    EXPECT_EQ(count(lines, "MainActivity.getInstance()"), 1);
    EXPECT_EQ(count(lines, "MainActivity.InitCompareApi()"), 1);
    std::string line = "installApk " + stored + " size=20000 sha256=" + hex_digest(apk) + "\n";
    EXPECT_EQ(read_file(data.path() / "apk_install_requests.txt"), line + line);
}

TEST(HotPatchRestart, KillMeEndsTheProcess)
{
    use_test_class_path();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // If the kill does not come within ten seconds the child exits with 0, which fails the
    // expectation instead of hanging. The pattern is matched against the child's stderr.
    EXPECT_EXIT(
        {
            Bootstrap::kill_me();
            std::this_thread::sleep_for(10s);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGKILL), "killProcess\\([0-9]+\\)");
}

// The whole preparation with "nucore" present: the process ends and the app
// starts again a second after the alarm's trigger time was taken.
TEST(HotPatchRestart, PreparedPatchWithNucoreRelaunchesTheAppOneSecondLater)
{
    use_test_class_path();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The death test's child runs this body again from the top: it finds the
    // parent's directory through the environment and leaves it as it is.
    bool child = std::getenv("REEF_RESTART_TEST_DIR") != nullptr;
    // Filled in the parent only, so the directory has a single owner and is removed when the
    // parent's test ends.
    std::optional<TempDir> own;
    if (!child)
        own.emplace("reef-restart");
    std::string dir = child ? std::getenv("REEF_RESTART_TEST_DIR") : own->str();
    fs::path data = fs::path(dir) / "data";
    fs::path marker = fs::path(dir) / "relaunched";
    std::string digest;
    if (!child) {
        write_file(dir + "/inner/libnucore.so", "core");
        write_file(dir + "/outer/notes.txt", "notes");
        // Differs from the "core" packed in the archive, so the final check on Version can tell
        // which copy was installed.
        write_file(data / "nucore/libnucore.so", "staged core");
        pack(dir + "/inner", dir + "/outer/lib_" + bootstrap_abi() + "_libnucore.so.zip");
        pack(dir + "/outer", data / "hw_hot_update23.zip");
        ::setenv("REEF_RESTART_TEST_DIR", dir.c_str(), 1);
    }
    // Computed in the child too, where the settor needs it; the archive is already there because
    // the parent packed it before starting the child.
    digest = hex_digest(read_file(data / "hw_hot_update23.zip"));

    auto prepare_and_restart = [&] {
        device().data_dir = data.string();
        bootstrap_app_dir(data.string());
        // Relaunching the app here means running a shell that writes the time in milliseconds:
        // seconds followed by three more digits, so 12 s and 345 ms becomes 12345. That is the
        // unit of the logged alarm time.
        device().launch_args = {"/bin/sh", "-c", "date +%s%3N > " + marker.string()};
        // The child's memory is lost with the kill, so its log goes to a file that the parent can
        // read afterwards.
        set_log_file(fs::path(dir) / "engine.log");
        Engine engine;
        engine.register_scene("s", [](Engine&) {});
        engine.load_scene_now("s");
        auto& o = engine.create_object("Settor");
        auto& settor = o.add_component<VersionSettor>();
        settor.text = &o.add_component<Text>("");
        settor.patch_sha256 = digest;
        settor.OnClickSetVersion();
        // The condition is never true: frames run until the process is killed, or for about ten
        // seconds, after which the child exits with 0 and the test fails.
        run_until(engine, [] { return false; });
    };
    EXPECT_EXIT(
        {
            prepare_and_restart();
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGKILL), "alarm_manager set time [0-9]+");
    ::unsetenv("REEF_RESTART_TEST_DIR");

    auto deadline = std::chrono::steady_clock::now() + 10s;
    // Waits for content, not for the file: the shell creates the marker empty before date writes
    // to it.
    while (read_file(marker).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    // Lets the writer finish before the value is read for good.
    std::this_thread::sleep_for(50ms);
    std::string relaunched = read_file(marker);
    ASSERT_FALSE(relaunched.empty()) << "no relaunch within 10 s";

    std::string log = read_file(fs::path(dir) / "engine.log");
    std::smatch at;
    ASSERT_TRUE(std::regex_search(log, at, std::regex("alarm_manager set time ([0-9]+)"))) << log;
    long long trigger = std::stoll(at[1]);
    long long started = std::stoll(relaunched);
    EXPECT_GE(started, trigger);
    // With a trigger of 5000 a start from 5000 to 6499 passes: never early, with some slack for
    // starting the shell.
    EXPECT_LT(started - trigger, 1500);
    // The Java call must carry the very trigger time found in the engine's own line.
    EXPECT_TRUE(std::regex_search(
        log, std::regex("AlarmManager.set\\(1, " + at[1].str() +
                        ", PendingIntent \\{ req=0 flg=0x8000000 Intent \\{ act=android.intent.action.MAIN "
                        "pkg=[^ ]+ flg=0x14008000 \\} \\}\\)")))
        << log;
    EXPECT_NE(log.find("Activity.finish()"), std::string::npos);

    EXPECT_FALSE(fs::exists(data / "nucore"));
    EXPECT_EQ(read_file(data / "Version/libnucore.so"), "core");
    bootstrap_app_dir(data.string());
    // The registration was made by the killed child, so finding it from the parent shows that it
    // outlives the process. canonical resolves links in the temporary path and throws if Version
    // does not exist.
    EXPECT_EQ(bootstrap_registered(), fs::canonical(data / "Version").string());
}
