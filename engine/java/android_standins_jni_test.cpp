// The desktop stand-ins of the Android classes, driven through the bridge the
// way the client's own code calls them.
#include "engine/platform/device.hpp"
#include "engine/java/java_bridge.hpp"
#include "engine/java/java_messages.hpp"
#include "engine/java/java_test_support.hpp"
#include "engine/base/log.hpp"
#include "engine/base/main_queue.hpp"
#include "engine/base/temp_dir_for_tests.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace reef {
namespace {

using test::read_file;

class AndroidStandIns : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        use_test_class_path();
        set_log_to_stderr(false);
    }
    void SetUp() override
    {
        device().data_dir = m_dir.string();
        device().package_identifier = "com.reef.client";
        // The queue is shared by the whole process; draining it keeps tasks of an earlier test out
        // of this one's counted runs.
        run_main_queue();
    }
    // A test's handler may capture its local variables by reference, so it must not outlive the
    // test body.
    void TearDown() override { set_java_focus_handler({}); }
    JavaObject activity() const { return JavaClass(java_player_class).get_static<JavaObject>("currentActivity"); }

    // Declared before m_dir, which is initialized from it; the directory goes when the fixture
    // does.
    test::TempDir m_tmp{"reef-standins"};
    fs::path const m_dir = m_tmp.path();
};

TEST_F(AndroidStandIns, PackageManagerKnowsTheOwnPackageAndTheRegistry)
{
    // The list holds a comment line, a plain entry and an indented one with a trailing comment.
    // The own package is not listed, yet must be found.
    std::ofstream(m_dir / "installed_apps.txt")
        << "# apps on this phone\ncom.tencent.mm\n  com.eg.android.AlipayGphone  # pay\n";
    JavaObject pm = activity().call<JavaObject>("getPackageManager");
    for (char const* installed : {"com.reef.client", "com.tencent.mm", "com.eg.android.AlipayGphone"}) {
        JavaObject intent = pm.call<JavaObject>("getLaunchIntentForPackage", {installed});
        ASSERT_FALSE(intent.is_null()) << installed;
        EXPECT_EQ(intent.call<std::string>("getPackage"), installed);
    }
    // An unlisted name, an empty one, null and a bare comment mark must each give a null intent.
    for (JavaArg missing : {JavaArg("com.not.there"), JavaArg(""), JavaArg(nullptr), JavaArg("#")})
        EXPECT_TRUE(pm.call<JavaObject>("getLaunchIntentForPackage", {missing}).is_null());
}

TEST_F(AndroidStandIns, StartingAnotherAppIsRecorded)
{
    std::ofstream(m_dir / "installed_apps.txt") << "com.tencent.mm\n";
    JavaObject act = activity();
    JavaObject intent =
        act.call<JavaObject>("getPackageManager").call<JavaObject>("getLaunchIntentForPackage", {"com.tencent.mm"});
    act.call("startActivity", {intent});
    // The client's own launch intent only brings it to the front.
    act.call(
        "startActivity",
        {act.call<JavaObject>("getPackageManager").call<JavaObject>("getLaunchIntentForPackage", {"com.reef.client"})});
    // The exact comparison also shows that starting the own package added no line.
    EXPECT_EQ(read_file(m_dir / "opened_apps.txt"), "com.tencent.mm\n");
}

TEST_F(AndroidStandIns, ShareChooserIsRecordedAndFocusLeavesAndComesBack)
{
    std::vector<bool> focus;
    set_java_focus_handler([&](bool f) { focus.push_back(f); });

    // The share steps of the screenshot component.
    JavaClass intent_class("android.content.Intent");
    JavaObject intent = intent_class.new_object();
    intent.call<JavaObject>("setAction", {intent_class.get_static<std::string>("ACTION_SEND")});
    JavaObject uri = JavaClass("android.net.Uri").call_static<JavaObject>("parse", {"file:///data/screenshot.png"});
    // One extra is a Uri object and the other a string, so both kinds of putExtra have to show up
    // in the record.
    intent.call<JavaObject>("putExtra", {intent_class.get_static<std::string>("EXTRA_STREAM"), uri});
    intent.call<JavaObject>("putExtra", {intent_class.get_static<std::string>("EXTRA_TEXT"), "Can you beat my score?"});
    intent.call<JavaObject>("setType", {"image/jpeg"});
    JavaObject chooser = intent_class.call_static<JavaObject>("createChooser", {intent, "Share to developer."});
    activity().call("startActivity", {chooser});

    std::string line = read_file(m_dir / "opened_apps.txt");
    // Each part is searched for on its own, so their order in the record is free.
    for (char const* part : {"chooser \"Share to developer.\"", "act=android.intent.action.SEND", "typ=image/jpeg",
                             "android.intent.extra.STREAM=file:///data/screenshot.png",
                             "android.intent.extra.TEXT=Can you beat my score?"})
        EXPECT_NE(line.find(part), std::string::npos) << part << " in " << line;

    // startActivity itself reports no focus change. The first queue run delivers the loss and the
    // second the return, as on two successive frames, so client code sees a frame without focus in
    // between.
    EXPECT_TRUE(focus.empty());
    run_main_queue();
    EXPECT_EQ(focus, std::vector<bool>{false});
    run_main_queue();
    EXPECT_EQ(focus, (std::vector<bool>{false, true}));
}

