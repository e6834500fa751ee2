// The general text formats and number readings sit on the codec's path of
// every binary frame flattened into a dictionary.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "util/date_time.hpp"
#include "util/pf_numbers.hpp"
#include "util/text_format.hpp"

namespace {

void BM_format_float(benchmark::State& state)
{
    float v = 0.1f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(reef::format_float(v));
        v += 1.37f;
    }
}
BENCHMARK(BM_format_float);

void BM_format_double(benchmark::State& state)
{
    double v = 0.1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(reef::format_double(v));
        v += 1.37;
    }
}
BENCHMARK(BM_format_double);

void BM_format_date_time(benchmark::State& state)
{
    reef::DateTime t{638'000'000'000'000'000};
    for (auto _ : state) {
        benchmark::DoNotOptimize(reef::format_date_time(t));
        t.ticks += 13'370'000'000;
    }
}
BENCHMARK(BM_format_date_time);

void BM_StrToDouble(benchmark::State& state)
{
    std::string const text = "1,234,567.891";
    for (auto _ : state)
        benchmark::DoNotOptimize(pf::StrToDouble(text));
}
BENCHMARK(BM_StrToDouble);

void BM_StrToInt(benchmark::State& state)
{
    std::string const text = " -123456 ";
    for (auto _ : state)
        benchmark::DoNotOptimize(pf::StrToInt(text));
}
BENCHMARK(BM_StrToInt);

// The session stamps each read with the local time. Its limit, timed beside
// it: the clock read alone (now_utc), which the local time adds the zone to.
void BM_now_local(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    constexpr int reps = 1000;
    double local_s = 0, utc_s = 0;
    for (auto _ : state) {
        auto const t0 = Clock::now();
        for (int i = 0; i < reps; ++i)
            benchmark::DoNotOptimize(reef::now_local());
        auto const t1 = Clock::now();
        for (int i = 0; i < reps; ++i)
            benchmark::DoNotOptimize(reef::now_utc());
        auto const t2 = Clock::now();
        local_s += std::chrono::duration<double>(t1 - t0).count();
        utc_s += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    double const n = static_cast<double>(state.iterations()) * reps;
    state.counters["ns"] = local_s / n * 1e9;
    state.counters["limit_ns"] = utc_s / n * 1e9;
    state.counters["ratio"] = utc_s > 0 ? local_s / utc_s : 0;
}
BENCHMARK(BM_now_local)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
