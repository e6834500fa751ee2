// The natives of reef.engine.Host: what the Java side may ask of the host.
// They run on whatever Java thread calls them; scene work goes through the
// main-thread queue. No C++ exception may cross back into the VM.
#include "engine/platform/device.hpp"
#include "engine/java/java_messages.hpp"
#include "engine/java/java_vm.hpp"
#include "engine/base/log.hpp"
#include "engine/platform/process_launch.hpp"
#include "engine/platform/device_channel.hpp"

#include <string>

namespace reef {
namespace {

// Returns what f returns. A std::exception becomes a Java RuntimeException with the same text,
// which Java sees once the native method returns.
template <class F> auto guarded(JNIEnv* env, F f) -> decltype(f())
{
    try {
        return f();
    } catch (std::exception const& e) {
        // An exception already pending in Java is left in place: it is the earlier cause, and
        // FindClass must not be called while one is pending. If FindClass itself fails, its own
        // exception stays pending instead.
        if (!env->ExceptionCheck()) {
            if (jclass re = env->FindClass("java/lang/RuntimeException"))
                env->ThrowNew(re, e.what());
        }
    }
    // Null for the byte array results and nothing for void; Java ignores the value while an
    // exception is pending.
    return decltype(f())();
}

// Called inside guarded bodies, so a failed conversion also ends as a Java exception.
std::string text(JNIEnv* env, jbyteArray b) { return from_java_bytes(env, b); }

void JNICALL host_log(JNIEnv* env, jclass, jboolean error, jbyteArray line)
{
    guarded(env, [&] { log_line(error ? LogLevel::error : LogLevel::info, text(env, line)); });
}

jbyteArray JNICALL host_data_dir(JNIEnv* env, jclass)
{
    return guarded(env, [&] { return to_java_bytes(env, device().data_dir); });
}

jbyteArray JNICALL host_package_name(JNIEnv* env, jclass)
{
    return guarded(env, [&] { return to_java_bytes(env, device().package_identifier); });
}

void JNICALL host_kill_self(JNIEnv*, jclass) { kill_this_process(); }

void JNICALL host_relaunch(JNIEnv* env, jclass, jlong delay_ms)
{
    guarded(env, [&] {
        auto const& args = device().launch_args;
        // Also protects the uses of args[0] further down.
        if (args.empty()) {
            log_error("relaunch: the host's launch arguments are unknown, nothing started");
            return;
        }
        // Under the device the relaunch is its job, in the same session.
        if (device_supervised()) {
            if (device_request_relaunch(std::chrono::milliseconds(delay_ms)))
                log_info("relaunch: the device starts the client again in " + std::to_string(delay_ms) + " ms");
            else
                log_error("relaunch: the device does not answer, nothing started");
            // Leaves in both cases: when the device does not answer, there is no fallback to
            // starting the client from here.
            return;
        }
        // Without a device the process is started directly with the same arguments; a delay of
        // 1500 is logged as "in 1500 ms".
        if (launch_detached(args, std::chrono::milliseconds(delay_ms)))
            log_info("relaunch: " + args[0] + " in " + std::to_string(delay_ms) + " ms");
        else
            log_error("relaunch: cannot start " + args[0]);
    });
}

void JNICALL host_quit(JNIEnv*, jclass) { request_quit(0); }

void JNICALL host_focus(JNIEnv* env, jclass, jboolean focused)
{
    guarded(env, [&] { post_focus_change(focused == JNI_TRUE); });
}

void JNICALL host_leave(JNIEnv* env, jclass)
{
    guarded(env, [&] { post_focus_away_and_back(); });
}

void JNICALL host_message(JNIEnv* env, jclass, jbyteArray object, jbyteArray operation, jbyteArray arg)
{
    // The arrays are local references that end with this native call, so their bytes are copied
    // into strings before anything is queued.
    guarded(env, [&] { post_java_message(text(env, object), text(env, operation), text(env, arg)); });
}

} // namespace

// Has to succeed before Java calls one of these methods, which would otherwise fail with an
// UnsatisfiedLinkError. On failure it fills error, leaves no Java exception pending and returns
// false.
bool register_java_host_natives(JNIEnv* env, std::string& error)
{
    jclass host = env->FindClass("reef/engine/Host");
    if (!host) {
        env->ExceptionClear();
        error = "reef.engine.Host is not on the class path";
        return false;
    }
    // Each signature must agree with both the Java declaration and the C++ parameters after env
    // and class: (Z[B)V is a boolean and a byte array, returning nothing. The casts hide a
    // mismatch from the compiler.
    JNINativeMethod methods[] = {
        {const_cast<char*>("log"), const_cast<char*>("(Z[B)V"), reinterpret_cast<void*>(host_log)},
        {const_cast<char*>("dataDirUtf8"), const_cast<char*>("()[B"), reinterpret_cast<void*>(host_data_dir)},
        {const_cast<char*>("packageNameUtf8"), const_cast<char*>("()[B"), reinterpret_cast<void*>(host_package_name)},
        {const_cast<char*>("killSelf"), const_cast<char*>("()V"), reinterpret_cast<void*>(host_kill_self)},
        {const_cast<char*>("relaunch"), const_cast<char*>("(J)V"), reinterpret_cast<void*>(host_relaunch)},
        {const_cast<char*>("quit"), const_cast<char*>("()V"), reinterpret_cast<void*>(host_quit)},
        {const_cast<char*>("focus"), const_cast<char*>("(Z)V"), reinterpret_cast<void*>(host_focus)},
        {const_cast<char*>("leave"), const_cast<char*>("()V"), reinterpret_cast<void*>(host_leave)},
        {const_cast<char*>("message"), const_cast<char*>("([B[B[B)V"), reinterpret_cast<void*>(host_message)},
    };
    jint rc = env->RegisterNatives(host, methods, static_cast<jint>(std::size(methods)));
    env->DeleteLocalRef(host);
    // A name or signature that the Java class does not declare as native ends here, with a pending
    // error that is cleared in favour of the returned text.
    if (rc != JNI_OK) {
        env->ExceptionClear();
        error = "reef.engine.Host on the class path does not match this engine";
        return false;
    }
    return true;
}

} // namespace reef
