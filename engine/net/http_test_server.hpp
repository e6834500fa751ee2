#pragma once
// Test support for the network object tests (not part of the library): the
// local HTTPS server of testdata/https_server.py, run as a child process on
// 127.0.0.1 with a throwaway CA, and a main-queue drain with a reaper.
// The server ends when this object closes its standard input, so a test that
// dies does not leave it behind.
#include "engine/net/http_transfer.hpp"
#include "engine/base/main_queue.hpp"
#include "engine/base/child_process_for_tests.hpp"
#include "engine/base/temp_dir_for_tests.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace reef::test {

// Runs the main-thread queue until pred holds or the reaper time passes.
inline bool drain_until(std::function<bool()> const& pred, double seconds = 15.0)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        run_main_queue();
        if (pred())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

class HttpsTestServer {
public:
    // The server announces "READY <port>".
    HttpsTestServer() : m_dir("reef-net"), m_child(argv(m_dir.path()))
    {
        auto const& line = m_child.ready_line();
        m_port = line.size() > 6 ? std::atoi(line.c_str() + 6) : 0;
    }

    HttpsTestServer(HttpsTestServer const&) = delete;
    HttpsTestServer& operator=(HttpsTestServer const&) = delete;

    bool ready() const { return m_port > 0; }
    int port() const { return m_port; }
    std::string url(std::string const& path) const { return "https://127.0.0.1:" + std::to_string(m_port) + path; }
    std::filesystem::path ca_file() const { return m_dir.path() / "ca.pem"; }
    std::filesystem::path dir() const { return m_dir.path(); }

private:
    static std::vector<std::string> argv(std::filesystem::path const& dir)
    {
        return {"python3",    std::string(REEF_SOURCE_DIR) + "/engine/net/testdata/https_server.py",
                "--dir",      dir.string(),
                "--lifetime", "120"};
    }

    TempDir m_dir; // outlives the server, which writes into it
    ReadyChild m_child;
    int m_port = 0;
};

// A port on 127.0.0.1 with nothing listening (bound, then closed).
inline int closed_local_port()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

// A suite against one HTTPS test server, trusted through the extra-CA
// setting; every test starts with the network thread idle.
class HttpsServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_server = std::make_unique<HttpsTestServer>(); }
    static void TearDownTestSuite()
    {
        shutdown_network();
        s_server.reset();
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_server->ready()) << "the test server did not start";
        // What an earlier test dropped may still be leaving the network thread.
        ASSERT_TRUE(drain_until([] { return network_transfers_in_flight() == 0; }, 5.0));
        ASSERT_TRUE(set_extra_ca_file(s_server->ca_file()));
    }
    void TearDown() override { set_extra_ca_file({}); }

    static inline std::unique_ptr<HttpsTestServer> s_server;
};

} // namespace reef::test
