#pragma once
// Test support (not part of the library): child processes of a test.
// run_process runs a program to its end and collects what it prints;
// run_command does so for a shell command line (the real host, a stand-in
// wrapper around it). A run that outlives its limit is killed with its whole
// process group, so a test that hangs fails instead. ReadyChild runs a
// stand-in server that announces itself with one line "READY ..." on its
// standard output. The line is awaited with a deadline, so a stand-in that
// never starts fails the test instead of hanging it. The child's standard
// input is a pipe that closes with this object: stand-ins that watch it end
// even when the test dies; the others get SIGTERM.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace reef::test {

namespace detail {

// Two pipes, or none when either cannot be made.
inline bool make_pipes(int a[2], int b[2])
{
    if (::pipe2(a, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(b, O_CLOEXEC) == 0)
        return true;
    ::close(a[0]);
    ::close(a[1]);
    return false;
}

// argv[0] found on PATH, started with the descriptor plan fa; -1 when it
// cannot start.
inline pid_t spawn(std::vector<std::string> argv, posix_spawn_file_actions_t const* fa, posix_spawnattr_t const* attr)
{
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    return ::posix_spawnp(&pid, args[0], fa, attr, args.data(), environ) == 0 ? pid : -1;
}

} // namespace detail

struct Run {
    int code = -1;   // the exit code; -1 when it did not exit normally or was killed
    std::string out; // standard output (and error, when merged)
    std::string err;
};

struct RunOptions {
    std::string stdin_path = "/dev/null";
    bool merge_err = true;
    std::chrono::seconds limit = std::chrono::seconds(300);
};

// Output is read until every writer is gone, so grandchildren that keep the
// pipes (a relaunched client) are waited for too, within the limit.
inline Run run_process(std::vector<std::string> argv, RunOptions const& o = {})
{
    Run r;
    int out[2], err[2];
    if (!detail::make_pipes(out, err))
        return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, o.stdin_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, o.merge_err ? out[1] : err[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = detail::spawn(argv, &fa, &attr);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    ::close(err[1]);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    if (pid < 0) {
        ::close(out[0]);
        ::close(err[0]);
        r.err = "cannot start " + argv[0];
        return r;
    }
    auto deadline = std::chrono::steady_clock::now() + o.limit;
    bool killed = false;
    for (int open = 2; open > 0;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(-pid, SIGKILL);
            killed = true;
            break;
        }
        if (::poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 200))) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[4096];
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0)
            ::close(f.fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.code = !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (killed)
        (o.merge_err ? r.out : r.err) += "[" + argv[0] + " killed after " + std::to_string(o.limit.count()) + " s]";
    return r;
}

inline Run run_command(std::string const& cmd, RunOptions const& o = {})
{
    return run_process({"/bin/sh", "-c", cmd}, o);
}

class ReadyChild {
public:
    // What follows the READY line: most stand-ins print nothing more, and the
    // pipe closes; a kept one is read by rest_of_output.
    enum class Output { closed, kept };

    explicit ReadyChild(std::vector<std::string> argv, std::chrono::seconds limit = std::chrono::seconds(20),
                        Output output = Output::closed)
    {
        int in[2], out[2];
        if (!detail::make_pipes(in, out))
            return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        m_pid = detail::spawn(std::move(argv), &fa, nullptr);
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        m_stdin = in[1];
        if (m_pid > 0)
            m_ready = read_ready_line(out[0], limit);
        if (output == Output::kept)
            m_stdout = out[0];
        else
            ::close(out[0]);
    }

    ~ReadyChild()
    {
        if (m_stdout >= 0)
            ::close(m_stdout);
        if (m_stdin >= 0)
            ::close(m_stdin);
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    ReadyChild(ReadyChild const&) = delete;
    ReadyChild& operator=(ReadyChild const&) = delete;

    pid_t pid() const { return m_pid; }

    // The READY line without its line break; empty when none came in time.
    std::string const& ready_line() const { return m_ready; }

    // The value of "key=" in the READY line, up to the next space.
    std::string field(std::string const& key) const
    {
        auto at = m_ready.find(" " + key + "=");
        if (at == std::string::npos)
            return {};
        at += key.size() + 2;
        return m_ready.substr(at, m_ready.find(' ', at) - at);
    }

    // With Output::kept: what the child prints after the READY line until it
    // closes its output or the limit passes.
    std::string rest_of_output(std::chrono::seconds limit)
    {
        std::string text;
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (m_stdout >= 0 && std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_stdout, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0)
                continue;
            char buf[4096];
            ssize_t n = ::read(m_stdout, buf, sizeof buf);
            if (n <= 0)
                break;
            text.append(buf, static_cast<std::size_t>(n));
        }
        return text;
    }

private:
    static std::string read_ready_line(int fd, std::chrono::seconds limit)
    {
        std::string line;
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0)
                continue;
            char c;
            if (::read(fd, &c, 1) != 1)
                return {};
            if (c == '\n')
                break;
            line += c;
        }
        return line.rfind("READY", 0) == 0 ? line : std::string();
    }

    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    std::string m_ready;
};

} // namespace reef::test
