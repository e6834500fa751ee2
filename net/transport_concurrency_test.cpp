/*
 * Tests QRTTcpClient directly, below the session layer, against a loopback listener. InitSocket
 * only prepares a connection and Start opens it; after that each send becomes one frame closed by
 * "|end|", until Stop or close_quietly shuts the socket down. The expectations compare the bytes
 * the peer reads, the log lines, and the process-wide counters and flags in av. Those counters
 * carry on from one test to the next, so they are compared with a value taken beforehand.
 */
#include <gtest/gtest.h>

#include <sys/ioctl.h>

#include <future>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "core/av.hpp"
#include "core/temp_data_dir_for_tests.hpp"
#include "net/loopback_peer_for_tests.hpp"
#include "net/qrt_tcp_client.hpp"

namespace {

using namespace std::chrono_literals;
using reef::test::count_log_lines;
using reef::test::Listener;
using reef::test::Peer;
using reef::test::TempDataDir;

class TransportTest : public ::testing::Test {
protected:
    TransportTest() { av::is_write_debug_file = true; }

    // A client connected to the listener, and the server's end of it.
    std::unique_ptr<Peer> connect(QRTTcpClient& client)
    {
        client.InitSocket("127.0.0.1", listener.port());
        client.Start();
        // A missing peer is reported by an exception because gtest's ASSERT macros cannot be used
        // in a function that returns a value. gtest turns the exception into a failure of the
        // running test.
        auto peer = listener.accept();
        if (!peer)
            throw std::runtime_error("no connection arrived");
        return peer;
    }

