// The self-update end to end: the real launcher and cores against the update
// server and back end stand-ins on loopback (tools/devserver).
#include "engine/base/child_process_for_tests.hpp"
#include "engine/base/temp_dir_for_tests.hpp"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;
using namespace reef::test;

namespace {

// Both paths are pasted unquoted into shell command lines below.
std::string const source = REEF_SOURCE_DIR;
std::string const binary = REEF_BINARY_DIR;

// The device runs every start of the client as its child, so the run ends
// with the device: by the script or by --max-seconds.
Run run_update(std::string const& server_args, std::string const& script, std::string const& data)
{
    // The $REEF_ variables stand inside the single quotes of the sh -c argument added below, so
    // the shell that the wrapper starts expands them, not the one that starts the wrapper. The
    // trace is written beside the data directory, not inside it.
    std::string client = binary + "/reef --data-dir " + data +
                         " --set backend_url=$REEF_BACKEND_URL --set ca_file=$REEF_CA_FILE --script " + source +
                         "/tools/scenarios/" + script + " --trace " + data + ".trace --max-seconds 90";
    // The Java VM keeps its memory to the end (see android/jni_test_hooks.cpp).
    return run_command("ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" bash " + source +
                       "/tools/devserver/run_with_update.sh " + server_args + " -- sh -c '" + client + " 2>&1 | cat'");
}

// Lower-case hex, two digits a byte: the 32 bytes of a SHA-256 give 64 characters. The buffer b
// holds two digits and the terminating null.
std::string sha256_of(std::string const& bytes)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_sha256(), nullptr);
    std::string hex;
    char b[3];
    for (unsigned int i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", md[i]);
        hex += b;
    }
    return hex;
}

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
int occurrences(std::string const& text, std::string const& part)
{
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Gives each test its own empty data directory, so no patch, registration or trace carries over
// from another test. Tests that need further files, such as scripts or server state, put them in
// m_tmp beside it.
class SelfUpdateEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directory(m_data); }
    // Must stay declared before m_data, whose initialiser calls it.
    TempDir m_tmp{"reef-e2e"};
    std::string m_data = m_tmp.file("data");
};

} // namespace

