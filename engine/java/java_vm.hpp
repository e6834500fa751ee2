#pragma once
// The process's one Java VM, created through the JNI invocation interface the
// first time any thread needs it, with our jar on its class path. The VM lives
// until the process ends. Engine-internal: other folders use java_bridge.hpp.
#include "engine/java/java_bridge.hpp"

#include <jni.h>

#include <string>

namespace reef {

// The calling thread's environment, attaching the thread (as a daemon) on
// first use and detaching it when the thread ends. Starts the VM if needed;
// throws JavaError when it cannot be started.
JNIEnv* java_env();

// Classes and methods of the Java half, resolved once when the VM starts.
struct JavaRuntime {
    jclass bridge, object, integer, long_, float_, double_, boolean;
    jmethodID find_class, construct, invoke, get_static;
    jmethodID to_int, to_long, to_float, to_double, to_bool, to_utf8, text, texts;
    jmethodID class_name, message;
    jmethodID box_int, box_long, box_float, box_double, box_bool;
};
JavaRuntime const& java_runtime();

// A pending Java exception → JavaError (clearing it). No-op without one.
void throw_if_java_exception(JNIEnv* env);

// Local references made inside the scope are dropped at its end; keeps
// long-lived native threads (the main thread) from piling them up.
class JavaLocalFrame {
public:
    explicit JavaLocalFrame(JNIEnv* env, int capacity = 16);
    ~JavaLocalFrame() { m_env->PopLocalFrame(nullptr); }
    JavaLocalFrame(JavaLocalFrame const&) = delete;
    JavaLocalFrame& operator=(JavaLocalFrame const&) = delete;

private:
    JNIEnv* m_env;
};

// Text between the engine's UTF-8 and Java strings (JNI's own string calls use
// modified UTF-8, which differs outside the BMP and for NUL).
jstring to_java_string(JNIEnv* env, std::string const& utf8);
std::string from_java_bytes(JNIEnv* env, jbyteArray bytes);
jbyteArray to_java_bytes(JNIEnv* env, std::string const& utf8);

} // namespace reef
