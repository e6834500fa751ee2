/*
 * Runs a OneClient session against loopback peers in the same process, and once against a Python
 * server, checking the bytes on the wire, the decoded messages and the log lines. The fixture
 * points the av globals at its own listener, then each test connects and plays the server's side
 * through a Peer. Decoded messages arrive on the socket thread and are gathered under a mutex,
 * while the test thread polls counters with wait_until. The reason for a lost connection and the
 * end of a background connect arrive through the main queue, so a test waiting for either has to
 * run that queue itself.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "core/av.hpp"
#include "core/temp_data_dir_for_tests.hpp"
#include "net/act_send.hpp"
#include "net/loopback_peer_for_tests.hpp"
#include "net/one_client.hpp"
#include "engine/base/log.hpp"
#include "engine/base/log_capture_for_tests.hpp"
#include "engine/base/main_queue.hpp"

#include <fstream>

namespace {

using namespace std::chrono_literals;
using reef::test::count_log_lines;
using reef::test::Listener;
using reef::test::Peer;
using reef::test::TempDataDir;
using reef::test::wait_until;

// The message callback holds a bare this, so no completion may run once the members start to go;
// the destructor body sees to that by outwaiting the session.
class SessionTest : public ::testing::Test {
protected:
    // The listener is already bound when this body runs, so its port can be published before a
    // test connects.
    SessionTest()
    {
        av::is_write_debug_file = true;
        av::server_ip = "127.0.0.1";
        av::server_port = listener.port();
        av::user = reef::Dict{{"id", "42"}};
        av::test = session;
        // Runs on the socket thread, hence the lock; the test thread reads the same vector through
        // messages().
        session->set_on_message([this](reef::Dict const& act) {
            std::lock_guard lock(m_mutex);
            m_messages.push_back(act);
        });
    }
    ~SessionTest() override
    {
        // Lines of this session's last completions must not reach the next
        // test's log: wait until the socket thread has let go of it.
        session->f_stop();
        // Taken before the reset so that expiry can be observed. It expires only when the last
        // owner, pending completions included, has let go; av::test is cleared later and so must
        // not own the session.
        std::weak_ptr<OneClient> const gone = session;
        session.reset();
        EXPECT_TRUE(wait_until([&] { return gone.expired(); }));
        // These globals outlive the fixture, and tests change the user and the port, so they are
        // put back for the next one.
        av::test = nullptr;
        av::user.reset();
        av::server_port = 3000;
        av::server_ip.clear();
    }

    // Connects the session and answers the server's end.
    std::unique_ptr<Peer> connect()
    {
        // f_conn connects before it returns, as the is_conn check relies on; the connection waits
        // in the listener's queue until accept takes it. The checks are EXPECT because gtest's
        // ASSERT works only in functions returning void.
        session->f_conn();
        auto peer = listener.accept();
        EXPECT_TRUE(peer) << "no connection arrived";
        EXPECT_TRUE(session->is_conn());
        return peer;
    }

    // Returns a copy, so a test can compare at leisure while the socket thread may still append.
    std::vector<reef::Dict> messages()
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

    // The reason a connection ended reaches err_info through the main queue.
    std::string reason_shown()
    {
        // The result of the wait is not used: on a time-out the text is still empty and the
        // caller's own comparison fails.
        wait_until([&] {
            reef::run_main_queue();
            return !session->err_info.empty();
        });
        return session->err_info;
    }

    // Waits for at least n frames, then demands exactly n, so a surplus frame fails: with n = 2
    // and a count of 3 the wait ends but the result is false. Frames that fail to decode are
    // counted too, so this can exceed messages().size().
    bool frames_counted(int n)
    {
        return wait_until([&] { return session->act_count.load() >= n; }) && session->act_count.load() == n;
    }

    TempDataDir dir;
    Listener listener;
    std::shared_ptr<OneClient> session = std::make_shared<OneClient>();

private:
    std::mutex m_mutex;
    std::vector<reef::Dict> m_messages;
};

// The marker is five bytes long, which is why a test gets the bare message back by cutting size()
// - 5.
std::string binary_frame(reef::wire::GameMessage const& m)
{
    auto const bytes = act_send::f_obj_to_byte(m);
    return std::string(bytes.begin(), bytes.end()) + "|end|";
}

TEST_F(SessionTest, LoginFrameAndMaskedLog)
{
    session->session_id = "sid-SECRET-77";
    session->stype = "s2";
    auto peer = connect();
    EXPECT_EQ(count_log_lines(" 连接成功!"), 1);

    session->f_login();
    // The wire must carry the real session id, while the log lines checked next may show only the
    // mask.
    EXPECT_EQ(peer->read_frame(),
              "{\"exe\":\"登陆验证\",\"uid\":\"42\",\"session_id\":\"sid-SECRET-77\",\"scenes_i\":\"1\","
              "\"desk_i\":\"1\",\"th\":\"0\",\"pt\":\"0\",\"cb\":\"0\",\"stype\":\"s2\"}|end|");
    EXPECT_EQ(count_log_lines("\"session_id\":\"***\""), 1);
    EXPECT_EQ(count_log_lines("SECRET"), 0) << "the session id reached the log";
    EXPECT_EQ(count_log_lines("发送成功"), 1);
}

TEST_F(SessionTest, LoginWithoutUserIdFailsTheCaller)
{
    auto peer = connect();
    av::user = reef::Dict{{"name", "x"}};
    EXPECT_THROW(session->f_login(), std::logic_error);
    av::test = nullptr;
    EXPECT_THROW(session->f_login(), std::logic_error);
}

TEST_F(SessionTest, LoginWithASessionSinceGoneFailsTheCaller)
{
    // Its owner let go without clearing av::test: the login must not read it.
    av::test = std::make_shared<OneClient>();
    // The temporary was the only owner and died at the end of the previous statement, so the login
    // meets an expired session and not a null one.
    EXPECT_THROW(session->f_login(), std::logic_error);
}

TEST_F(SessionTest, FramesAreCutAndDecodedInOrderAcrossReads)
{
    auto peer = connect();
    std::string const probe = binary_frame(测试成功{});
    // Two frames in one write, then a frame whose marker is split over writes.
    peer->write("{\"exe\":\"a\",\"n\":1}|end|" + probe);
    ASSERT_TRUE(frames_counted(2));
    peer->write("{\"exe\":\"b\"}|e");
    // The pause makes it likely that "|e" is read on its own, so the marker has to be recognised
    // across two reads.
    std::this_thread::sleep_for(20ms);
    // Completes frame b and opens frame c in one write, so the bytes after a marker must be kept
    // for the next read.
    peer->write("nd|{\"exe\":");
    ASSERT_TRUE(frames_counted(3));
    peer->write("\"c\"}|end|");
    ASSERT_TRUE(frames_counted(4));
    // The count goes up just before the callback runs on the socket thread.
    EXPECT_TRUE(wait_until([&] { return messages().size() >= 4; }));

    auto const got = messages();
    ASSERT_EQ(got.size(), 4u);
    // The JSON number 1 comes out as the text "1".
    EXPECT_EQ(got[0], (reef::Dict{{"exe", "a"}, {"n", "1"}}));
    EXPECT_EQ(got[1], *act_send::f_act_data(probe.substr(0, probe.size() - 5)));
    EXPECT_EQ(got[2], (reef::Dict{{"exe", "b"}}));
    EXPECT_EQ(got[3], (reef::Dict{{"exe", "c"}}));
    EXPECT_TRUE(session->is_conn());
}

TEST_F(SessionTest, NestedJsonFrameEndsTheConnection)
{
    auto peer = connect();
    peer->write("{\"a\":{\"b\":\"c\"}}|end|{\"never\":\"read\"}|end|");
    ASSERT_TRUE(wait_until([&] { return !session->is_conn(); }));
    EXPECT_TRUE(peer->sees_eof()) << "the client was not stopped";
    EXPECT_EQ(count_log_lines("   读取数据时出错："), 1);
    // The bad frame is counted before it is decoded; the one behind it in the same write is not,
    // which shows that cutting stops at the first error.
    EXPECT_EQ(session->act_count.load(), 1);
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(reason_shown().starts_with("读取数据时出错：")) << session->err_info;
    EXPECT_FALSE(session->is_err) << "the connect did not fail";
}

// Peak resident size of the process, which never falls. The line gives kB, so "VmHWM: 5120 kB"
// yields 5120 * 1024 = 5242880. Without the file or the line the result is 0, and two such
// readings show no growth.
std::size_t peak_resident_bytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:"))
            return std::stoull(line.substr(6)) * 1024;
    return 0;
}

TEST_F(SessionTest, FrameWithoutMarkerEndsAtTheCap)
{
    reef::test::LogCapture captured;
    // Read before the connect so that the buffered frame counts as growth; unused in sanitizer
    // builds, where the bound is compiled out.
    [[maybe_unused]] std::size_t const peak_before = peak_resident_bytes();
    auto peer = connect();
    // Up to 64 MiB that never end a frame, until the client has stopped.
    std::atomic<bool> ended{false};
    // Writes from a thread of its own, since the test thread has to watch for the client's stop
    // meanwhile.
    std::thread server([&] {
        std::string const chunk(1 << 20, 'x');
        std::size_t sent = 0;
        while (!ended && sent < (64u << 20)) {
            // The short limit lets the loop look at ended again when the client no longer reads. A
            // partial write resumes inside the chunk: after 1500000 bytes the next one starts at
            // 1500000 - 1048576 = 451424.
            auto const n = peer->write_within(std::string_view(chunk).substr(sent % chunk.size()), 50ms);
            if (!n)
                break;
            sent += *n;
        }
    });
    bool const stopped = wait_until([&] { return !session->is_conn(); }, 20000ms);
    // Set before the join so the writer leaves its loop, and both come before the ASSERT:
    // returning with a joinable thread would terminate the program.
    ended = true;
    server.join();
    ASSERT_TRUE(stopped);
    auto const engine_errors = captured.lines(reef::LogLevel::error);

    EXPECT_EQ(count_log_lines("   读取数据时出错：a frame is longer than 16777216 bytes without its end marker"), 1);
    EXPECT_NE(reason_shown().find("longer than 16777216 bytes"), std::string::npos) << session->err_info;
    ASSERT_EQ(engine_errors.size(), 1u);
    EXPECT_NE(engine_errors[0].find(" ended: 读取数据时出错：a frame is longer"), std::string::npos)
        << engine_errors[0];
    EXPECT_EQ(session->act_count.load(), 0);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Sanitizers keep shadow memory and freed blocks; the bound is the plain build's.
    std::size_t const grown = peak_resident_bytes() - peak_before;
    // Allows one full frame plus 8 MiB of slack, so buffering much of the 64 MiB on offer would
    // fail. The subtraction cannot wrap, as the peak only rises.
    EXPECT_LT(grown, reef::FrameCutter::max_frame + (8u << 20)) << "peak grew by " << grown << " bytes";
#endif
}

TEST_F(SessionTest, ServerCloseEndsTheSessionOnce)
{
    auto peer = connect();
    peer->write("{\"exe\":\"a\"}|end|");
    // The frame must be counted before the close, so that the end of the stream is met by a
    // session that has been reading normally.
    ASSERT_TRUE(frames_counted(1));
    peer->close();

    ASSERT_TRUE(wait_until([&] { return !session->is_conn(); }));
    // Waited for separately because the log line may come after is_conn() has turned false.
    ASSERT_TRUE(wait_until([&] { return count_log_lines("断开连接 client id=") == 1; }));
    std::this_thread::sleep_for(50ms); // a read renewed after EOF would log again at once
    EXPECT_EQ(count_log_lines(" 服务器已断开连接"), 1);
    EXPECT_EQ(count_log_lines("断开连接 client id="), 1);
    EXPECT_EQ(count_log_lines("读取数据时出错"), 0);
    EXPECT_EQ(session->tcpClient->client.load(), nullptr);
    EXPECT_EQ(reason_shown(), "服务器已断开连接");
}

TEST_F(SessionTest, ConnectFailures)
{
    struct Case {
        char const* name;
        std::string ip;
        int port;
        std::string line; // followed by err_info
    };
    // The temporary listener is gone after this line, so nothing listens on the port and a connect
    // is refused.
    int const closed_port = Listener().close_and_keep_port();
    reef::test::SilentListener silent;
    Case const cases[] = {
        {"refused", "127.0.0.1", closed_port, " 连接失败!原因："},
        {"not numeric", "localhost", closed_port, "client id=0 连接失败!原因："},
        {"no answer", "127.0.0.1", silent.port(), " 连接失败!原因："},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory for each case keeps the count of log lines from including those of
        // earlier cases.
        TempDataDir log_dir;
        av::is_write_debug_file = true;
        auto s = std::make_shared<OneClient>();
        s->connect_timeout = 300ms;
        av::server_ip = c.ip;
        av::server_port = c.port;
        int const numbers = av::link_id.load();
        s->f_conn();
        EXPECT_FALSE(s->is_conn());
        EXPECT_TRUE(s->is_err);
        EXPECT_FALSE(s->err_info.empty());
        // "localhost" uses the same closed port but fails earlier, as a non-numeric address, so
        // its text is not the refusal.
        if (c.port == closed_port && c.ip != "localhost") {
            EXPECT_EQ(s->err_info, "Connection refused");
        }
        if (c.port == silent.port()) {
            EXPECT_EQ(s->err_info, "Connection timed out");
        }
        EXPECT_TRUE(s->tcpClient->IsClose);
        EXPECT_EQ(count_log_lines(c.line + s->err_info), 1);
        // A connection number is drawn only once the address has been accepted; "localhost" draws
        // none, which is why its log line says id=0.
        EXPECT_EQ(av::link_id.load() - numbers, c.ip == "localhost" ? 0 : 1);
    }
}

// The connect on a thread of its own, the rest on the main queue.
TEST_F(SessionTest, BackgroundConnectFinishesOnTheMainQueue)
{
    session->f_conn_in_background();
    EXPECT_TRUE(session->is_connecting());
    session->f_conn_in_background(); // ignored while connecting
    auto peer = listener.accept();
    ASSERT_TRUE(peer);
    // The queue is run on every poll, because the connect is completed there and is_conn() would
    // otherwise stay false.
    ASSERT_TRUE(wait_until([&] {
        reef::run_main_queue();
        return session->is_conn();
    }));
    EXPECT_FALSE(session->is_connecting());
    EXPECT_EQ(OneClient::sk_id.load(), session->tcpClient->id);
    EXPECT_EQ(count_log_lines(" 连接成功!"), 1);
    peer->write("{\"exe\":\"a\"}|end|");
    EXPECT_TRUE(frames_counted(1));
    EXPECT_EQ(listener.accept(100ms), nullptr) << "the ignored call connected too";
}

TEST_F(SessionTest, StopDuringABackgroundConnectEndsItWithoutAFailure)
{
    reef::test::SilentListener silent;
    av::server_port = silent.port();
    session->f_conn_in_background();
    // Gives the background thread time to get into the connect, which the silent listener leaves
    // hanging, so that the stop interrupts it midway.
    std::this_thread::sleep_for(100ms);
    session->f_stop();
    // Far sooner than the time-out.
    ASSERT_TRUE(wait_until(
        [&] {
            reef::run_main_queue();
            return !session->is_connecting();
        },
        2000ms));
    // A stop asked for by the caller must not be reported as a failed connect.
    EXPECT_FALSE(session->is_err);
    EXPECT_FALSE(session->is_conn());
    EXPECT_EQ(count_log_lines("连接失败"), 0);
}

TEST_F(SessionTest, ReadsOfAnOlderConnectionAreDroppedWithItsBytes)
{
    auto old_peer = connect();
    int const old_id = session->tcpClient->id;
    // One whole frame and the start of another, left unframed.
    old_peer->write("{\"x\":\"1\"}|end|{\"a\":");
    ASSERT_TRUE(frames_counted(1));

    // Connects again without a stop, so the older connection is still open at its server end.
    auto new_peer = connect();
    EXPECT_EQ(OneClient::sk_id.load(), session->tcpClient->id);
    EXPECT_NE(session->tcpClient->id, old_id);
    old_peer->write("{\"old\":\"late\"}|end|");
    // Joined to the old bytes this would read {"a":"1"}; alone it is no JSON frame.
    new_peer->write("\"1\"}|end|");
    // Counts {"x":"1"} and the undecodable tail from the new peer. The late frame of the old peer
    // would make it 3.
    ASSERT_TRUE(frames_counted(2));
    std::this_thread::sleep_for(50ms);

    EXPECT_EQ(session->act_count.load(), 2);
    auto const got = messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (reef::Dict{{"x", "1"}}));
}

TEST_F(SessionTest, FailedReconnectDropsTheOlderConnectionToo)
{
    auto old_peer = connect();
    // Even though the new connect is refused, the older connection must not come back into use.
    av::server_port = Listener().close_and_keep_port();
    session->f_conn();
    ASSERT_TRUE(session->is_err);

    old_peer->write("{\"old\":\"late\"}|end|");
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(session->act_count.load(), 0);
    EXPECT_FALSE(session->is_conn());
}

TEST_F(SessionTest, StartStopAndSendsAfterStop)
{
    session->is_on_line = true;
    session->f_start();
    EXPECT_EQ(session->tcpClient, nullptr) << "f_start while on line must not connect";
    // Stopping a session that never connected must work, and it clears is_on_line, without which
    // the next f_start would again do nothing.
    session->f_stop();
    EXPECT_FALSE(session->is_on_line);

    session->f_start();
    auto peer = listener.accept();
    ASSERT_TRUE(peer);
    session->f_stop();
    ASSERT_TRUE(wait_until([&] { return !session->is_conn(); }));
    // A send after the stop is dropped quietly: the peer sees the end of the stream with no bytes
    // before it, and no error is logged.
    session->tcpClient->SendOneData("late");
    EXPECT_TRUE(peer->sees_eof());
    EXPECT_EQ(peer->pending(), "");
    EXPECT_EQ(count_log_lines("发送数据出错"), 0);
    EXPECT_EQ(count_log_lines("断开连接 client id="), 1);
}

// The development stand-in (tools/devserver/game_server.py) speaks the same
// protocol: login, its scripted frames, and the answer to a connection test.
TEST_F(SessionTest, AgainstTheGameServerStandIn)
{
    // Port 0 lets the system pick a free port, which the script reports in its READY line; stderr
    // is joined in so that a failing check can show it.
    std::string const command = std::string("python3 ") + REEF_SOURCE_DIR +
                                "/tools/devserver/game_server.py --port 0 --once --idle 10 --fish 2 2>&1";
    std::FILE* server = ::popen(command.c_str(), "r");
    ASSERT_NE(server, nullptr);
    char line[256] = {};
    int port = 0;
    if (!std::fgets(line, sizeof line, server) || std::sscanf(line, "READY port=%d", &port) != 1) {
        ::pclose(server);
        // Skips instead of failing, so the suite still runs on a machine where the script cannot
        // start.
        GTEST_SKIP() << "the stand-in did not start: " << line;
    }
    av::server_port = port;
    session->session_id = "sid-SECRET";
    session->f_conn();
    ASSERT_TRUE(session->is_conn());
    session->f_login();
    std::vector<std::uint8_t> const test_frame = act_send::f_obj_to_byte(连接测试{});
    session->tcpClient->SendData(std::span<std::uint8_t const>{test_frame});

    // single 2, several 3, split 1, fish 1, then the answer.
    bool const all = frames_counted(8);
    // The loop below reads until the script closes its output, so the connection is ended first.
    // The frame count is checked only after pclose, which reaps the process even when the count
    // was wrong.
    session->f_stop();
    std::string output;
    while (std::fgets(line, sizeof line, server))
        output += line;
    ::pclose(server);
    ASSERT_TRUE(all) << output;

    auto const got = messages();
    ASSERT_EQ(got.size(), 8u);
    // Two single and three joined frames fill indexes 0 to 4, so the split one is at 5.
    EXPECT_EQ(got[5].value_or_empty("exe"), "split");
    EXPECT_EQ(got[5].value_or_empty("text"), "逐字节");
    EXPECT_EQ(got[6].value_or_empty("exe"), "批量发送新鱼");
    EXPECT_EQ(got[6].value_or_empty("count"), "2");
    EXPECT_EQ(got[7].value_or_empty("exe"), "测试成功");
    EXPECT_NE(output.find("\"session_id\":\"***\""), std::string::npos) << output;
    EXPECT_EQ(output.find("SECRET"), std::string::npos);
}

} // namespace