    TempDataDir dir;
    Listener listener;
};

TEST_F(TransportTest, EachSendIsOneFrame)
{
    QRTTcpClient client;
    auto peer = connect(client);

    std::vector<std::uint8_t> const kind6{6};
    // An empty payload is not skipped: it goes out as a frame holding only the marker.
    client.SendData(std::string_view{});
    client.SendData(std::string_view{"登陆验证"});
    client.SendData(std::span<std::uint8_t const>{});
    client.SendData(std::span<std::uint8_t const>{kind6});
    client.SendData(reef::Dict{{"a", "\"名\""}});
    // A lone text is wrapped as a dictionary under the key "exe".
    client.SendOneData("x");

    std::string const expected[] = {
        "|end|", "登陆验证|end|", "|end|", "\x06|end|", "{\"a\":\"\\\"名\\\"\"}|end|", "{\"exe\":\"x\"}|end|",
    };
    for (auto const& frame : expected)
        EXPECT_EQ(peer->read_frame(), frame);
    // Each of the four characters takes three bytes in UTF-8, giving 12, and the marker adds 5.
    EXPECT_EQ(std::string("登陆验证|end|").size(), 12u + 5u);

    // The text variants announce what they send; the byte variant only its success.
    EXPECT_EQ(count_log_lines("开始发送数据： 登陆验证"), 1);
    // Two plain texts, the dictionary and SendOneData make 4 announcements. The two byte sends add
    // only success lines, which makes 6 of those.
    EXPECT_EQ(count_log_lines("开始发送数据： "), 4);
    EXPECT_EQ(count_log_lines("发送成功"), 6);
}

TEST_F(TransportTest, RequestsWithCallbackTakeIncreasingNumbers)
{
    QRTTcpClient client;
    auto peer = connect(client);
    int const before = av::exe_id.load();

    reef::Dict first{{"exe", "a"}};
    reef::Dict second{{"exe", "b"}};
    EXPECT_FALSE(client.SendData(first, [](reef::Dict) {}).has_value());
    client.SendData(second, [](reef::Dict) {});

    // The number is written into the caller's own dictionary, and the callback is stored under the
    // same number.
    EXPECT_EQ(first.value_or_empty("exe_id"), std::to_string(before + 1));
    EXPECT_EQ(second.value_or_empty("exe_id"), std::to_string(before + 2));
    EXPECT_EQ(av::dic_callback.count(before + 1), 1u);
    EXPECT_EQ(av::dic_callback.count(before + 2), 1u);
    EXPECT_EQ(peer->read_frame(), "{\"exe\":\"a\",\"exe_id\":\"" + std::to_string(before + 1) + "\"}|end|");
}

TEST_F(TransportTest, ConnectionNumbers)
{
    QRTTcpClient a;
    QRTTcpClient b;
    QRTTcpClient bad;
    QRTTcpClient by_address;
    // Nothing needs to listen on port 1, since no connection is opened here.
    a.InitSocket("127.0.0.1", 1);
    int const after_a = av::link_id.load();
    EXPECT_THROW(bad.InitSocket("localhost", 1), std::invalid_argument) << "no name look-up";
    // 70000 is above 65535, the highest port number, and is rejected instead of being cut down to
    // 16 bits.
    EXPECT_THROW(bad.InitSocket("127.0.0.1", 70000), std::out_of_range);
    EXPECT_EQ(av::link_id.load(), after_a) << "a failed parse takes no number";
    b.InitSocket("127.0.0.1", 1);
    EXPECT_EQ(b.id, a.id + 1);
    by_address.InitSocket(asio::ip::make_address("127.0.0.1"), 1);
    // The overload that takes an address object assigns no number, so the id stays 0. Of the calls
    // after the first, only the one on b moved the counter.
    EXPECT_EQ(by_address.id, 0);
    EXPECT_EQ(av::link_id.load(), after_a + 1);
}

TEST_F(TransportTest, ConnectRefusedThrowsAndLeavesNoRecord)
{
    int const port = Listener().close_and_keep_port();
    QRTTcpClient client;
    client.InitSocket("127.0.0.1", port);
    EXPECT_THROW(client.Start(), std::system_error);
    // The record is created by a successful connect only, so a failed one leaves neither a record
    // nor a stream behind.
    EXPECT_EQ(client.sk, nullptr);
    EXPECT_EQ(client.nStream, nullptr);
}

TEST_F(TransportTest, StoppedClientSendsNothingAndStopsOnce)
{
    QRTTcpClient client;
    auto peer = connect(client);
    // Set beforehand so that the change made by Stop can be seen.
    av::scenes_is_run = true;

    client.Stop();
    EXPECT_TRUE(client.IsClose);
    EXPECT_EQ(client.client.load(), nullptr);
    EXPECT_TRUE(client.sk->ClientDispose);
    EXPECT_FALSE(av::scenes_is_run);
    // Taken after the stop: an unchanged time later shows that the dropped sends did not count as
    // sends.
    auto const sent_at = client.last_send_time;

    client.SendData(std::string_view{"late"});
    client.SendData(std::span<std::uint8_t const>{});
    client.Stop();

    EXPECT_TRUE(peer->sees_eof());
    // Even the empty send left nothing on the wire, not so much as its marker.
    EXPECT_EQ(peer->pending(), "");
    EXPECT_EQ(client.last_send_time, sent_at);
    EXPECT_EQ(count_log_lines("发送数据出错"), 0);
    EXPECT_EQ(count_log_lines("发送成功"), 0);
    // The second Stop finds the connection closed already and adds no line.
    EXPECT_EQ(count_log_lines("断开连接 client id= " + std::to_string(client.id)), 1);
}

TEST_F(TransportTest, QuietCloseLogsNothingAndLeavesTheSceneFlag)
{
    QRTTcpClient client;
    auto peer = connect(client);
    av::scenes_is_run = true;

    // Only the call that really closes the connection returns true, so a caller can tell whether
    // it was the one.
    EXPECT_TRUE(client.close_quietly());
    EXPECT_FALSE(client.close_quietly());
    EXPECT_TRUE(client.IsClose);
    EXPECT_TRUE(client.sk->ClientDispose);
    EXPECT_TRUE(av::scenes_is_run);
    client.Stop(); // already closed: no line, only the flag
    EXPECT_FALSE(av::scenes_is_run);
    EXPECT_TRUE(peer->sees_eof());
    EXPECT_EQ(count_log_lines("断开连接"), 0);
}

TEST_F(TransportTest, StopFromAnotherThreadEndsABlockedSend)
{
    // The limit is set before the client connects, so that it already applies to the accepted
    // connection.
    listener.limit_receive_buffer();
    QRTTcpClient client;
    auto peer = connect(client); // never reads, so the send fills the socket buffers and blocks
    std::string const big(16 << 20, 'x');
    // The second argument is the text logged in place of the 16 MiB payload, as the error line
    // checked below shows.
    auto sender = std::async(std::launch::async, [&] { client.SendData(big, "big"); });
    // Under load the sending thread may start late; Stop before its write
    // would end the send without one. Bytes queued on the socket show it began.
    ASSERT_TRUE(reef::test::wait_until([&] {
        int queued = 0;
        return ::ioctl(client.nStream->native_handle(), TIOCOUTQ, &queued) == 0 && queued > 0;
    }));
    // Queued bytes prove only that the write began. Still being unfinished after 200 ms shows that
    // it waits for buffer space.
    ASSERT_EQ(sender.wait_for(200ms), std::future_status::timeout) << "the send should be blocked";

    client.Stop();
    bool const woke = sender.wait_for(5s) == std::future_status::ready;
    if (!woke)
        peer->close(); // so the future's destructor does not wait forever
    ASSERT_TRUE(woke) << "Stop did not wake the send";
    // The woken write fails and is logged as a send error, unlike a send started after Stop, which
    // logs nothing.
    EXPECT_EQ(count_log_lines("发送数据出错：big|end|///"), 1);
    EXPECT_EQ(count_log_lines("断开连接 client id="), 1) << "the send's own Stop must not close again";
}

} // namespace
