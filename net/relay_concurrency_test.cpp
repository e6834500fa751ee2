// The relay route end to end on loopback: fun::f_http in relay mode, a worker
// thread per request, the reply read on the socket thread. The relay is a
// test listener; fun's relay clock is a fake one the test moves, so the
// 100-second limit passes in milliseconds.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <vector>

#include "core/av.hpp"
#include "core/temp_data_dir_for_tests.hpp"
#include "engine/scene/engine.hpp"
#include "engine/base/log.hpp"
#include "engine/base/log_capture_for_tests.hpp"
#include "net/fun.hpp"
#include "net/loopback_peer_for_tests.hpp"
#include "net/zz_client.hpp"

namespace {

using namespace std::chrono_literals;
using reef::Dict;
using reef::test::count_log_lines;
using reef::test::Listener;
using reef::test::Peer;
using reef::test::wait_until;

// What the callback of one request has delivered so far. The test and the callback share it, so it
// stays valid however late the callback runs.
struct Outcome {
    int calls = 0;
    Dict dict;
    // A copy made inside the callback, which shows that the reply's cookies were merged before the
    // callback ran.
    Dict cookies_at_callback;
    // Fake-clock time of the callback. The clock starts at 1000, so -1 means that it has not run.
    double at = -1;
};

class RelayTest : public ::testing::Test {
protected:
    RelayTest()
    {
        // The first fun of a process switches the relay off; the switch comes after it.
        m_fun = &m_engine.create_object("Http").add_component<fun>();
        m_fun->relay_clock = [this] { return m_now; };
        av::is_write_debug_file = true;
        av::is_udp = true;
        av::udp_ip = "127.0.0.1";
        use_relay_port(listener.port());
    }
    ~RelayTest() override
    {
        // Workers are detached and cannot be joined. Waiting for the count to reach 0 keeps one
        // test's worker from running on into the next test.
        EXPECT_TRUE(wait_until([] { return relay_detail::workers_running() == 0; })) << "a relay worker hangs";
        av::is_udp = false;
        av::udp_ip.clear();
        av::udp_port.clear();
    }

    // av::udp_port such that the relay port (+100) is `port`.
    static void use_relay_port(int port) { av::udp_port = std::to_string(port - 100); }

    std::shared_ptr<Outcome> request(bool is_return_dic, std::string url, std::string method = "get",
                                     std::string post_data = "")
    {
        auto out = std::make_shared<Outcome>();
        // The routine runs up to its first wait inside this call, so the slot is already open when
        // request returns, or the callback has already run if no slot could be had.
        m_fun->start_routine(m_fun->f_http(
            is_return_dic, link, std::move(url),
            [this, out](Dict d) {
                ++out->calls;
                out->dict = std::move(d);
                out->cookies_at_callback = link.cookie;
                out->at = m_now;
            },
            std::move(method), std::move(post_data)));
        return out;
    }

    // Frames until pred holds, moving the fake clock by `advance` per frame
    // (the routine polls only when its clock moves) and napping so the other
    // threads get on; a real-time reaper ends a test that would hang.
    bool pump_until(std::function<bool()> const& pred, double advance = relay_detail::poll_seconds,
                    std::chrono::microseconds nap = 1ms, std::chrono::milliseconds reaper = 10s)
    {
        // Measured on the real clock, since m_now moves only in this loop and could not reveal a
        // hang.
        auto const deadline = std::chrono::steady_clock::now() + reaper;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // The clock moves before the frame, so a poll that has just come due is seen in this
            // same frame.
            m_now += advance;
            m_engine.step_frame(0.01);
            if (nap.count() > 0)
                std::this_thread::sleep_for(nap);
        }
        return true;
    }

    // For checks that nothing more happens: a fixed number of frames, without naps or an early
    // end.
    void pump_frames(int n, double advance = relay_detail::poll_seconds)
    {
        for (int i = 0; i < n; ++i) {
            m_now += advance;
            m_engine.step_frame(0.01);
        }
    }

    std::size_t open_slots()
    {
        // A worker may be filling its slot at this moment, so even reading the size needs the
        // lock.
        std::lock_guard lock(m_fun->Mutex_rdata);
        return m_fun->rdata.size();
    }

    reef::test::TempDataDir dir;
    Listener listener;
    reef::Engine m_engine;
    fun* m_fun = nullptr;
    Link link;
    double m_now = 1000;
};

