/*
 * Runs the client core in a forked child and turns the way it ended into an exit code or another
 * start. supervise blocks the signals and opens a signalfd, then loops: start_child forks,
 * wait_for polls the signalfd and the child's pipe until the child is reaped, and
 * sleep_unless_signalled spaces the restarts. What the child writes to the pipe gathers in its
 * Child record, which supervise reads once the child has ended. The signals must be blocked before
 * the first fork, so that one arriving at any point stays pending until a poll sees it.
 */
#include "launcher/device.hpp"

#include "engine/platform/device_channel.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string>

namespace reef::launcher {
namespace {

using clock = std::chrono::steady_clock;

void say(std::string const& text) { std::fprintf(stderr, "device: %s\n", text.c_str()); }

// State of one start; a restart gets a new record, so no announcement or sign of life carries
// over.
struct Child {
    pid_t pid = -1;
    int channel = -1;    // read end
    std::string pending; // a line not yet complete
    // Only an announcement: supervise heeds it when the child then really ends by SIGKILL.
    bool killed_itself = false;
    std::optional<std::chrono::milliseconds> relaunch;
    clock::time_point started;
    std::optional<clock::time_point> last_alive; // set by the first "alive"
};

// Drains the pipe without blocking, then acts on the complete lines. An unfinished line stays in
// pending: "ali" now and "ve\n" at the next call still make one "alive". Unknown lines are
// dropped.
void read_channel(Child& c)
{
    char buffer[256];
    for (;;) {
        ssize_t n = ::read(c.channel, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        c.pending.append(buffer, static_cast<std::size_t>(n));
        // A child writes a few short lines; a flood is not honoured.
        if (c.pending.size() > 4096)
            c.pending.erase(0, c.pending.size() - 4096);
    }
    std::size_t eol;
    while ((eol = c.pending.find('\n')) != std::string::npos) {
        std::string line = c.pending.substr(0, eol);
        c.pending.erase(0, eol + 1);
        if (line == "alive") {
            c.last_alive = clock::now();
        } else if (line == "kill") {
            c.killed_itself = true;
        } else if (line.starts_with("relaunch ")) {
            char* end = nullptr;
            // The number starts after the nine characters of "relaunch ". "relaunch 90000" is cut
            // to 60 s; "relaunch 5x" is ignored, as text follows the number.
            long long ms = std::strtoll(line.c_str() + 9, &end, 10);
            // At most a minute: the alarm asks for one second.
            if (*end == '\0' && ms >= 0)
                c.relaunch = std::chrono::milliseconds(std::min(ms, 60'000LL));
        }
    }
}

// Returns the running child, or nothing when the pipe or the fork fails. The parent closes its
// copy of the write end, or the pipe would never report a hang-up, and makes the read end
// non-blocking, which read_channel needs to stop at an empty pipe.
std::optional<Child> start_child(std::function<int()> const& start_core, sigset_t const& old_mask, int signal_fd)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        say(std::string("cannot make the channel to the client: ") + std::strerror(errno));
        return std::nullopt;
    }
    pid_t parent = ::getpid();
    // Text still buffered at the fork would be copied into the child and written twice.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) {
        say(std::string("cannot start the client: ") + std::strerror(errno));
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        ::close(fds[0]);
        ::close(signal_fd);
        // Ends with the device, also when the device is killed.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before prctl took effect, and then no death signal would come;
        // a changed parent pid shows it.
        if (::getppid() != parent)
            ::_exit(128 + SIGKILL);
        ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
        ::setenv(device_fd_variable, std::to_string(fds[1]).c_str(), 1);
        // Must not return: the child would otherwise go on into the supervise loop of its parent.
        std::exit(start_core());
    }
    ::close(fds[1]);
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    Child c;
    c.pid = pid;
    c.channel = fds[0];
    c.started = clock::now();
    return c;
}

// Rounds toward zero, so a deadline less than 1 ms away already counts as reached.
long long ms_until(clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(t - clock::now()).count();
}

// Waits for the child to end, forwarding signals. Returns its wait status;
// *stop_signal gets the first signal the device received, *watch_code the
// exit code when the watch killed the child.
int wait_for(Child& c, int signal_fd, SuperviseOptions const& options, int& stop_signal, int& watch_code)
{
    // No optional: GCC 12 takes its value for uninitialised here.
    bool kill_pending = false;
    clock::time_point kill_at{};
    for (;;) {
        int status = 0;
        // Checked before each poll. A child that ends just after this check leaves SIGCHLD pending
        // on the signalfd, so the poll returns at once.
        pid_t done = ::waitpid(c.pid, &status, WNOHANG);
        if (done == c.pid) {
            // A last "kill" or "relaunch" may still lie in the pipe when the child is reaped;
            // without this read supervise would misjudge the end.
            read_channel(c);
            if (c.channel >= 0)
                ::close(c.channel);
            return status;
        }
        // -1 blocks without limit. wake_by keeps the nearest deadline; one 90 s away wakes the
        // loop after 60 s, and the time left is then worked out anew.
        int timeout = -1;
        auto wake_by = [&timeout](long long left) {
            int const ms = static_cast<int>(std::clamp(left, 0LL, 60'000LL));
            timeout = timeout < 0 ? ms : std::min(timeout, ms);
        };
        // Once the watch has killed the child or a stop signal has come, neither limit applies any
        // more; after a signal, kill_at takes over.
        if (!watch_code && !stop_signal) {
            if (options.silence_limit.count() > 0 && c.last_alive) {
                long long const left = ms_until(*c.last_alive + options.silence_limit);
                if (left <= 0) {
                    char seconds[32];
                    std::snprintf(seconds, sizeof seconds, "%g", options.silence_limit.count() / 1000.0);
                    say(std::string("the client stopped answering (no sign of life for ") + seconds +
                        " s); killing it");
                    // Also keeps the kill from being repeated: the loop goes on only to reap the
                    // child.
                    watch_code = exit_not_answering;
                    ::kill(c.pid, SIGKILL);
                    continue;
                }
                wake_by(left);
            }
            if (options.max_start_time.count() > 0) {
                long long const left = ms_until(c.started + options.max_start_time + options.max_start_grace);
                if (left <= 0) {
                    say("the client did not end at its time limit; killing it");
                    watch_code = exit_time_limit;
                    ::kill(c.pid, SIGKILL);
                    continue;
                }
                wake_by(left);
            }
        }
        if (kill_pending) {
            auto left = ms_until(kill_at);
            if (left <= 0) {
                say("the client did not end after the signal; killing it");
                ::kill(c.pid, SIGKILL);
                kill_pending = false;
                continue;
            }
            wake_by(left);
        }
        // With the channel closed only the first entry is polled, and revents of the second stays
        // 0.
        pollfd fds[2] = {{signal_fd, POLLIN, 0}, {c.channel, POLLIN, 0}};
        int n = ::poll(fds, c.channel >= 0 ? 2 : 1, timeout);
        if (n < 0 && errno != EINTR)
            return 0;
        if (fds[1].revents & POLLIN)
            read_channel(c);
        if (fds[1].revents & (POLLHUP | POLLERR)) {
            // Lines can remain after the hang-up, so they are read before closing. A closed pipe
            // left in the poll set would wake it again and again.
            read_channel(c);
            // The write end is gone: only the child's end is awaited now.
            ::close(c.channel);
            c.channel = -1;
        }
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info{};
            // SIGCHLD only wakes the loop for waitpid; the other signals are passed on.
            if (::read(signal_fd, &info, sizeof info) == sizeof info && info.ssi_signo != SIGCHLD) {
                int sig = static_cast<int>(info.ssi_signo);
                // Later signals are forwarded too, but neither change the reported signal nor move
                // the kill deadline.
                if (!stop_signal) {
                    stop_signal = sig;
                    kill_pending = true;
                    kill_at = clock::now() + signal_grace;
                }
                ::kill(c.pid, sig);
            }
        }
    }
}

// Sleeps the restart delay; a signal ends it early and is returned.
int sleep_unless_signalled(std::chrono::milliseconds delay, int signal_fd)
{
    auto until = clock::now() + delay;
    for (;;) {
        // Worked out anew on each pass, so a wake-up by SIGCHLD does not lengthen the delay.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - clock::now()).count();
        if (left <= 0)
            return 0;
        pollfd fd{signal_fd, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(left)) > 0) {
            signalfd_siginfo info{};
            if (::read(signal_fd, &info, sizeof info) == sizeof info && info.ssi_signo != SIGCHLD)
                return static_cast<int>(info.ssi_signo);
        }
    }
}

} // namespace

std::chrono::milliseconds silence_limit_from_environment()
{
    char const* v = std::getenv(silence_limit_variable);
    if (!v || !*v)
        return default_silence_limit;
    char* end = nullptr;
    double const seconds = std::strtod(v, &end);
    // Written as !(seconds >= 0) so that "nan" is refused as well. "1.5" passes and gives 1500 ms.
    if (*end != '\0' || !(seconds >= 0) || seconds > 86'400) {
        say(std::string(silence_limit_variable) + " is not a number of seconds from 0 to 86400: \"" + v +
            "\"; the client is watched with " + std::to_string(default_silence_limit.count() / 1000) + " s");
        return default_silence_limit;
    }
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

// Sets only the trace file, so the default silence limit still applies, with no limit on the start
// time.
int supervise(std::function<int()> const& start_core, std::string const& trace_file)
{
    SuperviseOptions options;
    options.trace_file = trace_file;
    return supervise(start_core, options);
}

int supervise(std::function<int()> const& start_core, SuperviseOptions const& options)
{
    std::string const& trace_file = options.trace_file;
    if (!trace_file.empty()) {
        if (std::FILE* f = std::fopen(trace_file.c_str(), "w"))
            std::fclose(f);
        else
            say("cannot write the trace " + trace_file + ": " + std::strerror(errno));
    }
    sigset_t handled, old_mask;
    ::sigemptyset(&handled);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGCHLD})
        ::sigaddset(&handled, sig);
    ::sigprocmask(SIG_BLOCK, &handled, &old_mask);
    int signal_fd = ::signalfd(-1, &handled, SFD_CLOEXEC);
    // Without a signalfd the core runs in this very process: no watch and no restarts.
    if (signal_fd < 0) {
        say(std::string("cannot watch signals: ") + std::strerror(errno));
        ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
        return start_core();
    }
    std::deque<clock::time_point> restarts;
    int code = 0;
    for (int start = 1;; ++start) {
        auto child = start_child(start_core, old_mask, signal_fd);
        if (!child) {
            code = 126;
            break;
        }
        int stop_signal = 0;
        int watch_code = 0;
        int status = wait_for(*child, signal_fd, options, stop_signal, watch_code);
        // Tested first, since the wait status would show only the SIGKILL sent by wait_for.
        if (watch_code) {
            code = watch_code;
            break;
        }
        if (stop_signal) {
            // A child that handles SIGTERM and exits with 0 gives 0; one that dies gives 128 + 15
            // = 143, even if SIGKILL had to finish it. A relaunch request is dropped here.
            code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + stop_signal;
            break;
        }
        if (!child->relaunch) {
            if (WIFEXITED(status))
                code = WEXITSTATUS(status);
            else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && child->killed_itself)
                code = 0; // the quit path
            else {
                int sig = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
                say("the client ended by signal " + std::to_string(sig) + " (" + strsignal(sig) + ")");
                code = 128 + sig;
            }
            break;
        }
        auto now = clock::now();
        // The deque holds the restart times of the last minute, oldest first. With five still in
        // it, a sixth request ends the run, so a child that asks at once every time is started six
        // times.
        while (!restarts.empty() && now - restarts.front() >= std::chrono::minutes(1))
            restarts.pop_front();
        if (restarts.size() >= static_cast<std::size_t>(max_restarts_per_minute)) {
            say("the client asked to be started again " + std::to_string(restarts.size() + 1) +
                " times within a minute; not starting it again (a restart loop)");
            code = exit_restarts_stopped;
            break;
        }
        restarts.push_back(now);
        say("starting the client again in " + std::to_string(child->relaunch->count()) + " ms (start " +
            std::to_string(start + 1) + ")");
        // A signal that came after wait_for returned is still pending and ends the delay at once;
        // SIGINT gives 130.
        if (int sig = sleep_unless_signalled(*child->relaunch, signal_fd)) {
            code = 128 + sig;
            break;
        }
    }
    ::close(signal_fd);
    ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    return code;
}

} // namespace reef::launcher
