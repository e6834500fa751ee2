// The relay route's costs: one request end to end over loopback (a worker
// thread, a connection, the request frame, the reply frame, the slot filled
// on the socket thread), and one poll of the routine (a lock and release of
// Mutex_rdata with a map lookup), uncontended and while relay workers fill
// other slots.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "core/av.hpp"
#include "net/fun.hpp"
#include "net/loopback_peer_for_tests.hpp"
#include "net/relay_route.hpp"

namespace {

using namespace std::chrono_literals;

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

void BM_RelayRequestRoundTrip(benchmark::State& state)
{
    Relay relay;
    auto slots = std::make_shared<RelaySlots>();
    std::string const udp_port = std::to_string(relay.port() - 100);
    std::string const text = relay_detail::request_text("https://127.0.0.1:8443/admin/apibase/base_ver?key=23", "get",
                                                        "", {{"PHPSESSID", "b1"}}, {});
    for (auto _ : state) {
        int const slot = *relay_detail::open_slot(*slots);
        std::thread(&fun::f_udp_to_qserver, text, slot, slots, "127.0.0.1", udp_port).detach();
        while (relay_detail::awaits(*slots, slot).value_or(false))
            std::this_thread::yield();
        benchmark::DoNotOptimize(relay_detail::close_slot(*slots, slot));
    }
    while (relay_detail::workers_running() > 0)
        std::this_thread::sleep_for(1ms);
}
BENCHMARK(BM_RelayRequestRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RelayPoll(benchmark::State& state)
{
    RelaySlots slots;
    for (int i = 0; i < 64; ++i)
        relay_detail::open_slot(slots);
    int const slot = *relay_detail::open_slot(slots);
    // Other threads filling other slots, as the relay's socket thread and
    // workers do while the main thread polls.
    std::atomic<bool> running{true};
    std::vector<std::thread> fillers;
    for (int t = 0; t < state.range(0); ++t)
        fillers.emplace_back([&, t] {
            while (running) {
                relay_detail::fill_slot(slots, t, "");
                std::this_thread::sleep_for(100us);
            }
        });
    for (auto _ : state)
        benchmark::DoNotOptimize(relay_detail::awaits(slots, slot));
    running = false;
    for (auto& f : fillers)
        f.join();
}
BENCHMARK(BM_RelayPoll)->Arg(0)->Arg(4)->Unit(benchmark::kNanosecond);

} // namespace

BENCHMARK_MAIN();