// Follows one request both ways. The peer must receive the real cookie and header while the log
// shows only their masks, and the reply must update the cookies before the callback gets the
// parsed body. Port 1 in the URL is just text to the relay and is not contacted.
TEST_F(RelayTest, RequestGoesOutMaskedAndTheReplyFillsTheSession)
{
    link.cookie.set("PHPSESSID", "s1-secret");
    link.head.set("X-Token", "t0-secret");
    std::string const url = "https://127.0.0.1:1/admin/apibase/base_ver?key=23";
    auto out = request(true, url);

    auto peer = listener.accept();
    ASSERT_TRUE(peer);
    // The fields are url, method, post data, cookie and head, joined by "~". The empty post data
    // leaves two tildes in a row after "get".
    EXPECT_EQ(peer->read_frame(), url + R"(~get~~{"PHPSESSID":"s1-secret"}~{"X-Token":"t0-secret"}|end|)");
    EXPECT_EQ(count_log_lines("开始发送数据： " + url + "~get~~***~***"), 1);
    EXPECT_EQ(count_log_lines("secret"), 0);

    // The frame arrives in two pieces, its marker split; bytes after it are not used.
    peer->write(R"({"PHPSESSID":"s2"}~{"ret":"ok",)"
                "\r\n"
                R"("ver":"100.00"}|en)");
    // The first frames let the routine poll, the sleep gives the socket thread time to read the
    // piece, and the last frames would deliver a reply cut too early at "|en".
    pump_frames(20);
    std::this_thread::sleep_for(20ms);
    pump_frames(5);
    EXPECT_EQ(out->calls, 0);
    peer->write("d|{}~more|end|");
    ASSERT_TRUE(pump_until([&] { return out->calls > 0; }));

    EXPECT_EQ(out->dict, (Dict{{"ret", "ok"}, {"ver", "100.00"}}));
    EXPECT_EQ(out->cookies_at_callback.value_or_empty("PHPSESSID"), "s2");
    // A reply carries cookies and a body but no headers, so the head must stay as it was.
    EXPECT_EQ(link.head, (Dict{{"X-Token", "t0-secret"}}));
    EXPECT_TRUE(peer->sees_eof()) << "the client closes after the first reply";
    EXPECT_EQ(open_slots(), 0u);
    pump_frames(10);
    EXPECT_EQ(out->calls, 1);
}

// In all three cases the slot receives some non-empty text, which ends the wait at the next poll.
// Refused and closed connections store a fixed error text, the third stores "hello". The expected
// empty "data" is what reply_dictionary gives for a text without "~".
TEST_F(RelayTest, FailuresThatEndTheWaitAtOnce)
{
    // Each of these ends long before the limit.
    enum class Relay { refused, closes, no_tilde };
    for (Relay const kind : {Relay::refused, Relay::closes, Relay::no_tilde}) {
        SCOPED_TRACE(static_cast<int>(kind));
        // The temporary listener is closed again, so nothing listens on its port and the connect
        // is refused.
        if (kind == Relay::refused)
            use_relay_port(Listener().close_and_keep_port());
        else
            use_relay_port(listener.port());
        double const started = m_now;
        auto out = request(false, "https://127.0.0.1:1/x");
        // Declared outside the branch so that the connection stays open until the callback;
        // otherwise the no_tilde case could end through a close instead of its frame.
        std::unique_ptr<Peer> peer;
        if (kind != Relay::refused) {
            peer = listener.accept();
            ASSERT_TRUE(peer);
            // The request is read first, so the close or the answer comes after a complete send.
            ASSERT_TRUE(peer->read_frame());
            if (kind == Relay::closes)
                peer->close();
            else
                peer->write("hello|end|");
        }
        ASSERT_TRUE(pump_until([&] { return out->calls > 0; }));
        // Half the limit is 50 fake seconds, far from both an immediate end and a timeout.
        EXPECT_LT(out->at - started, relay_detail::limit_seconds / 2);
        EXPECT_EQ(out->dict, (Dict{{"data", ""}}));
        EXPECT_EQ(open_slots(), 0u);
    }
}

