#include "launcher/device.hpp"

#include "engine/base/temp_dir_for_tests.hpp"
#include "engine/platform/device_channel.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

using namespace reef::test;
using reef::launcher::supervise;

namespace {

// In the child: one line to the device, as the core's channel writes it.
void tell(std::string const& line)
{
    // start_child puts the number of the pipe's write end in this variable, so this works only
    // inside a client. The line needs its newline, since the device acts on complete lines alone.
    int fd = std::atoi(std::getenv(reef::device_fd_variable));
    ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
}

// Counts lines; a missing file counts as 0.
int starts_in(std::string const& file)
{
    std::ifstream in(file);
    std::string line;
    int n = 0;
    while (std::getline(in, line))
        ++n;
    return n;
}

} // namespace

TEST(Device, ExitCodeFollowsHowTheClientEnded)
{
    // The clients are plain function pointers, so these lambdas can capture nothing.
    struct Case {
        char const* name;
        void (*core)();
        int code;
    } cases[] = {
        {"own exit code", [] { std::_Exit(3); }, 3},
        {"quit path: kill announced",
         [] {
             tell("kill\n");
             ::raise(SIGKILL);
         },
         0},
        {"killed from outside", [] { ::raise(SIGKILL); }, 128 + SIGKILL},
        {"crashed", [] { ::raise(SIGSEGV); }, 128 + SIGSEGV},
    };
    for (auto const& c : cases) {
        auto core = c.core;
        EXPECT_EQ(supervise(
                      [core] {
                          core();
                          return 0;
                      },
                      ""),
                  c.code)
            << c.name;
    }
}

TEST(Device, RelaunchesOnRequestAndStopsARestartLoop)
{
    TempDir tmp("reef-device");
    std::string const starts = tmp.file("starts");
    std::string const trace = tmp.file("trace");
    std::ofstream(trace) << "from an earlier run\n";
    // Asks for a relaunch twice, then quits.
    int code = supervise(
        [&] {
            std::ofstream(starts, std::ios::app) << "start\n";
            // The line just written is counted too: starts 1 and 2 ask for a relaunch, start 3
            // sees 3 lines and exits with 0.
            if (starts_in(starts) < 3)
                tell("relaunch 10\n");
            return 0;
        },
        trace);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(starts_in(starts), 3);
    // Emptied once for the run; the client appends.
    EXPECT_EQ(starts_in(trace), 0);

    // Emptied so that the second run counts from zero.
    std::ofstream(starts, std::ios::trunc).close();
    code = supervise(
        [&] {
            std::ofstream(starts, std::ios::app) << "start\n";
            tell("relaunch 0\n");
            return 0;
        },
        "");
    EXPECT_EQ(code, reef::launcher::exit_restarts_stopped);
    // The first start is no restart, hence the one on top of the limit.
    EXPECT_EQ(starts_in(starts), reef::launcher::max_restarts_per_minute + 1);
}

TEST(Device, TerminationIsForwardedAndEndsTheRun)
{
    // The device gets SIGTERM while the client waits for it; the client dies by it.
    pid_t device = ::getpid();
    // The signal is blocked in the device, which reads and forwards it. The client runs with the
    // old mask, so it dies whether the signal comes before or during the pause.
    int code = supervise(
        [device] {
            ::kill(device, SIGTERM);
            ::pause();
            return 0;
        },
        "");
    EXPECT_EQ(code, 128 + SIGTERM);
}

// A core that has said it is alive and then falls silent is killed; one that
// keeps saying so, or is busy for less than the limit, or has not said it yet,
// is left alone. A start past its time limit is ended by the device.
TEST(Device, WatchEndsAStoppedOrOverdueClientOnly)
{
    using namespace std::chrono_literals;
    struct Case {
        char const* name;
        void (*core)();
        std::chrono::milliseconds max_start_time;
        int code;
    } cases[] = {
        {"stopped after its first sign of life",
         [] {
             tell("alive\n");
             ::raise(SIGSTOP);
         },
         0ms, reef::launcher::exit_not_answering},
        {"stuck without a sign of life, past its time limit", [] { ::pause(); }, 200ms,
         reef::launcher::exit_time_limit},
        {"alive every 100 ms for 2.5 s",
         [] {
             for (int i = 0; i < 25; ++i) {
                 tell("alive\n");
                 ::usleep(100'000);
             }
         },
         0ms, 0},
        {"one frame of 0.5 s", [] {
             tell("alive\n");
             ::usleep(500'000);
         },
         0ms, 0},
        {"silent until it ends", [] { ::usleep(1'500'000); }, 0ms, 0},
    };
    for (auto const& c : cases) {
        reef::launcher::SuperviseOptions options;
        options.silence_limit = 1s;
        options.max_start_time = c.max_start_time;
        options.max_start_grace = 300ms;
        auto core = c.core;
        EXPECT_EQ(supervise(
                      [core] {
                          core();
                          return 0;
                      },
                      options),
                  c.code)
            << c.name;
    }
}
