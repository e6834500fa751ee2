#pragma once
// Times our code beside its limit in the same iteration, so that both see the
// same machine load; the sides take turns going first. The time column is
// ours for the `reps` calls of an iteration (run with UseManualTime); the
// counters are ns (ours per call), limit_ns, ratio (ours / limit) and goal
// (the ratio ours should stay within). A second limit, when given, adds
// <name>_ns and <name>_ratio. Single-threaded: call from the benchmark's
// thread only.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <utility>

namespace reef::bench {

namespace detail {

template <std::size_t N, class... Fs>
std::array<double, N> time_in_turns(benchmark::State& state, int reps, Fs&... sides)
{
    using Clock = std::chrono::steady_clock;
    std::array<double, N> total{};
    std::size_t first = 0;
    for (auto _ : state) {
        for (std::size_t k = 0; k < N; ++k) {
            std::size_t const side = (first + k) % N;
            std::size_t index = 0;
            auto run = [&](auto& f) {
                if (index++ != side)
                    return;
                auto const t0 = Clock::now();
                for (int i = 0; i < reps; ++i)
                    f();
                double const d = std::chrono::duration<double>(Clock::now() - t0).count();
                total[side] += d;
                if (side == 0)
                    state.SetIterationTime(d);
            };
            (run(sides), ...);
        }
        first = (first + 1) % N;
    }
    double const calls = static_cast<double>(state.iterations()) * reps;
    for (auto& t : total)
        t = calls > 0 ? t / calls : 0;
    return total;
}

} // namespace detail

template <class Ours, class Limit>
void side_by_side(benchmark::State& state, int reps, double goal, Ours&& ours, Limit&& limit)
{
    auto const t = detail::time_in_turns<2>(state, reps, ours, limit);
    state.counters["ns"] = t[0] * 1e9;
    state.counters["limit_ns"] = t[1] * 1e9;
    state.counters["ratio"] = t[1] > 0 ? t[0] / t[1] : 0;
    state.counters["goal"] = goal;
}

template <class Ours, class Limit, class Second>
void side_by_side(benchmark::State& state, int reps, double goal, Ours&& ours, Limit&& limit,
                  std::string const& second_name, Second&& second)
{
    auto const t = detail::time_in_turns<3>(state, reps, ours, limit, second);
    state.counters["ns"] = t[0] * 1e9;
    state.counters["limit_ns"] = t[1] * 1e9;
    state.counters["ratio"] = t[1] > 0 ? t[0] / t[1] : 0;
    state.counters[second_name + "_ns"] = t[2] * 1e9;
    state.counters[second_name + "_ratio"] = t[2] > 0 ? t[0] / t[2] : 0;
    state.counters["goal"] = goal;
}

} // namespace reef::bench
