// The game session's receive path end to end: a sender thread writes
// 1,000,000 binary frames over loopback in large writes, and OneClient
// receives, cuts and decodes them on the socket thread. The same bytes are
// also cut and decoded in memory (32 KiB at a time, as the reads deliver
// them) in the same iteration; `ratio` is loopback rate / in-memory rate.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/av.hpp"
#include "net/act_send.hpp"
#include "net/frame_cutter.hpp"
#include "net/one_client.hpp"

namespace {

constexpr int frame_count = 1'000'000;
constexpr std::size_t read_size = 32768;
constexpr std::size_t write_size = 1 << 20;

// Fish explosions, the commonest server message, with varying fields so the
// number texts are not all alike.
std::string stream_of_frames()
{
    std::string s;
    for (int i = 0; i < frame_count; ++i) {
        鱼爆炸 m;
        m.id = i;
        m.zd_bs = static_cast<float>(i % 97) / 4.0f;
        m.yu_bs = static_cast<std::uint16_t>(i % 300);
        m.th = static_cast<std::uint8_t>(i % 4);
        m.money = 1000.0f + static_cast<float>(i % 10007) / 100.0f;
        m.add_money = static_cast<float>(i % 13);
        auto const payload = act_send::f_obj_to_byte(m);
        s.append(reinterpret_cast<char const*>(payload.data()), payload.size());
        s.append("|end|");
    }
    return s;
}

std::string const& frames()
{
    static std::string const s = stream_of_frames();
    return s;
}

double in_memory_seconds(std::string const& bytes)
{
    auto const start = std::chrono::steady_clock::now();
    reef::FrameCutter cutter;
    std::size_t decoded = 0;
    for (std::size_t at = 0; at < bytes.size(); at += read_size) {
        cutter.append(bytes.data() + at, std::min(read_size, bytes.size() - at));
        while (auto const payload = cutter.next()) {
            auto dict = act_send::f_act_data(*payload);
            benchmark::DoNotOptimize(dict);
            ++decoded;
        }
    }
    if (decoded != frame_count)
        throw std::runtime_error("in-memory decode lost frames");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int listen_on_loopback(int& port)
{
    int const fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 1) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    port = ntohs(addr.sin_port);
    return fd;
}

// Connects a session to a sender thread and times from the connect to the
// last frame counted.
double loopback_seconds(std::string const& bytes)
{
    int port = 0;
    int const listener = listen_on_loopback(port);
    std::thread sender([&] {
        int const fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        for (std::size_t at = 0; fd >= 0 && at < bytes.size(); at += write_size) {
            std::size_t const n = std::min(write_size, bytes.size() - at);
            if (::send(fd, bytes.data() + at, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n))
                break; // a short send only happens when the session is gone
        }
        if (fd >= 0)
            ::close(fd);
    });

    av::server_ip = "127.0.0.1";
    av::server_port = port;
    auto session = std::make_shared<OneClient>();
    auto const start = std::chrono::steady_clock::now();
    session->f_conn();
    // The sender's close ends the session once every byte is read.
    auto const deadline = start + std::chrono::seconds(60);
    while (session->act_count.load() < frame_count && session->is_conn() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    auto const end = std::chrono::steady_clock::now();
    int const got = session->act_count.load();
    session->f_stop();
    sender.join();
    ::close(listener);
    std::weak_ptr<OneClient> const gone = session;
    session.reset();
    while (!gone.expired())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (got != frame_count)
        throw std::runtime_error("the session counted " + std::to_string(got) + " frames");
    return std::chrono::duration<double>(end - start).count();
}

void BM_SessionLoopback(benchmark::State& state)
{
    std::string const& bytes = frames();
    double loop_total = 0;
    double memory_total = 0;
    int runs = 0;
    for (auto _ : state) {
        // Alternate the order so neither side always runs on a warm cache.
        double loop = 0;
        double memory = 0;
        if (runs % 2 == 0) {
            loop = loopback_seconds(bytes);
            memory = in_memory_seconds(bytes);
        } else {
            memory = in_memory_seconds(bytes);
            loop = loopback_seconds(bytes);
        }
        state.SetIterationTime(loop);
        loop_total += loop;
        memory_total += memory;
        ++runs;
    }
    state.counters["loopback_frames_per_s"] = frame_count * runs / loop_total;
    state.counters["memory_frames_per_s"] = frame_count * runs / memory_total;
    state.counters["ratio"] = memory_total / loop_total;
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_SessionLoopback)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

} // namespace

BENCHMARK_MAIN();
