// Frame cutting on the receive path, against a bare marker scan of the same
// bytes (string_view::find, no copy): the cutter also copies each read into
// its own buffer, as the session does, and keeps the bytes of split frames.
#include <benchmark/benchmark.h>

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

// The socket's receive buffer, fixed for the connection like the session's,
// starting `offset` bytes into a page so that every alignment against the
// cutter's own buffer can be tried.
struct ReceiveBuffer {
    explicit ReceiveBuffer(std::size_t offset = 0) : m_offset(offset) {}
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, Free> m_block{static_cast<char*>(std::aligned_alloc(4096, read_size + 4096))};
    std::size_t m_offset;
    char* get() const { return m_block.get() + m_offset; }
};

void BM_CutSmallFrames(benchmark::State& state)
{
    auto const stream = small_frames_stream(64);
    ReceiveBuffer rec(static_cast<std::size_t>(state.range(0)));
    reef::FrameCutter cutter;
    std::size_t frames = 0;
    for (auto _ : state) {
        for (std::size_t at = 0; at < stream.size(); at += read_size) {
            std::memcpy(rec.get(), stream.data() + at, read_size); // the socket's write
            cutter.append(rec.get(), read_size);
            while (auto f = cutter.next()) {
                benchmark::DoNotOptimize(f->data());
                ++frames;
            }
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
    state.counters["frames/read"] = static_cast<double>(frames) / static_cast<double>(state.iterations() * 64);
}
BENCHMARK(BM_CutSmallFrames)->Arg(0)->Arg(16)->Arg(4080);

void BM_ScanSmallFramesLimit(benchmark::State& state)
{
    auto const stream = small_frames_stream(64);
    ReceiveBuffer rec;
    for (auto _ : state) {
        for (std::size_t at = 0; at < stream.size(); at += read_size) {
            std::memcpy(rec.get(), stream.data() + at, read_size);
            std::string_view const read(rec.get(), read_size);
            for (auto p = read.find(marker); p != std::string_view::npos; p = read.find(marker, p + marker.size()))
                benchmark::DoNotOptimize(p);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_ScanSmallFramesLimit);

void BM_CutOneLargeFrame(benchmark::State& state)
{
    auto const frame = one_big_frame(4 << 20);
    ReceiveBuffer rec(static_cast<std::size_t>(state.range(0)));
    reef::FrameCutter cutter;
    for (auto _ : state) {
        for (std::size_t at = 0; at < frame.size(); at += read_size) {
            auto const n = std::min(read_size, frame.size() - at);
            std::memcpy(rec.get(), frame.data() + at, n);
            cutter.append(rec.get(), n);
            while (auto f = cutter.next())
                benchmark::DoNotOptimize(f->data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}
// The argument moves the receive buffer within its page; the cutter places
// its bytes so that none of these hits the slow copy below.
BENCHMARK(BM_CutOneLargeFrame)->Arg(0)->Arg(8)->Arg(16)->Arg(2048)->Arg(4080)->Unit(benchmark::kMicrosecond);

void BM_ScanOneLargeFrameLimit(benchmark::State& state)
{
    auto const frame = one_big_frame(4 << 20);
    ReceiveBuffer rec;
    for (auto _ : state) {
        for (std::size_t at = 0; at < frame.size(); at += read_size) {
            auto const n = std::min(read_size, frame.size() - at);
            std::memcpy(rec.get(), frame.data() + at, n);
            benchmark::DoNotOptimize(std::string_view(rec.get(), n).find(marker));
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(BM_ScanOneLargeFrameLimit)->Unit(benchmark::kMicrosecond);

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
    state.counters["distance"] =
        static_cast<double>((reinterpret_cast<std::uintptr_t>(b.get()) - reinterpret_cast<std::uintptr_t>(a.get())) &
                            4095);
    for (auto _ : state) {
        std::memcpy(b.get(), a.get(), read_size);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * read_size));
}
BENCHMARK(BM_BackToBackHeapBuffers);

} // namespace

BENCHMARK_MAIN();
