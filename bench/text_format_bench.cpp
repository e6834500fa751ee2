// The general text formats and number readings sit on the codec's path of
// every binary frame flattened into a dictionary. Each is timed beside the
// plainest standard-library way of the same work (side_by_side.hpp).
#include <benchmark/benchmark.h>

#include <charconv>
#include <ctime>
#include <string>
#include <vector>

#include "bench/side_by_side.hpp"
#include "util/date_time.hpp"
#include "util/pf_numbers.hpp"
#include "util/text_format.hpp"

namespace {

using reef::bench::side_by_side;

constexpr int reps = 1000;

// Varied values, so neither side sees one value over and over.
template <class F> std::vector<F> sample_values()
{
    std::vector<F> v(reps);
    F x = F(0.1);
    for (auto& e : v) {
        e = x;
        x += F(1.37);
    }
    return v;
}

// Both return a fresh std::string holding the shortest round-trip text; the
// limit skips only our not-finite spellings (no sample value is one).
template <class F> void format_floating_case(benchmark::State& state, std::string (*ours)(F))
{
    auto const values = sample_values<F>();
    std::size_t i = 0, j = 0;
    side_by_side(
        state, reps, 1.2, [&] { benchmark::DoNotOptimize(ours(values[i++ % reps])); },
        [&] {
            char buf[32];
            auto const r = std::to_chars(buf, buf + sizeof buf, values[j++ % reps]);
            benchmark::DoNotOptimize(std::string(buf, r.ptr));
        });
}

void BM_format_float(benchmark::State& state) { format_floating_case<float>(state, &reef::format_float); }
BENCHMARK(BM_format_float)->UseManualTime();

void BM_format_double(benchmark::State& state) { format_floating_case<double>(state, &reef::format_double); }
BENCHMARK(BM_format_double)->UseManualTime();

// The limit: the C library's civil time (gmtime_r) and strftime with the
// same pattern, into a fresh std::string.
void BM_format_date_time(benchmark::State& state)
{
    constexpr std::int64_t unix_epoch_ticks = 621'355'968'000'000'000;
    reef::DateTime t{638'000'000'000'000'000};
    reef::DateTime u = t;
    side_by_side(
        state, reps, 1.2,
        [&] {
            benchmark::DoNotOptimize(reef::format_date_time(t));
            t.ticks += 13'370'000'000;
        },
        [&] {
            std::time_t const s = static_cast<std::time_t>((u.ticks - unix_epoch_ticks) / 10'000'000);
            std::tm tm;
            gmtime_r(&s, &tm);
            char buf[20];
            std::size_t const n = std::strftime(buf, sizeof buf, "%m/%d/%Y %H:%M:%S", &tm);
            benchmark::DoNotOptimize(std::string(buf, n));
            u.ticks += 13'370'000'000;
        });
}
BENCHMARK(BM_format_date_time)->UseManualTime();

// The limit: std::from_chars on the same number written without its group
// separators (what is left to do once the text has been checked).
void parse_double_case(benchmark::State& state, std::string const& text, std::string const& plain, double goal)
{
    side_by_side(
        state, reps, goal, [&] { benchmark::DoNotOptimize(pf::StrToDouble(text)); },
        [&] {
            double v = 0;
            auto const r = std::from_chars(plain.data(), plain.data() + plain.size(), v);
            benchmark::DoNotOptimize(r.ec == std::errc() && r.ptr == plain.data() + plain.size() ? v : 0.0);
        });
}

// Grouped: a check pass and the separators dropped into a copy come on top.
void BM_StrToDouble(benchmark::State& state) { parse_double_case(state, "1,234,567.891", "1234567.891", 2.0); }
BENCHMARK(BM_StrToDouble)->UseManualTime();

void BM_StrToDouble_ungrouped(benchmark::State& state) { parse_double_case(state, "1234567.891", "1234567.891", 1.5); }
BENCHMARK(BM_StrToDouble_ungrouped)->UseManualTime();

// The limit: std::from_chars on the text with its blanks already trimmed.
void BM_StrToInt(benchmark::State& state)
{
    std::string const text = " -123456 ";
    std::string const plain = "-123456";
    side_by_side(
        state, reps, 1.5, [&] { benchmark::DoNotOptimize(pf::StrToInt(text)); },
        [&] {
            int v = 0;
            auto const r = std::from_chars(plain.data(), plain.data() + plain.size(), v);
            benchmark::DoNotOptimize(r.ec == std::errc() && r.ptr == plain.data() + plain.size() ? v : 0);
        });
}
BENCHMARK(BM_StrToInt)->UseManualTime();

// The session stamps each read with the local time. Its limit: the plain C
// library way, the clock read and localtime_r; beside it the clock read alone
// (now_utc), which the local time adds the zone to.
void BM_now_local(benchmark::State& state)
{
    side_by_side(
        state, reps, 1.5, [] { benchmark::DoNotOptimize(reef::now_local()); },
        [] {
            timespec ts;
            clock_gettime(CLOCK_REALTIME, &ts);
            std::tm tm;
            localtime_r(&ts.tv_sec, &tm);
            benchmark::DoNotOptimize(ts.tv_sec * 10'000'000 + ts.tv_nsec / 100 + tm.tm_gmtoff * 10'000'000);
        },
        "clock", [] { benchmark::DoNotOptimize(reef::now_utc()); });
}
BENCHMARK(BM_now_local)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
