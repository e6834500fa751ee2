#pragma once
// Test support (not part of the library): the web back end stand-in of
// tools/devserver/backend.py as a child process on a free loopback port, its
// CA trusted through the extra-CA setting, and an engine frame pump with a
// reaper so a test that waits on the network fails instead of hanging. The
// child ends when its standard input closes, so a dying test leaves nothing.
#include "engine/scene/engine.hpp"
#include "engine/net/http_transfer.hpp"
#include "engine/base/child_process_for_tests.hpp"
#include "engine/base/temp_dir_for_tests.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace reef::test {

class Backend {
public:
    explicit Backend(std::vector<std::string> extra = {})
        : m_dir("reef-backend"), m_child(argv(m_dir.str(), std::move(extra)))
    {
        // "READY port=N ca=PATH"
        m_port = std::atoi(m_child.field("port").c_str());
        m_ca = m_child.field("ca");
        if (!m_ca.empty())
            set_extra_ca_file(m_ca);
    }
    ~Backend() { set_extra_ca_file({}); }
    Backend(Backend const&) = delete;
    Backend& operator=(Backend const&) = delete;

    bool ok() const { return m_port > 0; }
    int port() const { return m_port; }
    std::string url(std::string const& path = "") const { return "https://127.0.0.1:" + std::to_string(m_port) + path; }
    std::string const& ca() const { return m_ca; }

private:
    static std::vector<std::string> argv(std::string const& dir, std::vector<std::string> extra)
    {
        std::vector<std::string> args{"python3",
                                      std::string(REEF_SOURCE_DIR) + "/tools/devserver/backend.py",
                                      "--port",
                                      "0",
                                      "--cert-dir",
                                      dir + "/certs",
                                      "--exit-on-stdin-close"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    TempDir m_dir; // outlives the stand-in, which keeps its certificates there
    ReadyChild m_child;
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
