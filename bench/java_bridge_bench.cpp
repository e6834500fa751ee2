// Cost of one bridge call through the reflection helper, each beside the same
// call made with raw JNI in the same VM (side_by_side.hpp): the method looked
// up by name and signature (GetStaticMethodID / GetMethodID, as a caller that
// names methods per call must), the argument made, the call, and the result
// kept the way the bridge keeps it (a global reference, a std::string).
// Cases: a static call with a text argument and an object result, an instance
// call with a text result, a static call with an int result.
#include "engine/java/java_bridge.hpp"
#include "engine/java/java_vm.hpp"

#include <benchmark/benchmark.h>

#include <string>

#include "bench/side_by_side.hpp"

namespace {

using reef::bench::side_by_side;

constexpr int reps = 100;
// The bridge takes a method name and no signature: each call boxes its
// arguments and picks the overload among the class's methods of that name in
// Java. Within this of the raw call, that choice costs less than the call.
constexpr double goal = 3.0;

void check(JNIEnv* env, benchmark::State& state)
{
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        state.SkipWithError("raw JNI call threw");
    }
}

void static_call_object_result(benchmark::State& state)
{
    reef::JavaClass uri("android.net.Uri");
    auto const cls = static_cast<jclass>(uri.ref());
    side_by_side(
        state, reps, goal,
        [&] {
            reef::JavaObject parsed = uri.call_static<reef::JavaObject>("parse", {"file:///data/screenshot.png"});
            benchmark::DoNotOptimize(parsed.ref());
        },
        [&] {
            JNIEnv* e = reef::java_env();
            jmethodID const m = e->GetStaticMethodID(cls, "parse", "(Ljava/lang/String;)Landroid/net/Uri;");
            jstring const arg = e->NewStringUTF("file:///data/screenshot.png");
            jobject const local = e->CallStaticObjectMethod(cls, m, arg);
            check(e, state);
            jobject const kept = e->NewGlobalRef(local);
            e->DeleteLocalRef(local);
            e->DeleteLocalRef(arg);
            benchmark::DoNotOptimize(kept);
            e->DeleteGlobalRef(kept);
        });
}
BENCHMARK(static_call_object_result)->UseManualTime();

void instance_call_text_result(benchmark::State& state)
{
    reef::JavaObject parsed =
        reef::JavaClass("android.net.Uri").call_static<reef::JavaObject>("parse", {"file:///data/screenshot.png"});
    jobject const obj = parsed.ref();
    side_by_side(
        state, reps, goal,
        [&] {
            std::string path = parsed.call<std::string>("getPath");
            benchmark::DoNotOptimize(path.data());
        },
        [&] {
            JNIEnv* e = reef::java_env();
            jclass const cls = e->GetObjectClass(obj);
            jmethodID const m = e->GetMethodID(cls, "getPath", "()Ljava/lang/String;");
            auto const text = static_cast<jstring>(e->CallObjectMethod(obj, m));
            check(e, state);
            char const* chars = text ? e->GetStringUTFChars(text, nullptr) : nullptr;
            std::string path = chars ? chars : "";
            if (chars)
                e->ReleaseStringUTFChars(text, chars);
            e->DeleteLocalRef(text);
            e->DeleteLocalRef(cls);
            benchmark::DoNotOptimize(path.data());
        });
}
BENCHMARK(instance_call_text_result)->UseManualTime();

void static_call_int_result(benchmark::State& state)
{
    reef::JavaClass process("android.os.Process");
    auto const cls = static_cast<jclass>(process.ref());
    side_by_side(
        state, reps, goal, [&] { benchmark::DoNotOptimize(process.call_static<std::int32_t>("myPid")); },
        [&] {
            JNIEnv* e = reef::java_env();
            jmethodID const m = e->GetStaticMethodID(cls, "myPid", "()I");
            jint const pid = e->CallStaticIntMethod(cls, m);
            check(e, state);
            benchmark::DoNotOptimize(pid);
        });
}
BENCHMARK(static_call_int_result)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