// An empty text in a slot means "still waiting". An empty frame therefore stores what was already
// there, and the request runs to the limit just as with a silent relay.
TEST_F(RelayTest, SilentRelayOrEmptyFrameEndsAtTheLimitWithOneCallback)
{
    constexpr double step = 0.05;
    for (bool const empty_frame : {false, true}) {
        SCOPED_TRACE(empty_frame ? "empty frame" : "silent");
        double const started = m_now;
        auto out = request(false, "https://127.0.0.1:1/x");
        auto peer = listener.accept();
        ASSERT_TRUE(peer);
        ASSERT_TRUE(peer->read_frame());
        if (empty_frame) {
            peer->write("|end|");
            // The client closes after its first frame, even an empty one, while the routine goes
            // on waiting.
            EXPECT_TRUE(peer->sees_eof());
        }
        // 100 seconds in steps of 0.05 take 2000 frames, so the naps are left out; at 1 ms each
        // they would add about two seconds.
        ASSERT_TRUE(pump_until([&] { return out->calls > 0; }, step, 0us));
        EXPECT_GE(out->at - started, relay_detail::limit_seconds);
        // The limit is checked only when a poll comes due, so the end may be late by one poll
        // interval, plus one step because the clock moves in jumps. The last term allows for
        // rounding in the summed steps.
        EXPECT_LE(out->at - started, relay_detail::limit_seconds + relay_detail::poll_seconds + step + 1e-6);
        EXPECT_EQ(out->dict, (Dict{{"data", ""}}));

        if (!empty_frame) {
            // Nobody waits any more: the client closes its connection.
            EXPECT_TRUE(peer->sees_eof());
        }
        // Another 2.5 fake seconds, in which a second callback would show.
        pump_frames(50, step);
        EXPECT_EQ(out->calls, 1);
        EXPECT_EQ(open_slots(), 0u);
    }
}

TEST_F(RelayTest, TwoRequestsInOneFrameNeverSeeEachOthersReplies)
{
    // Slots are numbered from a running counter: if n is 4, the requests get 4 and 5.
    int const n = m_fun->rdata_i;
    auto a = request(false, "https://127.0.0.1:1/a");
    auto b = request(false, "https://127.0.0.1:1/b");
    {
        // The block gives the lock back before the replies arrive, as the socket thread needs it
        // to fill the slots.
        std::lock_guard lock(m_fun->Mutex_rdata);
        EXPECT_EQ(m_fun->rdata_i, n + 2);
        EXPECT_EQ(m_fun->rdata, (std::map<int, std::string>{{n, ""}, {n + 1, ""}}));
    }

    std::unique_ptr<Peer> peers[2];
    std::optional<std::string> frames[2];
    // Two worker threads connect in either order, so the first connection may belong to either
    // request. The URL in the frame tells which: if frame 0 contains "/b~", peer 0 serves b and
    // peer 1 serves a.
    for (int i = 0; i < 2; ++i) {
        peers[i] = listener.accept();
        ASSERT_TRUE(peers[i]);
        frames[i] = peers[i]->read_frame();
        ASSERT_TRUE(frames[i]);
    }
    // Answer in the other order than the requests were made.
    int const to_b = frames[0]->find("/b~") != std::string::npos ? 0 : 1;
    peers[to_b]->write("{}~B|end|");
    ASSERT_TRUE(pump_until([&] { return b->calls > 0; }));
    // The reply for b has been delivered, and a must still be waiting on its own slot.
    EXPECT_EQ(a->calls, 0);
    peers[1 - to_b]->write("{}~A|end|");
    ASSERT_TRUE(pump_until([&] { return a->calls > 0; }));
    EXPECT_EQ(a->dict, (Dict{{"data", "A"}}));
    EXPECT_EQ(b->dict, (Dict{{"data", "B"}}));
}

TEST_F(RelayTest, RelayModeWithoutAnAddressAndModeOffGoDirect)
{
    // A port with no listener makes the direct request fail quickly, without a server.
    int const closed = Listener().close_and_keep_port();
    // Each round lacks one condition for the relay: first the mode is off with an address set,
    // then the mode is on with an empty address.
    for (bool const mode : {false, true}) {
        av::is_udp = mode;
        av::udp_ip = mode ? "" : "127.0.0.1";
        auto out = request(true, "https://127.0.0.1:" + std::to_string(closed) + "/x");
        // The fake clock stands still. In the round with the empty address, a request that entered
        // f_http_udp would wait there for good, because its poll would not come due, and the
        // reaper would fail the test.
        ASSERT_TRUE(pump_until([&] { return out->calls > 0; }, 0, 1ms, 15s));
        // The direct route's form for a failed connection.
        EXPECT_EQ(out->dict, (Dict{{"ret", "data json error"}})) << mode;
        EXPECT_EQ(listener.accept(50ms), nullptr);
    }
}

