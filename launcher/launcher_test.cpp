#include "launcher/launcher.hpp"

#include "bootstrap/bootstrap.h"
#include "engine/base/child_process_for_tests.hpp"
#include "engine/base/temp_dir_for_tests.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace reef::test;

namespace {

std::string const reef_exe = REEF_BINARY_DIR "/reef";
std::string const installed_core = REEF_BINARY_DIR "/libnucore.so";
// Has to differ from the installed core, since the tests tell which of the two was staged by its
// bytes alone.
std::string const patched_core = REEF_BINARY_DIR "/patch/libnucore.so";

// Leaves data as an unpacked and registered patch would. ASSERT_EQ returns from this function
// only, so the calling test goes on after a failed registration.
void register_patch(std::string const& data, std::string const& core_bytes)
{
    fs::create_directories(data + "/Version");
    // The temporary stream is closed, and so flushed, at the end of this statement, before the
    // library looks at the directory.
    std::ofstream(data + "/Version/libnucore.so", std::ios::binary) << core_bytes;
    // Comes before the registration, which is kept below this directory as bootstrap/registration.
    // The returned string is the caller's to free.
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

// The cases fix that a relative path is joined to the working directory, the last of two options
// wins, "=" works like a separate word, "/tmp/d/../e" is normalised to "/tmp/e", and the text
// --data-dir inside the value of --set is not taken for the option.
TEST(Launcher, DataDirFollowsTheHostsOptions)
{
    std::string cwd = fs::current_path().string();
    struct Case {
        // Holds no closing null pointer as main's argv does, so argc is the only bound.
        std::vector<char const*> args;
        std::string dir;
    } cases[] = {
        {{"reef", "--data-dir", "/tmp/a"}, "/tmp/a"},
        {{"reef", "--data-dir", "rel"}, cwd + "/rel"},
        {{"reef", "--data-dir", "/tmp/a", "--data-dir", "/tmp/b"}, "/tmp/b"},
        {{"reef", "--data-dir=/tmp/c", "--fast"}, "/tmp/c"},
        {{"reef", "--set", "a=--data-dir", "--data-dir", "/tmp/d/../e"}, "/tmp/e"},
        {{"reef", "--fast", "--"}, ""},
    };
    ::setenv("XDG_DATA_HOME", "/tmp/xdg", 1);
    // An empty dir marks the case without --data-dir, where the default is built from the
    // XDG_DATA_HOME set above.
    for (auto& c : cases) {
        std::string want = c.dir.empty() ? "/tmp/xdg/reef/Android/data/com.reef.client/files" : c.dir;
        EXPECT_EQ(
            reef::launcher::data_dir_from_args(static_cast<int>(c.args.size()), const_cast<char**>(c.args.data())),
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
    // Equal bytes could also come from a second copy; the unchanged modification time is what
    // shows the reuse.
    EXPECT_EQ(fs::last_write_time(data + "/nucore/libnucore.so"), staged_at);
}

// The fallback has to happen within the same start, hence exit code 0. With the registration gone,
// later starts do not try the patch again.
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

// The example scene quits with code 0 but never reaches the hall, so both patched starts count
// against the trial although they end well. The third start drops the patch and runs the installed
// core itself.
TEST(Launcher, PatchOnTrialGetsTwoStartsToReachTheHall)
{
    TempDir tmp("reef-launch-trial");
    auto data = tmp.str();
    auto patched = read_file(patched_core);
    // An empty core would be set aside because it does not load, not because its trial is used up.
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

namespace {

// Sorted because directory_iterator promises no order and the tests compare whole lists.
std::vector<std::string> names_in(fs::path const& dir)
{
    std::vector<std::string> out;
    for (auto const& item : fs::directory_iterator(dir))
        out.push_back(item.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// Truncation changes the size; the flipped byte keeps it, so only the digest can find that damage.
TEST(Launcher, DamagedStagedCoreIsStagedAgain)
{
    struct Case {
        char const* what;
        void (*damage)(fs::path const&);
    } const cases[] = {
        {"truncated", [](fs::path const& p) { fs::resize_file(p, fs::file_size(p) / 2); }},
        {"a byte changed",
         [](fs::path const& p) {
             // Flipped, not overwritten: a fixed value may be what was there.
             std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
             auto const at = static_cast<std::streamoff>(fs::file_size(p) / 2);
             f.seekg(at);
             char const old = static_cast<char>(f.get());
             // get() moved the position one byte on, and a file stream needs a seek between
             // reading and writing.
             f.seekp(at);
             // Inverts all eight bits, 0x41 to 0xBE for example, so the byte is certain to change.
             f.put(static_cast<char>(old ^ 0xFF));
         }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp("reef-launch-damaged");
        auto data = tmp.str();
        ASSERT_EQ(start(data).code, 0);
        auto const staged = fs::path(data) / "nucore" / "libnucore.so";
        auto const staged_at = fs::last_write_time(staged);
        c.damage(staged);
        // Puts the old time back, so the damage cannot be noticed by a newer modification time.
        fs::last_write_time(staged, staged_at);
        auto r = start(data);
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find("does not match its record; staging it again"), std::string::npos) << r.out;
        EXPECT_EQ(read_file(staged), read_file(installed_core));
    }
}

// A record an older launcher wrote (with a digest, or without the copy's
// identity) does not name the copy as it is: it is staged again, once.
TEST(Launcher, ARecordInAnOlderFormIsStagedAgainAndRewritten)
{
    TempDir tmp("reef-launch-record");
    auto data = tmp.str();
    ASSERT_EQ(start(data).code, 0);
    auto const record = fs::path(data) / "nucore" / "source";
    std::string const full = read_file(record);
    std::string const identity_line = full.substr(full.rfind('\n', full.size() - 2) + 1);
    std::string const stamp = full.substr(0, full.size() - identity_line.size());
    for (std::string const& old_form : {stamp, stamp + "3194456\n" + std::string(64, 'a') + "\n" + identity_line}) {
        std::ofstream(record, std::ios::binary | std::ios::trunc) << old_form;
        auto r = start(data);
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find("does not match its record; staging it again"), std::string::npos) << r.out;
        std::string const rewritten = read_file(record);
        EXPECT_TRUE(rewritten.starts_with(stamp)) << rewritten;
        EXPECT_EQ(std::count(rewritten.begin(), rewritten.end(), '\n'), std::count(full.begin(), full.end(), '\n'));
        r = start(data);
        EXPECT_EQ(r.out.find("does not match its record"), std::string::npos) << r.out;
    }
}

// The copy is made by a process of its own: its failure still comes back
// as the staging's, with the reason, and nothing is staged.
TEST(Launcher, ACopyThatFailsSaysWhyAndStagesNothing)
{
    TempDir tmp("reef-launch-copy-fails");
    auto data = tmp.str();
    bool loaded_libraries = false;
    pid_t const child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Past 1 MiB a write fails with EFBIG, as on a full disk.
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1 << 20, 1 << 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            reef::launcher::stage_core(installed_core, data, {}, {}, [&] { loaded_libraries = true; });
        } catch (fs::filesystem_error const& e) {
            bool const said =
                e.code() == std::errc::file_too_large && std::string(e.what()).find("cannot copy") != std::string::npos;
            ::_exit(said && loaded_libraries && !fs::exists(fs::path(data) / "nucore" / "libnucore.so") ? 0 : 2);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: staged anyway; 2: not the copy's reason, or staged";
}

TEST(Launcher, CopyOfALauncherKilledWhileStagingIsRemovedAtTheNextStart)
{
    TempDir tmp("reef-launch-killed");
    auto data = tmp.str();
    pid_t const child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Stopped for good after the first MiB, as by the system's kill.
        reef::launcher::stage_core(installed_core, data, [] { ::raise(SIGKILL); });
        ::_exit(0);
    }
    int status = 0;
    // Reaping the child frees its pid; the next start then finds the owner of the temporary copy
    // gone.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    auto const nucore = fs::path(data) / "nucore";
    std::string const litter = "libnucore.so.tmp" + std::to_string(child);
    // Neither the core's final name nor the source record exists yet, so a half-made copy cannot
    // be taken for a finished one.
    ASSERT_EQ(names_in(nucore), std::vector<std::string>{litter});
    // One chunk of 1048576 bytes. SIGKILL lets nothing be flushed, so the chunk must have been
    // written out before between_chunks ran.
    EXPECT_EQ(fs::file_size(nucore / litter), 1u << 20);

    auto r = start(data);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(names_in(nucore), (std::vector<std::string>{"libnucore.so", "source"}));
    EXPECT_EQ(read_file(nucore / "libnucore.so"), read_file(installed_core));
}

TEST(Launcher, OnlyStagingCopiesOfGoneLaunchersAreRemoved)
{
    TempDir tmp("reef-launch-litter");
    auto data = tmp.str();
    auto const nucore = fs::path(data) / "nucore";
    auto const outside = fs::path(data) / "outside";
    fs::create_directories(nucore);
    fs::create_directories(outside);
    // A child that exits at once and is reaped yields a pid that was real and is now unused. Until
    // waitpid it would stay a zombie and keep the pid.
    pid_t const gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    std::string const dead = "libnucore.so.tmp" + std::to_string(gone);
    for (std::string const& name : {dead, std::string("libnucore.so.tmp1"), std::string("libnucore.so.tmpx"),
                                    std::string("libnucore.so.tmp"), std::string("other.tmp123")})
        std::ofstream(nucore / name) << "x";
    std::ofstream(outside / "target") << "keep";
    // The number is above the highest pid Linux can give out, so its being a link is all that
    // spares this entry.
    fs::create_symlink(outside / "target", nucore / "libnucore.so.tmp999999999");

    reef::launcher::remove_staging_litter(data);
    // pid 1 is alive; the others do not match; the link is not ours to follow or remove.
    EXPECT_EQ(names_in(nucore),
              (std::vector<std::string>{"libnucore.so.tmp", "libnucore.so.tmp1", "libnucore.so.tmp999999999",
                                        "libnucore.so.tmpx", "other.tmp123"}));
    EXPECT_EQ(read_file(outside / "target"), "keep");

    // A data directory whose nucore is a link elsewhere is left alone.
    fs::remove_all(nucore);
    fs::create_directory_symlink(outside, nucore);
    // Bears a name that would be removed from a real nucore directory, so its survival shows the
    // link was not followed.
    std::ofstream(outside / dead) << "x";
    reef::launcher::remove_staging_litter(data);
    EXPECT_TRUE(fs::exists(outside / dead));
}

TEST(Launcher, QuitButtonEndsTheRunWithZeroAndAQuitEvent)
{
    TempDir tmp("reef-launch-quit");
    auto data = tmp.file("data");
    // If the button does not end the run within 20 seconds, "quit 1" does, and the exit code tells
    // the two apart.
    std::ofstream(tmp.file("quit.scenario")) << "expect-scene Login\nclick Canvas/QuitButton\nwait-real 20\nquit 1\n";
    // No back end: the gate keeps retrying while the button is pressed.
    auto r = run_command("ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" " + reef_exe + " --data-dir " + data +
                         " --set backend_url=https://127.0.0.1:9 --script " + tmp.file("quit.scenario") + " --trace " +
                         tmp.file("trace") + " --max-seconds 30");
    EXPECT_EQ(r.code, 0) << r.out;
    auto trace = read_file(tmp.file("trace"));
    EXPECT_NE(trace.find(R"("ev":"quit","code":0)"), std::string::npos) << trace;
    EXPECT_NE(r.out.find("killProcess("), std::string::npos) << r.out;
}

TEST(Launcher, HelpVersionAndUsageErrorsTouchNothing)
{
    TempDir tmp("reef-launch-version");
    auto data = tmp.str();
    register_patch(data, read_file(patched_core));
    std::free(bootstrap_set_app_data_dir(data.c_str()));
    char* why = nullptr;
    std::free(bootstrap_begin_start(&why)); // one trial start used
    std::free(why);
    // Puts each path and each regular file's whole content into one string, so an added, removed
    // or altered file shows up as a difference.
    auto listing = [&] {
        std::string out;
        for (auto const& item : fs::recursive_directory_iterator(data))
            out += item.path().string() + " " +
                   (item.is_regular_file() ? read_file(item.path().string()) : std::string("dir")) + "\n";
        return out;
    };
    auto const before = listing();
    // Asked twice, because a query that counted as a start would use up the trial: the second
    // answer must still say 1 of 2.
    for (int i = 0; i < 2; ++i) {
        auto r = run_command(reef_exe + " --version --data-dir " + data);
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find("installed core: 100.00"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("hot patch: " + fs::canonical(data).string() + "/Version, on trial (1 of 2 starts used)"),
                  std::string::npos)
            << r.out;
    }
    EXPECT_EQ(run_command(reef_exe + " -h --data-dir " + data).code, 0);
    EXPECT_EQ(run_command(reef_exe + " --data-dir=" + data + " --no-such-option").code, 2);
    EXPECT_EQ(run_command(reef_exe + " --data-dir " + data + " --max-seconds -1").code, 2);
    EXPECT_EQ(listing(), before);
    // A directory that does not exist yet must not be created just to answer --version.
    auto fresh = tmp.file("never-made");
    EXPECT_EQ(run_command(reef_exe + " --version --data-dir " + fresh).code, 0);
    EXPECT_FALSE(fs::exists(fresh));
}
