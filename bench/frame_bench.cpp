// The engine's frame against a bare loop making the same calls: 1,000 active
// objects, each with a component whose per-frame and fixed-step hooks do a
// little work, stepped at exactly one fixed step per frame. Both are timed in
// the same iteration, alternating which goes first; the reported time is the
// engine's, `ratio` is engine / bare loop. Limit: ratio at most 3.
#include <benchmark/benchmark.h>

#include "engine/scene/engine.hpp"

#include <chrono>
#include <memory>
#include <vector>

using namespace reef;

namespace {

struct Busy : Component {
    unsigned long long frames = 0;
    unsigned long long steps = 0;
    void on_frame() override { ++frames; }
    void on_fixed_step() override { ++steps; }
};

double seconds_of(auto&& f)
{
    auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_FrameWith1000Hooks(benchmark::State& state)
{
    constexpr int objects = 1000;
    constexpr int frames = 20; // per timing, so the clock's own cost is small
    Engine engine;
    std::vector<Component*> bare;
    for (int i = 0; i < objects; ++i)
        bare.push_back(&engine.create_object(std::to_string(i)).add_component<Busy>());
    engine.step_frame(0.02); // all started
    // The bare loop calls the same objects' hooks, through the base class.
    auto bare_frames = [&] {
        for (int f = 0; f < frames; ++f) {
            for (Component* c : bare)
                c->on_fixed_step();
            for (Component* c : bare)
                c->on_frame();
            benchmark::ClobberMemory();
        }
    };
    auto engine_frames = [&] {
        for (int f = 0; f < frames; ++f)
            engine.step_frame(0.02);
    };
    double engine_total = 0, bare_total = 0;
    bool engine_first = true;
    for (auto _ : state) {
        double e = 0, b = 0;
        if (engine_first) {
            e = seconds_of(engine_frames);
            b = seconds_of(bare_frames);
        } else {
            b = seconds_of(bare_frames);
            e = seconds_of(engine_frames);
        }
        engine_first = !engine_first;
        engine_total += e;
        bare_total += b;
        state.SetIterationTime(e);
    }
    state.counters["frame_us"] = engine_total / static_cast<double>(state.iterations() * frames) * 1e6;
    state.counters["bare_us"] = bare_total / static_cast<double>(state.iterations() * frames) * 1e6;
    state.counters["ratio"] = engine_total / bare_total;
    state.counters["limit"] = 3;
}
BENCHMARK(BM_FrameWith1000Hooks)->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

} // namespace

BENCHMARK_MAIN();
