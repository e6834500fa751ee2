/*
 * Launches detached programs with a double fork and ends the current process with SIGKILL. The
 * parent resolves the program and builds all arguments, a short-lived child forks again and exits,
 * and the grandchild cleans up its inherited state, sleeps out the delay and calls execve. The
 * kill path runs an optional hook, announces itself on the device channel, then sends the signal.
 */
#include "engine/platform/process_launch.hpp"

#include "engine/platform/device_channel.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

extern char** environ;

namespace reef {
namespace {

std::string find_program(std::string const& name)
{
    if (name.find('/') != std::string::npos)
        return ::access(name.c_str(), X_OK) == 0 ? name : "";
    char const* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        // An empty PATH entry means the current directory: "/bin::/opt" searches /bin, then ".",
        // then /opt.
        std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        std::string candidate = dir + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

} // namespace

bool launch_detached(std::vector<std::string> const& argv, std::chrono::milliseconds delay)
{
    if (argv.empty())
        return false;
    std::string program = find_program(argv[0]);
    if (program.empty())
        return false;
    // Everything the children need is prepared here: between fork and exec
    // only async-signal-safe calls are allowed (this process has threads).
    std::vector<char*> args;
    for (auto const& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    auto ms = delay.count() < 0 ? 0 : delay.count();
    // Split into whole seconds and nanoseconds: 1500 ms gives 1 s and 500000000 ns.
    timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    int devnull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // The upper bound for the close loop below; an unknown or huge limit is cut to 65536 to keep
    // that loop short.
    long max_fd = ::sysconf(_SC_OPEN_MAX);
    if (max_fd < 0 || max_fd > 65536)
        max_fd = 65536;

    pid_t child = ::fork();
    if (child < 0) {
        if (devnull >= 0)
            ::close(devnull);
        return false;
    }
    if (child == 0) {
        ::setsid();
        pid_t grandchild = ::fork();
        if (grandchild != 0)
            ::_exit(grandchild < 0 ? 1 : 0);
        // The grandchild: reparented to init once the child exits, so nobody
        // here has to reap it.
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // exec resets caught signals but keeps ignored ones and the mask, so both are put back to
        // defaults here. sigaction refuses SIGKILL and SIGSTOP, which does no harm.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig)
            ::sigaction(sig, &dfl, nullptr);
        if (devnull >= 0)
            ::dup2(devnull, STDIN_FILENO);
        // Leaves only the standard streams open; otherwise the new program could hold this
        // process's files and pipes. The loop serves kernels without close_range.
        if (::close_range(3, ~0U, 0) != 0) {
            for (long fd = 3; fd < max_fd; ++fd)
                ::close(static_cast<int>(fd));
        }
        // An interrupted sleep stores the remaining time in wait, so the loop resumes instead of
        // starting over.
        while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
        }
        ::execve(program.c_str(), args.data(), environ);
        ::_exit(127);
    }
    if (devnull >= 0)
        ::close(devnull);
    // The child exits right after its own fork, so this wait does not last for the delay.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    // True means the grandchild was made; a later execve failure (exit 127) is not seen here.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

std::mutex g_hook_mutex;
std::function<void()> g_before_kill;

} // namespace

void set_before_kill(std::function<void()> hook)
{
    std::lock_guard lock(g_hook_mutex);
    g_before_kill = std::move(hook);
}

void kill_this_process()
{
    // Copied under the lock but called outside it, so a hook may call set_before_kill without
    // deadlock.
    std::function<void()> hook;
    {
        std::lock_guard lock(g_hook_mutex);
        hook = g_before_kill;
    }
    if (hook) {
        try {
            hook();
        } catch (...) {
            // The kill goes ahead whatever the hook met.
        }
    }
    device_announce_kill();
    ::kill(::getpid(), SIGKILL);
}

} // namespace reef
