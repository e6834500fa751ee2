// Cost of one bridge call through the reflection helper: a static call with a
// text argument and an object result, and an instance call with a text result.
#include "engine/java/java_bridge.hpp"

#include <benchmark/benchmark.h>

namespace {

void static_call_object_result(benchmark::State& state)
{
    reef::JavaClass uri("android.net.Uri");
    for (auto _ : state) {
        reef::JavaObject parsed = uri.call_static<reef::JavaObject>("parse", {"file:///data/screenshot.png"});
        benchmark::DoNotOptimize(parsed.ref());
    }
}
BENCHMARK(static_call_object_result);

void instance_call_text_result(benchmark::State& state)
{
    reef::JavaObject parsed =
        reef::JavaClass("android.net.Uri").call_static<reef::JavaObject>("parse", {"file:///data/screenshot.png"});
    for (auto _ : state) {
        std::string path = parsed.call<std::string>("getPath");
        benchmark::DoNotOptimize(path.data());
    }
}
BENCHMARK(instance_call_text_result);

void static_call_int_result(benchmark::State& state)
{
    reef::JavaClass process("android.os.Process");
    for (auto _ : state)
        benchmark::DoNotOptimize(process.call_static<std::int32_t>("myPid"));
}
BENCHMARK(static_call_int_result);

} // namespace

BENCHMARK_MAIN();