TEST_F(AndroidStandIns, MediaScanAddsEachPathToTheGalleryOnce)
{
    JavaObject act = activity();
    JavaObject scanner = JavaClass("android.media.MediaScannerConnection").new_object({act, nullptr});
    std::vector<std::string> first{"/sd/Pictures/Screenshots/a.png", "/sd/Pictures/Screenshots/b.png"};
    scanner.call_static("scanFile", {act, first, nullptr, nullptr});
    // The first path is a repeat and must not be listed again; the second holds a space and a
    // non-ASCII character and must arrive unchanged.
    scanner.call_static("scanFile", {act, std::vector<std::string>{"/sd/Pictures/Screenshots/a.png", "/sd/c 图.png"},
                                     nullptr, nullptr});
    EXPECT_EQ(read_file(m_dir / "gallery_index.txt"),
              "/sd/Pictures/Screenshots/a.png\n/sd/Pictures/Screenshots/b.png\n/sd/c 图.png\n");
}

TEST_F(AndroidStandIns, FinishingTheActivityEndsTheFrameLoop)
{
    // The process goes on after finish; the call leaves a request that quit_requested reports.
    activity().call("finish");
    EXPECT_TRUE(quit_requested());
}

TEST_F(AndroidStandIns, KillProcessOfTheOwnPidEndsTheProcess)
{
    // "threadsafe" runs the child as a fresh process, so it starts its own VM
    // instead of inheriting a forked copy of ours.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 3 if myPid differs from the real pid, and with 0 if it is still running
    // five seconds after the call. Both fail the test, which accepts death by SIGKILL alone.
    EXPECT_EXIT(
        {
            JavaClass process("android.os.Process");
            std::int32_t pid = process.call_static<std::int32_t>("myPid");
            if (pid != ::getpid())
                std::_Exit(3);
            process.call_static("killProcess", {pid});
            std::this_thread::sleep_for(5s);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGKILL), "");
}

TEST_F(AndroidStandIns, KillProcessOfAnotherPidIsIgnored)
{
    // The other process is a child of this one, so a signal to it would be permitted and waitpid
    // can tell whether it ended.
    pid_t other = 0;
    char const* argv[] = {"sleep", "10", nullptr};
    ASSERT_EQ(::posix_spawnp(&other, "sleep", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    JavaClass("android.os.Process").call_static("killProcess", {static_cast<std::int32_t>(other)});
    // Gives a wrongly sent signal time to take effect before the check.
    std::this_thread::sleep_for(200ms);
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child runs and its pid once it has ended. The test
    // then ends and reaps the child itself.
    EXPECT_EQ(::waitpid(other, &status, WNOHANG), 0) << "the other process was ended";
    ::kill(other, SIGKILL);
    ::waitpid(other, &status, 0);
}

TEST_F(AndroidStandIns, AlarmRelaunchesTheHostWithItsArgumentsAtTheTriggerTime)
{
    fs::path out = m_dir / "relaunched.txt";
    // Arguments reach the program as they are: no shell sees the last one.
    std::string tricky = "a b; $(touch pwned) `id` \"q\"";
    // After -c and its script, sh takes the next argument as $0 and the one after as $1. The
    // script thus writes the tricky text into the output file, which shows how the argument
    // arrived.
    device().launch_args = {"/bin/sh", "-c", "printf '%s' \"$1\" > \"$0\"", out.string(), tricky};

    // The relaunch steps of the hot patch.
    JavaObject act = activity();
    JavaObject intent = act.call<JavaObject>("getPackageManager")
                            .call<JavaObject>("getLaunchIntentForPackage", {device().package_identifier});
    intent.call<JavaObject>("setFlags", {0x14008000});
    JavaObject pending =
        JavaClass("android.app.PendingIntent").call_static<JavaObject>("getActivity", {act, 0, intent, 0x08000000});
    JavaObject alarm = act.call<JavaObject>("getSystemService", {"alarm"});
    // Taken before the wall clock is read, so the trigger lies at least about a second after this
    // point.
    auto start = std::chrono::steady_clock::now();
    std::int64_t now = JavaClass("java.lang.System").call_static<std::int64_t>("currentTimeMillis");
    // The trigger is an absolute wall-clock time in milliseconds, here one second ahead.
    alarm.call("set", {1, now + 1000, pending});

    // Looks about 300 ms before the trigger, when nothing may have started yet.
    std::this_thread::sleep_for(700ms);
    EXPECT_FALSE(fs::exists(out)) << "started before the trigger time";
    // Polling ends soon after the file appears; the ten seconds are an upper bound for a slow
    // machine.
    auto deadline = start + 10s;
    while (!fs::exists(out) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(fs::exists(out)) << "no relaunch within 10 s";
    // Slightly under the full second, because the alarm's time and this measurement come from
    // different clocks.
    EXPECT_GE(waited, 950ms);
    // The shell creates the file for the redirection before printf writes, so it can exist while
    // still empty.
    std::this_thread::sleep_for(50ms); // let printf finish writing
    EXPECT_EQ(read_file(out), tricky);
    // Had a shell expanded the argument, its touch command would have made this file.
    EXPECT_FALSE(fs::exists("pwned"));
}

} // namespace
} // namespace reef
