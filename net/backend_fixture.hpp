#pragma once
// Test support (not part of the library): the web back end stand-in of
// tools/devserver/backend.py as a child process on a free loopback port, its
// CA trusted through the extra-CA setting, and an engine frame pump with a
// reaper so a test that waits on the network fails instead of hanging. The
// child ends when its standard input closes, so a dying test leaves nothing.
#include "engine/engine.hpp"
#include "engine/http_transfer.hpp"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace reef::test {

class Backend {
public:
    explicit Backend(std::vector<std::string> extra = {})
    {
        char templ[] = "/tmp/reef-backend-XXXXXX";
        if (!::mkdtemp(templ))
            return;
        m_dir = templ;
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0)
            return;
        std::vector<std::string> args{"python3", std::string(REEF_SOURCE_DIR) + "/tools/devserver/backend.py",
                                      "--port", "0", "--cert-dir", m_dir + "/certs", "--exit-on-stdin-close"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, in[1]);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        if (posix_spawnp(&m_pid, "python3", &fa, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        m_stdin = in[1];
        FILE* f = ::fdopen(out[0], "r");
        char line[1024];
        if (f && std::fgets(line, sizeof line, f)) {
            std::string s = line;
            if (s.rfind("READY port=", 0) == 0) {
                m_port = std::atoi(s.c_str() + 11);
                auto ca = s.find(" ca=");
                m_ca = s.substr(ca + 4);
                while (!m_ca.empty() && (m_ca.back() == '\n' || m_ca.back() == '\r'))
                    m_ca.pop_back();
            }
        }
        if (f)
            std::fclose(f);
        if (!m_ca.empty())
            set_extra_ca_file(m_ca);
    }
    ~Backend()
    {
        if (m_stdin >= 0)
            ::close(m_stdin);
        if (m_pid > 0) {
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        set_extra_ca_file({});
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir);
    }
    Backend(Backend const&) = delete;
    Backend& operator=(Backend const&) = delete;

    bool ok() const { return m_port > 0; }
    int port() const { return m_port; }
    std::string url(std::string const& path = "") const { return "https://127.0.0.1:" + std::to_string(m_port) + path; }
    std::string const& ca() const { return m_ca; }

private:
    std::string m_dir;
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_port = 0;
    std::string m_ca;
};

// Steps frames of about 10 ms (real sleeping) until pred or the reaper.
inline bool pump_until(Engine& e, std::function<bool()> const& pred, double seconds = 20.0)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        e.step_frame(0.01);
    }
    return true;
}

} // namespace reef::test
