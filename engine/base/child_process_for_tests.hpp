#pragma once
// Test support (not part of the library): child processes of a test.
// run_command runs a shell command line to its end (the real host, a
// stand-in wrapper around it) and collects what it prints. ReadyChild runs a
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

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace reef::test {

struct Run {
    int code = -1; // the exit code, -1 when it did not exit normally
    std::string out; // stdout and stderr together
};

inline Run run_command(std::string const& cmd)
{
    Run r;
    FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p))
        r.out.append(buf, n);
    int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class ReadyChild {
public:
    explicit ReadyChild(std::vector<std::string> argv, std::chrono::seconds limit = std::chrono::seconds(20))
    {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0)
            return;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        int rc = ::posix_spawnp(&m_pid, args[0], &fa, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        m_stdin = in[1];
        if (rc != 0)
            m_pid = -1;
        else
            m_ready = read_ready_line(out[0], limit);
        ::close(out[0]);
    }

    ~ReadyChild()
    {
        if (m_stdin >= 0)
            ::close(m_stdin);
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    ReadyChild(ReadyChild const&) = delete;
    ReadyChild& operator=(ReadyChild const&) = delete;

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
    std::string m_ready;
};

} // namespace reef::test
