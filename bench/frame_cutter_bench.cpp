// Frame cutting on the receive path, against a bare marker scan of the same
// bytes (string_view::find, no copy), timed side by side: the cutter also
// copies each read into its own buffer, as the session does, and keeps the
// bytes of split frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "net/act_send.hpp"
#include "net/frame_cutter.hpp"

namespace {

constexpr std::size_t read_size = 32768;
constexpr std::string_view marker = "|end|";

// A stream of server frames: fish explosions and new fish, about 900 to a read.
std::string small_frames_stream(std::size_t reads)
{
    std::string s;
    std::mt19937 rng(1);
    for (int i = 0; s.size() < reads * read_size; ++i) {
        std::vector<std::uint8_t> payload;
        if (i % 2 == 0) {
            鱼爆炸 m;
            m.id = static_cast<std::int32_t>(rng());
            m.money = static_cast<float>(rng() % 100000) / 100.0f;
            payload = act_send::f_obj_to_byte(m);
        } else {
            产生新鱼 m;
            m.id = static_cast<std::int32_t>(rng());
            m.yz_str = std::to_string(rng() % 1000);
            m.yz_str.insert(m.yz_str.begin(), 'r');
            payload = act_send::f_obj_to_byte(m);
        }
        s.append(reinterpret_cast<char const*>(payload.data()), payload.size());
        s.append(marker);
    }
    s.resize(reads * read_size);
    return s;
}

std::string one_big_frame(std::size_t size)
{
    std::string s(size, '\0');
    std::mt19937 rng(2);
    for (auto& c : s)
        c = static_cast<char>(rng());
    // Random bytes that happen to spell the marker would end the frame early.
    for (auto at = s.find(marker); at != std::string::npos; at = s.find(marker, at))
        s[at] = 'x';
    s.append(marker);
    return s;
}

// The bytes as the socket delivers them, starting `offset` bytes into a
// page so that every alignment against the cutter's own buffer can be tried.
// Both sides read their input from here: the socket's own copy into the
// read buffer is paid by every reader alike and is left out of both.
struct Source {
    Source(std::string const& bytes, std::size_t offset)
        : m_block(static_cast<char*>(std::aligned_alloc(4096, (bytes.size() + offset + 4095) / 4096 * 4096))),
          m_data(m_block.get() + offset), m_size(bytes.size())
    {
        std::memcpy(m_data, bytes.data(), bytes.size());
    }
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, Free> m_block;
    char* m_data;
    std::size_t m_size;
};

using Clock = std::chrono::steady_clock;

// Appends the source read by read and cuts every frame; returns the frames.
std::size_t cut(reef::FrameCutter& cutter, Source const& in)
{
    std::size_t frames = 0;
    for (std::size_t at = 0; at < in.m_size; at += read_size) {
        cutter.append(in.m_data + at, std::min(read_size, in.m_size - at));
        while (auto f = cutter.next()) {
            benchmark::DoNotOptimize(f->data());
            ++frames;
        }
    }
    return frames;
}

// The limit: the marker search alone over each read, in place, as a reader
// that needed no buffer of its own would do it. (It does not even look for a
// marker split across two reads.)
std::size_t scan(Source const& in)
{
    std::size_t frames = 0;
    for (std::size_t at = 0; at < in.m_size; at += read_size) {
        std::string_view const read(in.m_data + at, std::min(read_size, in.m_size - at));
        for (auto p = read.find(marker); p != std::string_view::npos; p = read.find(marker, p + marker.size()))
            ++frames;
    }
    return frames;
}

enum class Cutter { grown, fresh };

// Each iteration cuts the stream and scans it, in alternating order, and
// reports both: the time is the cutter's, limit_us the scan's beside it.
void run_against_scan(benchmark::State& state, std::string const& stream)
{
    Source const in(stream, static_cast<std::size_t>(state.range(0)));
    auto const mode = static_cast<Cutter>(state.range(1));
    auto grown = std::make_unique<reef::FrameCutter>();
    cut(*grown, in);
    double cutter_s = 0, scan_s = 0;
    bool cutter_first = true;
    for (auto _ : state) {
        for (int side = 0; side < 2; ++side) {
            auto const t0 = Clock::now();
            if ((side == 0) == cutter_first) {
                if (mode == Cutter::fresh) {
                    reef::FrameCutter cutter;
                    benchmark::DoNotOptimize(cut(cutter, in));
                } else {
                    benchmark::DoNotOptimize(cut(*grown, in));
                }
                double const d = std::chrono::duration<double>(Clock::now() - t0).count();
                cutter_s += d;
                state.SetIterationTime(d);
            } else {
                benchmark::DoNotOptimize(scan(in));
                scan_s += std::chrono::duration<double>(Clock::now() - t0).count();
            }
        }
        cutter_first = !cutter_first;
    }
    auto const n = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
    state.counters["limit_us"] = scan_s / n * 1e6;
    state.counters["ratio"] = scan_s > 0 ? cutter_s / scan_s : 0;
}

void BM_CutSmallFrames(benchmark::State& state)
{
    static auto const stream = small_frames_stream(64);
    run_against_scan(state, stream);
}
// Arguments: the source's offset within its page; a grown (0) or fresh (1) cutter.
BENCHMARK(BM_CutSmallFrames)->ArgsProduct({{0, 16, 4080}, {0}})->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_CutOneLargeFrame(benchmark::State& state)
{
    static auto const frame = one_big_frame(4 << 20);
    run_against_scan(state, frame);
}
// The offset moves the source within its page; the cutter places its bytes
// so that none of these hits the slow copy below. A fresh cutter is the
// first large frame of a session: its buffer grows as the frame arrives.
BENCHMARK(BM_CutOneLargeFrame)
    ->ArgsProduct({{0, 8, 16, 2048, 4080}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The copy out of the receive buffer, with the destination at a given
// distance past the source modulo 4096. Two heap buffers allocated one after
// the other sit 16 bytes apart in that sense.
void BM_ReceiveCopy(benchmark::State& state)
{
    auto const distance = static_cast<std::size_t>(state.range(0));
    auto* src = static_cast<char*>(std::aligned_alloc(4096, 2 * read_size + 4096));
    auto* dst = static_cast<char*>(std::aligned_alloc(4096, 2 * read_size + 4096));
    std::memset(src, 1, 2 * read_size);
    std::memset(dst, 0, 2 * read_size + 4096);
    for (auto _ : state) {
        std::memcpy(dst + distance, src, read_size);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * read_size));
    std::free(src);
    std::free(dst);
}
BENCHMARK(BM_ReceiveCopy)->Arg(0)->Arg(16)->Arg(2048);

void BM_BackToBackHeapBuffers(benchmark::State& state)
{
    auto a = std::make_unique<char[]>(read_size);
    auto b = std::make_unique<char[]>(read_size);
    state.counters["distance"] = static_cast<double>(
        (reinterpret_cast<std::uintptr_t>(b.get()) - reinterpret_cast<std::uintptr_t>(a.get())) & 4095);
    for (auto _ : state) {
        std::memcpy(b.get(), a.get(), read_size);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * read_size));
}
BENCHMARK(BM_BackToBackHeapBuffers);

} // namespace

BENCHMARK_MAIN();