// Follows one patch through both starts: the first runs the installed core at 100.00, downloads
// and unpacks the patch and asks for a restart; the second runs the patched core at 100.01. The
// output shows the device's side, the trace the client's, and the data directory what was kept.
TEST_F(SelfUpdateEndToEnd, HotPatchRestartsIntoThePatchedCore)
{
    auto r = run_update("--patch " + binary + "/patch/hw_hot_update23.zip", "hot_patch.scenario", m_data);
    ASSERT_EQ(r.code, 0) << r.out;

    // First run: downloaded with progress, checked, unpacked, registered, restarted.
    EXPECT_NE(r.out.find("100%"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("hw_hot_update23.zip"), std::string::npos);
    // One alarm means that one restart was asked for; a second would point to the patched core
    // updating again.
    EXPECT_EQ(occurrences(r.out, "alarm_manager set time "), 1) << r.out;
    EXPECT_EQ(read_file(m_data + "/Version/patch_notes.txt").substr(0, 15), "Reef hot patch:");
    EXPECT_TRUE(fs::exists(m_data + "/Version/res/notice.txt"));
    auto patched = read_file(binary + "/patch/libnucore.so");
    // Compared byte for byte with the core the build put in the patch, so a truncated or wrongly
    // unpacked file fails.
    EXPECT_EQ(read_file(m_data + "/Version/libnucore.so"), patched);

    // One device, one trace: both starts appended, the first one's download kept.
    EXPECT_NE(r.out.find("device: starting the client again in "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" ms (start 2)"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("/reef in "), std::string::npos) << "a detached relaunch: " << r.out;
    auto const run_trace = read_file(m_data + ".trace");
    // The version and the trial flag tell the two starts apart: the installed core is not on
    // trial, the freshly patched one is.
    auto const first = run_trace.find(R"("ev":"start","version":"100.00","patch_on_trial":false)");
    auto const restart = run_trace.find(R"("ev":"restart")");
    auto const second = run_trace.find(R"("ev":"start","version":"100.01","patch_on_trial":true)");
    EXPECT_EQ(occurrences(run_trace, R"("ev":"start")"), 2) << run_trace;
    ASSERT_NE(first, std::string::npos) << run_trace;
    ASSERT_NE(second, std::string::npos) << run_trace;
    // A missing event has position npos, the largest value. A missing restart therefore passes
    // this comparison but fails the next one, and a missing download fails the last.
    EXPECT_LT(first, restart);
    EXPECT_LT(restart, second);
    auto const download = run_trace.find("login.f_auto_up_apk: 100.00 -> 100.01", first);
    EXPECT_LT(download, restart) << run_trace;

    // Relaunched run: the patched core, its version, the hall, and the patch kept.
    EXPECT_EQ(read_file(m_data + "/nucore/libnucore.so"), patched);
    auto trace = read_file(m_data + ".trace");
    EXPECT_NE(trace.find(R"("path":"Canvas/VersionText","value":"100.01")"), std::string::npos) << trace;
    EXPECT_NE(trace.find(R"("ev":"scene","name":"init")"), std::string::npos) << trace;
    EXPECT_NE(trace.find(R"("ev":"quit","code":0)"), std::string::npos) << trace;
    // The second start began on trial; the registration must have been marked healthy by the time
    // the run ended.
    EXPECT_NE(read_file(m_data + "/bootstrap/registration").find("healthy=1"), std::string::npos);
}

// The whole archive arrives but its digest does not match the announced one. The client must then
// unpack nothing, register nothing, ask for no restart and tell the player that the update failed.
TEST_F(SelfUpdateEndToEnd, WrongDigestLeavesVersionEmptyAndNoRestart)
{
    // The launcher staged the core into "nucore", whose presence would trigger the restart.
    // Sent over about half a second, so the frames see the download run.
    auto r = run_update("--patch " + binary + "/patch/hw_hot_update23.zip --rate-kib 2048 --patch-sha256 " +
                            std::string(64, '0'),
                        "update_refused.scenario", m_data);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_FALSE(fs::exists(m_data + "/Version"));
    auto trace = read_file(m_data + ".trace");
    // However far the last frame of the download saw it, the hint ends where
    // the download did.
    std::string const hint = R"("path":"Canvas/LoadingHint","value":")";
    // The last hint in the trace counts, since earlier ones show lower percentages.
    auto last = trace.rfind(hint);
    ASSERT_NE(last, std::string::npos) << trace;
    // Cuts the value out between the quote that ends the hint and the next one. The hint is 37
    // characters long, so with last at 100 the value starts at 137, and a closing quote at 150
    // gives a length of 13.
    EXPECT_EQ(trace.substr(last + hint.size(), trace.find('"', last + hint.size()) - last - hint.size()),
              "โปรดรออย่างอดทนขณะดาวน์โหลดแหล่งข้อมูล 100 %");
    // The text says that the update failed and is being tried again. The one that must be absent
    // below says that it succeeded and asks the player to log in again.
    EXPECT_NE(trace.find(R"("path":"Canvas/WaitingHint","value":"อัพเดทไม่สำเร็จ กำลังลองใหม่")"), std::string::npos)
        << trace;
    EXPECT_EQ(trace.find("อัพเดทสำเร็จแล้วโปรดเข้าระบบใหม่"), std::string::npos) << trace;
    // The staged core stays in place, so the next start still has something to run.
    EXPECT_TRUE(fs::exists(m_data + "/nucore/libnucore.so"));
    EXPECT_EQ(r.out.find("alarm_manager"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("nothing unpacked"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(m_data + "/bootstrap/registration"));
}

// The server offers 101.00 to a client at 100.00. A change before the point goes through a full
// APK handed to the installer, not through a hot patch, so Version must not appear.
TEST_F(SelfUpdateEndToEnd, MajorVersionChangeHandsTheApkToTheInstaller)
{
    auto r = run_update("--ver 101.00", "update_refused.scenario", m_data);
    ASSERT_EQ(r.code, 0) << r.out;
    auto apk = read_file(m_data + "/hw.apk");
    // A size floor, so that an empty or tiny file cannot pass by agreeing with its own size and
    // digest below.
    ASSERT_GE(apk.size(), 10240u);
    // The whole file must equal this single line, so a second install request fails the test too.
    // Size and digest are computed from the APK on disk, which ties the request to the bytes that
    // were really saved.
    EXPECT_EQ(read_file(m_data + "/apk_install_requests.txt"), "installApk " + m_data +
                                                                   "/hw.apk size=" + std::to_string(apk.size()) +
                                                                   " sha256=" + sha256_of(apk) + "\n");
    EXPECT_FALSE(fs::exists(m_data + "/Version"));
}

// The error page is far shorter than a patch. The client must report what it got, leave Version
// absent and go back to the login scene to check again.
TEST_F(SelfUpdateEndToEnd, ShortDownloadReloadsLogin)
{
    // No patch on the server: its 404 page is all that arrives.
    auto r = run_update("", "update_retry.scenario", m_data);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("hw_hot_update23.zip gave "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" bytes (404 Not Found); checking again"), std::string::npos) << r.out;
    // The first Login is the normal start; at least one more shows the reload.
    EXPECT_GE(occurrences(read_file(m_data + ".trace"), R"("ev":"scene","name":"Login")"), 2);
    EXPECT_FALSE(fs::exists(m_data + "/Version"));
}

// The restart is pending while the device waits out its delay, and an interrupt in that time must
// cancel it. The device has to exit, and no second start may follow from a process left behind.
TEST_F(SelfUpdateEndToEnd, CtrlCDuringTheRestartDelayEndsTheRun)
{
    // The device in the background; SIGINT as soon as it announces the restart.
    std::string client = binary + "/reef --data-dir " + m_data +
                         " --set backend_url=$REEF_BACKEND_URL --set ca_file=$REEF_CA_FILE --script " + source +
                         "/tools/scenarios/hot_patch.scenario --trace " + m_data + ".trace --max-seconds 60";
    // The device's error output goes to a file that the script can search while the device is
    // still running.
    std::string err = m_tmp.file("device.err");
    // Polls every 0.1 s, at most 600 times, so it gives up after about 60 s, the device's own
    // limit. The script is later wrapped in single quotes, so it must use double quotes inside.
    // The final sleep leaves time for a stray relaunch to show up in the trace.
    std::string script = client + " 2>" + err +
                         " & pid=$!; i=0; "
                         "while ! grep -q \"starting the client again\" " +
                         err +
                         " && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done; "
                         "kill -INT $pid; wait $pid; echo device-exit=$?; sleep 2";
    auto r = run_command("ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" bash " + source +
                         "/tools/devserver/run_with_update.sh --patch " + binary +
                         "/patch/hw_hot_update23.zip -- sh -c '" + script + "'");
    ASSERT_EQ(r.code, 0) << r.out;
    // 130 is 128 plus 2, the number of SIGINT: the shell convention for a run ended by Ctrl-C.
    EXPECT_NE(r.out.find("device-exit=130"), std::string::npos) << r.out << read_file(err);
    // Two seconds after the end the relaunch would long have started.
    auto trace = read_file(m_data + ".trace");
    EXPECT_EQ(occurrences(trace, R"("ev":"start")"), 1) << trace;
    // Equal when the text occurs once or not at all, since both searches then give the same
    // position or npos. The announcement may have been printed before the signal; a repeat of it
    // fails.
    EXPECT_EQ(read_file(err).find("(start 2)"), read_file(err).rfind("(start 2)"));
}

// The archive unpacks properly, so the failure comes when its core is loaded. The launcher must
// then fall back to the installed core and remember the refusal, or the client would download the
// same patch and restart in a loop.
TEST_F(SelfUpdateEndToEnd, PatchWhoseCoreCannotLoadIsSetAsideOnceAndNeverFetchedAgain)
{
    // A patch archive whose core is not a library at all.
    std::string const bad_core = m_tmp.file("libnucore.so");
    {
        // A fixed seed gives the same 32 KiB on each run, so the archive's content does not vary.
        std::mt19937 random(11);
        std::ofstream out(bad_core, std::ios::binary);
        for (int i = 0; i < 32 * 1024; ++i)
            out.put(static_cast<char>(random()));
    }
    std::string const archive = m_tmp.file("hw_hot_update23.zip");
    // The patch is a zip within a zip; the inner one carries the ABI in its name. The option -0
    // stores the files without compression.
    std::string const inner = std::string("lib_") + REEF_ANDROID_ABI + "_libnucore.so.zip";
    ASSERT_EQ(run_command("cd " + m_tmp.str() + " && zip -q -0 " + inner + " libnucore.so && zip -q -0 " + archive +
                          " " + inner)
                  .code,
              0);
    std::string const script = m_tmp.file("to_hall.scenario");
    std::ofstream(script) << "wait-scene init 60\nquit 0\n";
    // The server's log is written under this directory, which lets the test count the requests
    // below.
    std::string const state = m_tmp.file("state");
    auto r = run_command("REEF_DEVSERVER_STATE=" + state + " ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" bash " +
                         source + "/tools/devserver/run_with_update.sh --patch " + archive + " -- sh -c '" + binary +
                         "/reef --data-dir " + m_data +
                         " --set backend_url=$REEF_BACKEND_URL --set ca_file=$REEF_CA_FILE --script " + script +
                         " --trace " + m_data + ".trace --max-seconds 60'");
    ASSERT_EQ(r.code, 0) << r.out;
    // The first message comes from the failed load, the second from the later check that meets the
    // same patch again.
    EXPECT_NE(r.out.find("was set aside (its core does not load"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("was set aside before (its core does not load"), std::string::npos) << r.out;
    // Downloaded once; two starts of a core in the one trace, both the installed one.
    EXPECT_EQ(occurrences(read_file(state + "/update.out"), "GET /hw_hot_update23.zip"), 1);
    auto trace = read_file(m_data + ".trace");
    // Both counts are needed: the first proves two starts of the installed core, the second that
    // there was no start of another kind.
    EXPECT_EQ(occurrences(trace, R"("ev":"start","version":"100.00","patch_on_trial":false)"), 2) << trace;
    EXPECT_EQ(occurrences(trace, R"("ev":"start")"), 2) << trace;
    EXPECT_NE(trace.find(R"("ev":"scene","name":"init")"), std::string::npos) << trace;
    EXPECT_EQ(read_file(m_data + "/nucore/libnucore.so"), read_file(binary + "/libnucore.so"));
}

// Applies the patch in a normal run, then presses the update button without a back end. Pressing
// it must not remove or replace the patch that is already in use.
TEST_F(SelfUpdateEndToEnd, HotUpdateButtonWithNoNewDigestKeepsTheAppliedPatch)
{
    auto r = run_update("--patch " + binary + "/patch/hw_hot_update23.zip", "hot_patch.scenario", m_data);
    ASSERT_EQ(r.code, 0) << r.out;
    auto const patched = read_file(binary + "/patch/libnucore.so");
    // An ASSERT, because the rest of the test is about keeping this file.
    ASSERT_EQ(read_file(m_data + "/Version/libnucore.so"), patched);

    // No back end, so no digest: the button finds nothing to apply.
    std::string const script = m_tmp.file("button.scenario");
    std::ofstream(script) << "expect-scene Login\nclick Canvas/HotUpdateButton\nwait-real 1\nquit 0\n";
    std::string const offline = binary + "/reef --data-dir " + m_data + " --set backend_url=https://127.0.0.1:9 ";
    r = run_command("ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" " + offline + "--script " + script +
                    " --max-seconds 30");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(read_file(m_data + "/Version/libnucore.so"), patched);

    // The next start still runs the patch.
    r = run_command("ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" " + offline + "--scene example --fast --trace " +
                    m_data + ".next --max-seconds 30");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(read_file(m_data + ".next").find(R"("ev":"start","version":"100.01")"), std::string::npos);
    EXPECT_EQ(read_file(m_data + "/nucore/libnucore.so"), patched);
}

// One download takes three replies. The first gives bytes up to 20000 and stalls, the second goes
// on from there and breaks at 20000 + 30000 = 50000, and the third brings the rest.
TEST_F(SelfUpdateEndToEnd, StalledAndBrokenDownloadsResumeAndThePatchApplies)
{
    // The first reply stalls after 20000 bytes, the second breaks 30000 bytes later.
    std::string const state = m_tmp.file("state");
    auto r = run_command("REEF_DEVSERVER_STATE=" + state + " ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" bash " +
                         source + "/tools/devserver/run_with_update.sh --patch " + binary +
                         "/patch/hw_hot_update23.zip --stall-after 20000 --drop-after 30000 -- sh -c '" + binary +
                         "/reef --data-dir " + m_data +
                         " --set backend_url=$REEF_BACKEND_URL --set ca_file=$REEF_CA_FILE --script " + source +
                         "/tools/scenarios/hot_patch.scenario --trace " + m_data + ".trace --max-seconds 90'");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("stopped after 20000 bytes (Operation too slow"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("stopped after 50000 bytes"), std::string::npos) << r.out;
    auto served = read_file(state + "/update.out");
    // One full reply (200) and two partial ones (206) prove that both retries asked for the
    // remaining bytes; starting over would show a second 200.
    EXPECT_EQ(occurrences(served, "GET /hw_hot_update23.zip HTTP/1.1\" 200"), 1) << served;
    EXPECT_EQ(occurrences(served, "GET /hw_hot_update23.zip HTTP/1.1\" 206"), 2) << served;
    EXPECT_EQ(read_file(m_data + "/Version/libnucore.so"), read_file(binary + "/patch/libnucore.so"));
    auto trace = read_file(m_data + ".trace");
    EXPECT_NE(trace.find(R"("path":"Canvas/VersionText","value":"100.01")"), std::string::npos) << trace;

    // The bar never went back while it resumed.
    std::string const hint = R"("path":"Canvas/LoadingHint","value":")";
    // Starts below zero so that a first value of 0 % passes.
    int last = -1;
    for (auto at = trace.find(hint); at != std::string::npos; at = trace.find(hint, at + 1)) {
        auto value = trace.substr(at + hint.size(), trace.find('"', at + hint.size()) - at - hint.size());
        // The value ends in a number, a space and a percent sign. Searching back from the third
        // last character skips that space and finds the one before the number: in "x 45 %" the
        // search starts at index 3 and stops at 1, and stoi reads 45.
        auto space = value.rfind(' ', value.size() - 3);
        int percent = std::stoi(value.substr(space + 1));
        EXPECT_GE(percent, last) << value;
        last = percent;
    }
    // Also fails when the trace holds no hint at all, since last is then still -1.
    EXPECT_GT(last, 0);
    // The partial file must have been renamed or removed once the download was complete.
    for (auto const& item : fs::directory_iterator(m_data))
        EXPECT_FALSE(item.path().string().ends_with(".part")) << item.path();
}
