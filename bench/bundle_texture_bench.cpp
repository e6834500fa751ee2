// One 256 x 256 texture loaded out of a bundle of 200 assets, beside reading
// and decoding the same PNG from a plain file in the same iteration. The
// reported time is the bundle's; the counters give the plain file's time, the
// ratio of the two and the limit the ratio must stay within.
#include "engine/assets/asset_bundle.hpp"
#include "engine/assets/bundle_builder.hpp"
#include "engine/assets/bundle_fixture_for_tests.hpp"
#include "engine/assets/png_decode.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <random>

namespace fs = std::filesystem;
using namespace reef;

namespace {

// Only reported as a counter beside the ratio; going over it does not fail the run here.
constexpr double limit = 2.0;

// A picture with some detail, so its PNG is neither tiny nor pure noise.
std::vector<std::uint8_t> picture(int side, unsigned seed)
{
    // A fixed seed gives the same pixels on every run, so timings of different runs concern the
    // same picture.
    std::mt19937 gen(seed);
    std::vector<std::uint32_t> px(static_cast<std::size_t>(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Integer division keeps the ramp below 256: at side 256, x = 255 gives 65025 / 256 =
            // 254.
            std::uint32_t r = static_cast<std::uint32_t>(x * 255 / side),
                          g = static_cast<std::uint32_t>(y * 255 / side);
            // Squares of 16 pixels alternate between a flat 200 and noise from 40 to 55; the
            // generator advances only for the noisy ones.
            std::uint32_t b = (x / 16 + y / 16) % 2 ? 200 : 40 + gen() % 16;
            // Each channel fits in eight bits, so the shifted values never overlap below the
            // opaque alpha byte.
            px[static_cast<std::size_t>(y) * side + x] = 0xff000000u | r << 16 | g << 8 | b;
        }
    return test::png_of(side, side, px);
}

// Writes the sources, the plain PNG and the plan, then builds the bundle from them. `dir` must
// stay the first member, because the initialisers of `plain` and `bundle` read it.
struct Setup {
    test::TempDir dir{"reef-bundle-bench"};
    fs::path plain = dir.path() / "plain/target.png";
    fs::path bundle = dir.path() / "Android/big.ab";
    Setup()
    {
        auto src = dir.path() / "src";
        std::string assets;
        // 199 fillers plus the target make 200 assets. Every third is a text, 66 in all, and the
        // other 133 are textures with sides of 64, 128, 192 or 256.
        for (int i = 0; i < 199; ++i) {
            std::string name = "asset_" + std::to_string(i);
            if (i % 3 == 2) {
                test::write_text(src / (name + ".txt"), std::string(2000 + i * 10, static_cast<char>('a' + i % 26)));
                assets += R"({"name": ")" + name + R"(", "type": "text", "file": ")" + name + R"(.txt"},)";
            } else {
                test::write_bytes(src / (name + ".png"), picture(64 + (i % 4) * 64, static_cast<unsigned>(i)));
                assets += R"({"name": ")" + name + R"(", "type": "texture", "file": ")" + name + R"(.png"},)";
            }
        }
        auto target = picture(256, 12345);
        test::write_bytes(src / "target.png", target);
        // The same bytes go into the bundle's source and the plain file, so both sides decode an
        // identical PNG.
        test::write_bytes(plain, target);
        // Each filler entry ends with a comma, so the target must come last, without one, to keep
        // the JSON list valid.
        assets += R"({"name": "target", "type": "texture", "file": "target.png"})";
        test::write_text(src / "plan.json", R"({"bundles": [{"name": "big.ab", "assets": [)" + assets + "]}]}");
        BuildReport report;
        std::string error;
        if (!build_bundles(src / "plan.json", dir.path() / "Android", report, error))
            std::fprintf(stderr, "bench setup: %s\n", error.c_str());
    }
};

// The static is built on the first call and shared by both benchmarks and their repetitions, so
// the bundle is built once.
Setup& setup()
{
    static Setup s;
    return s;
}

// Times open, size query, read and decode together, the work the bundle side is measured against.
double plain_file_ms()
{
    auto t0 = std::chrono::steady_clock::now();
    std::FILE* f = std::fopen(setup().plain.c_str(), "rb");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(fs::file_size(setup().plain)));
    std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    DecodedPicture pic;
    std::string error;
    bool ok = got == bytes.size() && try_decode_png(bytes, pic, error);
    benchmark::DoNotOptimize(pic.pixels.data());
    auto t1 = std::chrono::steady_clock::now();
    if (!ok)
        std::fprintf(stderr, "plain file: %s\n", error.c_str());
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// Open: the bundle opened (its index read) inside the timed part too.
void run(benchmark::State& state, bool open_each_time)
{
    // Builds the files before any clock starts; otherwise the first timed call to setup() would
    // include the whole build.
    setup();
    Engine engine;
    AssetStore store(engine);
    std::string error;
    std::unique_ptr<AssetBundle> kept = AssetBundle::open_file(store, setup().bundle, error);
    if (!kept) {
        state.SkipWithError(error.c_str());
        return;
    }
    double bundle_total = 0, plain_total = 0;
    std::int64_t n = 0;
    for (auto _ : state) {
        // Even iterations time the bundle first and odd ones the plain file, so that neither side
        // always profits from caches the other has warmed.
        bool bundle_first = n % 2 == 0;
        double plain = bundle_first ? 0 : plain_file_ms();
        auto t0 = std::chrono::steady_clock::now();
        std::unique_ptr<AssetBundle> fresh =
            open_each_time ? AssetBundle::open_file(store, setup().bundle, error) : nullptr;
        AssetBundle& b = open_each_time ? *fresh : *kept;
        auto texture = b.load<TextureAsset>("target", error);
        std::vector<std::uint32_t> pixels;
        // Decoding belongs inside the timed part because the plain side decodes too.
        texture->decode(pixels, error);
        benchmark::DoNotOptimize(pixels.data());
        auto t1 = std::chrono::steady_clock::now();
        // Cleanup comes after t1, so it counts towards neither side's figure.
        state.PauseTiming();
        store.destroy(*texture);
        fresh.reset();
        state.ResumeTiming();
        if (bundle_first)
            plain = plain_file_ms();
        double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
        // The library expects seconds: 5 ms is passed as 0.005.
        state.SetIterationTime(ms / 1000);
        bundle_total += ms;
        plain_total += plain;
        ++n;
    }
    state.counters["plain_ms"] = plain_total / static_cast<double>(n);
    // A ratio of totals, not a mean of per-iteration ratios, so slow iterations weigh more.
    state.counters["ratio"] = bundle_total / plain_total;
    state.counters["limit"] = limit;
}

void BM_TextureFromOpenBundle(benchmark::State& state) { run(state, false); }
void BM_TextureOpeningTheBundle(benchmark::State& state) { run(state, true); }

} // namespace

// Manual time is required, since the loop body also runs the plain-file read, which must stay out
// of the reported time.
BENCHMARK(BM_TextureFromOpenBundle)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_TextureOpeningTheBundle)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK_MAIN();
