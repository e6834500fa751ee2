// The relay route's costs, each beside the plainest way of the same work
// (side_by_side.hpp): one request end to end over loopback (a worker thread,
// a connection, the request frame, the reply frame, the slot filled on the
// socket thread) against a new thread doing a blocking connect, send and
// receive of the same frames; and one poll of the routine (a lock and release
// of Mutex_rdata with a map lookup) against an uncontended std::mutex and the
// same lookup, alone and while four threads fill other slots.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "bench/side_by_side.hpp"
#include "core/av.hpp"
#include "net/fun.hpp"
#include "net/loopback_peer_for_tests.hpp"
#include "net/relay_route.hpp"

namespace {

using namespace std::chrono_literals;
using reef::bench::side_by_side;

// Answers every request with a small reply, one connection at a time.
class Relay {
public:
    Relay() : m_thread([this] { serve(); }) {}
    ~Relay()
    {
        m_running = false;
        m_thread.join();
    }
    int port() const { return m_listener.port(); }

private:
    void serve()
    {
        while (m_running) {
            auto peer = m_listener.accept(50ms);
            if (!peer || !peer->read_frame())
                continue;
            peer->write(R"({"PHPSESSID":"b1"}~{"ret":"ok","ver":"100.00"}|end|)");
            peer->sees_eof(1s);
        }
    }

    reef::test::Listener m_listener;
    std::atomic<bool> m_running{true};
    std::thread m_thread;
};

// The limit's client: connect, write the frame, read until the end marker.
bool plain_request(int port, std::string const& frame)
{
    int const fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
    std::string reply;
    while (ok && reply.find("|end|") == std::string::npos) {
        char buf[4096];
        ssize_t const n = ::recv(fd, buf, sizeof buf, 0);
        ok = n > 0;
        if (ok)
            reply.append(buf, static_cast<std::size_t>(n));
    }
    if (fd >= 0)
        ::close(fd);
    return ok;
}

void BM_RelayRequestRoundTrip(benchmark::State& state)
{
    Relay relay;
    auto slots = std::make_shared<RelaySlots>();
    std::string const udp_port = std::to_string(relay.port() - 100);
    std::string const text = relay_detail::request_text("https://127.0.0.1:8443/admin/apibase/base_ver?key=23", "get",
                                                        "", {{"PHPSESSID", "b1"}}, {});
    std::string const frame = text + "|end|";
    // Both sides' threads, counted out when they return, so that nothing
    // outlives the relay or the slots.
    std::atomic<int> threads{0};
    side_by_side(
        state, 1, 1.5,
        [&] {
            int const slot = *relay_detail::open_slot(*slots);
            ++threads;
            std::thread([&, slot] {
                fun::f_udp_to_qserver(text, slot, slots, "127.0.0.1", udp_port);
                --threads;
            }).detach();
            while (relay_detail::awaits(*slots, slot).value_or(false))
                std::this_thread::yield();
            benchmark::DoNotOptimize(relay_detail::close_slot(*slots, slot));
        },
        [&] {
            std::atomic<int> result{0};
            ++threads;
            std::thread([&] {
                result = plain_request(relay.port(), frame) ? 1 : -1;
                --threads;
            }).detach();
            while (result.load() == 0)
                std::this_thread::yield();
            if (result.load() < 0)
                state.SkipWithError("plain request failed");
        });
    while (threads.load() > 0)
        std::this_thread::sleep_for(1ms);
}
BENCHMARK(BM_RelayRequestRoundTrip)->Unit(benchmark::kMicrosecond)->UseManualTime();

void BM_RelayPoll(benchmark::State& state)
{
    RelaySlots slots;
    std::mutex plain_mutex;
    std::map<int, std::string> plain_map;
    for (int i = 0; i < 64; ++i) {
        relay_detail::open_slot(slots);
        plain_map[i] = "";
    }
    int const slot = *relay_detail::open_slot(slots);
    plain_map[slot] = "";
    // Other threads filling other slots of both tables, as the relay's socket
    // thread and workers do while the main thread polls.
    std::atomic<bool> running{true};
    std::vector<std::thread> fillers;
    for (int t = 0; t < state.range(0); ++t)
        fillers.emplace_back([&, t] {
            while (running) {
                relay_detail::fill_slot(slots, t, "");
                {
                    std::lock_guard lock(plain_mutex);
                    plain_map[t] = "";
                }
                std::this_thread::sleep_for(100us);
            }
        });
    side_by_side(
        state, 1000, 1.5, [&] { benchmark::DoNotOptimize(relay_detail::awaits(slots, slot)); },
        [&] {
            std::lock_guard lock(plain_mutex);
            auto const it = plain_map.find(slot);
            benchmark::DoNotOptimize(it != plain_map.end() && it->second.empty());
        });
    running = false;
    for (auto& f : fillers)
        f.join();
}
BENCHMARK(BM_RelayPoll)->Arg(0)->Arg(4)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