TEST_F(RelayTest, SlotTableNotLockedInTimeEndsTheRequestWithAnErrorLine)
{
    reef::test::LogCapture captured;
    m_fun->relay_slots->lock_wait = 20ms;
    std::promise<void> release;
    std::promise<void> held;
    auto holder = std::async(std::launch::async, [&] {
        std::lock_guard lock(m_fun->Mutex_rdata);
        held.set_value();
        release.get_future().wait_for(5s);
    });
    held.get_future().wait();

    auto out = request(false, "https://127.0.0.1:1/x");
    release.set_value();
    holder.wait();
    auto const errors = captured.lines(reef::LogLevel::error);

    EXPECT_EQ(out->calls, 1);
    EXPECT_EQ(out->dict, (Dict{{"data", ""}}));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Mutex_rdata"), std::string::npos) << errors[0];
    EXPECT_EQ(listener.accept(50ms), nullptr) << "nothing is sent without a slot";
}

} // namespace

namespace {

// The relay client alone: a long reply in read-sized pieces, and one past the cap.
struct ReplyWait {
    // Guards both results, which the client's callbacks set on the socket thread while the test
    // polls them.
    std::mutex mutex;
    std::optional<std::string> reply;
    bool closed = false;
};

// Sends a reply of exactly the largest allowed size and checks both that it arrives whole and how
// many bytes were searched for the marker. The allowance above the reply size is 1/64 of it,
// 262144 bytes, or 512 for each of 512 pieces.
TEST(RelayClient, LongReplyIsCutWithWorkLinearInItsSize)
{
    Listener listener;
    auto wait = std::make_shared<ReplyWait>();
    auto client = std::make_shared<ZZclient>();
    ASSERT_TRUE(client->f_start("127.0.0.1", listener.port(), [wait](std::string s) {
        std::lock_guard lock(wait->mutex);
        wait->reply = std::move(s);
    }));
    auto peer = listener.accept();
    ASSERT_TRUE(peer);
    // The cap is 16777216 bytes, which is 512 pieces of 32 KiB, so the loop ends exactly on it.
    std::size_t const size = reef::FrameCutter::max_frame;
    std::string const piece(32 * 1024, 'r');
    for (std::size_t sent = 0; sent < size; sent += piece.size())
        peer->write(piece);
    peer->write("|end|");
    // Generous: under ThreadSanitizer on a busy machine 16 MiB take many seconds.
    ASSERT_TRUE(wait_until(
        [&] {
            std::lock_guard lock(wait->mutex);
            return wait->reply.has_value();
        },
        120000ms));
    EXPECT_EQ(wait->reply->size(), size);
    // At least 512 reads; searching from the start each time would scan
    // about 256 times the reply.
    EXPECT_LE(client->temp_buff.scanned(), size + size / 64) << client->temp_buff.scanned();
}

TEST(RelayClient, ReplyPastTheCapEndsTheRequestAsClosed)
{
    Listener listener;
    auto wait = std::make_shared<ReplyWait>();
    auto client = std::make_shared<ZZclient>();
    client->on_closed = [wait] {
        std::lock_guard lock(wait->mutex);
        wait->closed = true;
    };
    reef::test::LogCapture captured;
    ASSERT_TRUE(client->f_start("127.0.0.1", listener.port(), [wait](std::string s) {
        std::lock_guard lock(wait->mutex);
        wait->reply = std::move(s);
    }));
    auto peer = listener.accept();
    ASSERT_TRUE(peer);
    auto const is_closed = [&] {
        std::lock_guard lock(wait->mutex);
        return wait->closed;
    };
    // 17 MiB without a marker, until the client has closed.
    std::thread relay([&] {
        std::string const piece(1 << 20, 'r');
        std::size_t sent = 0;
        while (!is_closed() && sent < (17u << 20)) {
            auto const n = peer->write_within(std::string_view(piece).substr(sent % piece.size()), 50ms);
            if (!n)
                break;
            sent += *n;
        }
    });
    bool const closed = wait_until(is_closed, 120000ms);
    relay.join();
    auto const errors = captured.lines(reef::LogLevel::error);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(wait->reply);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "relay reply is longer than 16777216 bytes without its end marker; the request ends");
}

} // namespace
