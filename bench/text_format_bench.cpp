// The general text formats and number readings sit on the codec's path of
// every binary frame flattened into a dictionary.
#include <benchmark/benchmark.h>

#include <string>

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

} // namespace

BENCHMARK_MAIN();
