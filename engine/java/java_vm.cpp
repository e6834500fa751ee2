/*
 * Starts one Java VM on first demand, attaches calling threads to it and turns Java exceptions and
 * text into their C++ forms. java_env() and java_runtime() go through running_vm(), which has
 * create_vm() build the VM on a separate thread, fill the shared VmState with class and method
 * handles, and only then publish the VM pointer. to_java_string() and throw_if_java_exception()
 * call Java through those handles. The class path has to be set before the first of these calls,
 * as it is read once.
 */
#include "engine/java/java_vm.hpp"

#include "engine/java/java_bridge.hpp"
#include "engine/base/log.hpp"

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

namespace fs = std::filesystem;

namespace reef {

// Defined in java_host.cpp: the natives of reef.engine.Host.
bool register_java_host_natives(JNIEnv* env, std::string& error);

namespace {

// The mutex guards the class path, the failure text and the creation itself. The runtime needs no
// lock once vm is non-null, because it is not written after that.
struct VmState {
    std::mutex mutex;
    std::vector<std::string> class_path;
    bool class_path_set = false;
    std::atomic<JavaVM*> vm{nullptr};   // set once, after runtime is filled
    std::optional<std::string> failure; // a VM that failed once stays unavailable
    JavaRuntime runtime{};
};

VmState& state()
{
    static VmState s;
    return s;
}

// An unset variable and one set to nothing look the same to callers, so both fall through to the
// next choice.
std::string env_or_empty(char const* name)
{
    char const* v = std::getenv(name);
    return v ? v : "";
}

std::vector<std::string> split_path(std::string const& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    // Empty parts are dropped: "a::b:" gives "a" and "b". The <= lets start reach the end of the
    // text, where the last part is empty and skipped.
    while (start <= text.size()) {
        std::size_t end = text.find(':', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// First match wins: the environment variable, a jar next to the executable, then the path built in
// at compile time. With none of them the list is empty.
std::vector<std::string> default_class_path()
{
    if (auto env = env_or_empty("REEF_JAVA_CLASS_PATH"); !env.empty())
        return split_path(env);
    std::error_code ec;
    // The error_code overloads keep a missing link or file from throwing; the search then just
    // moves on.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        fs::path beside = exe.parent_path() / "reef-android.jar";
        if (fs::exists(beside, ec))
            return {beside.string()};
    }
#ifdef REEF_ANDROID_JAR
    return {REEF_ANDROID_JAR};
#else
    return {};
#endif
}

std::vector<std::string> jvm_library_candidates()
{
    std::vector<std::string> out;
    if (auto lib = env_or_empty("REEF_JVM_LIBRARY"); !lib.empty())
        out.push_back(lib);
    if (auto home = env_or_empty("JAVA_HOME"); !home.empty())
        out.push_back(home + "/lib/server/libjvm.so");
#ifdef REEF_JVM_LIBRARY
    out.push_back(REEF_JVM_LIBRARY);
#endif
    // Without a slash in the name, dlopen searches the system's library path, so this is the last
    // resort after the explicit places.
    out.push_back("libjvm.so");
    return out;
}

using CreateVm = jint(JNICALL*)(JavaVM**, void**, void*);

// A local reference would die when the creating thread detaches; the global one stays valid on
// every thread. Returns null, with a Java exception pending, if the class is not found.
jclass global_class(JNIEnv* env, char const* name)
{
    jclass local = env->FindClass(name);
    if (!local)
        return nullptr;
    auto global = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    return global;
}

bool resolve_runtime(JNIEnv* env, JavaRuntime& r, std::string& error)
{
    r.bridge = global_class(env, "reef/engine/Bridge");
    r.object = global_class(env, "java/lang/Object");
    r.integer = global_class(env, "java/lang/Integer");
    r.long_ = global_class(env, "java/lang/Long");
    r.float_ = global_class(env, "java/lang/Float");
    r.double_ = global_class(env, "java/lang/Double");
    r.boolean = global_class(env, "java/lang/Boolean");
    // The java.lang classes come with the VM, so in practice a null here means the Bridge class,
    // which the message names.
    if (!r.bridge || !r.object || !r.integer || !r.long_ || !r.float_ || !r.double_ || !r.boolean) {
        env->ExceptionClear();
        error = "reef.engine.Bridge is not on the class path";
        return false;
    }
    // Name and signature must match the Java method exactly. "([B)Ljava/lang/Class;" takes a byte
    // array and returns a Class; text crosses as UTF-8 bytes.
    auto st = [&](char const* name, char const* sig) { return env->GetStaticMethodID(r.bridge, name, sig); };
    r.find_class = st("findClass", "([B)Ljava/lang/Class;");
    r.construct = st("construct", "(Ljava/lang/Class;[Ljava/lang/Object;)Ljava/lang/Object;");
    r.invoke = st("invoke", "(Ljava/lang/Class;Ljava/lang/Object;[B[Ljava/lang/Object;)Ljava/lang/Object;");
    r.get_static = st("getStatic", "(Ljava/lang/Class;[B)Ljava/lang/Object;");
    r.to_int = st("toInt", "(Ljava/lang/Object;)I");
    r.to_long = st("toLong", "(Ljava/lang/Object;)J");
    r.to_float = st("toFloat", "(Ljava/lang/Object;)F");
    r.to_double = st("toDouble", "(Ljava/lang/Object;)D");
    r.to_bool = st("toBool", "(Ljava/lang/Object;)Z");
    r.to_utf8 = st("toUtf8", "(Ljava/lang/Object;)[B");
    r.text = st("text", "([B)Ljava/lang/String;");
    r.texts = st("texts", "([Ljava/lang/Object;)[Ljava/lang/String;");
    r.class_name = st("className", "(Ljava/lang/Throwable;)Ljava/lang/String;");
    r.message = st("message", "(Ljava/lang/Throwable;)[B");
    r.box_int = env->GetStaticMethodID(r.integer, "valueOf", "(I)Ljava/lang/Integer;");
    r.box_long = env->GetStaticMethodID(r.long_, "valueOf", "(J)Ljava/lang/Long;");
    r.box_float = env->GetStaticMethodID(r.float_, "valueOf", "(F)Ljava/lang/Float;");
    r.box_double = env->GetStaticMethodID(r.double_, "valueOf", "(D)Ljava/lang/Double;");
    r.box_bool = env->GetStaticMethodID(r.boolean, "valueOf", "(Z)Ljava/lang/Boolean;");
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        error = "reef.engine.Bridge on the class path does not match this engine";
        return false;
    }
    // Done before the VM is published, so no other thread can call Java through it while the
    // natives are unregistered.
    return register_java_host_natives(env, error);
}

// Runs on a thread of its own: HotSpot does not want to be created on the
// process's primordial thread, and this thread detaches when done.
void create_vm(VmState& s)
{
    // The thread that started this one holds s.mutex while it joins, so s is written here without
    // locking. Nothing called from here may use java_env(), java_runtime() or
    // throw_if_java_exception(): with vm still null they would wait for that mutex forever.
    void* lib = nullptr;
    std::string tried;
    for (auto const& candidate : jvm_library_candidates()) {
        lib = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (lib)
            break;
        // dlerror() reports only the latest failure, so each one is collected before the next
        // attempt.
        tried += std::string(tried.empty() ? "" : "; ") + ::dlerror();
    }
    if (!lib) {
        s.failure = "cannot load libjvm (" + tried + ")";
        return;
    }
    auto create = reinterpret_cast<CreateVm>(::dlsym(lib, "JNI_CreateJavaVM"));
    if (!create) {
        s.failure = "libjvm has no JNI_CreateJavaVM";
        return;
    }
    std::string cp = "-Djava.class.path=";
    for (std::size_t i = 0; i < s.class_path.size(); ++i)
        cp += (i ? ":" : "") + s.class_path[i];
    // -Xrs leaves SIGINT/SIGTERM/SIGQUIT to the host; with it the VM would
    // open its attach socket at once, which nothing here uses. The serial
    // collector and the first compiler tier keep start-up and threads small.
    std::string opts[] = {cp,      "-Xrs", "-XX:+DisableAttachMechanism", "-XX:+UseSerialGC", "-XX:TieredStopAtLevel=1",
                          "-Xss1m"};
    // The options point into the strings of opts, which therefore must stay alive and unchanged
    // until the VM is created.
    std::vector<JavaVMOption> options;
    for (auto& o : opts)
        options.push_back(JavaVMOption{o.data(), nullptr});
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_10;
    args.nOptions = static_cast<jint>(options.size());
    args.options = options.data();
    // An option the VM does not know makes creation fail instead of being skipped.
    args.ignoreUnrecognized = JNI_FALSE;
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    if (jint rc = create(&vm, reinterpret_cast<void**>(&env), &args); rc != JNI_OK) {
        s.failure = "JNI_CreateJavaVM failed (" + std::to_string(rc) + ")";
        return;
    }
    std::string error;
    if (!resolve_runtime(env, s.runtime, error)) {
        // The VM exists by now but is never published: vm stays null, so running_vm() keeps
        // reporting this failure. The substr strips the option name and leaves just the class
        // path.
        s.failure = error + " (" + cp.substr(std::strlen("-Djava.class.path=")) + ")";
        vm->DetachCurrentThread();
        return;
    }
    vm->DetachCurrentThread();
    // The release store comes last and pairs with the acquire load in running_vm(), so a thread
    // that sees the pointer also sees the filled runtime.
    s.vm.store(vm, std::memory_order_release);
}

// Once the VM runs, the first load answers without a lock. Otherwise callers queue on the mutex
// and look again, since another thread may have finished the job meanwhile. A failure is logged
// once but thrown to every later caller.
JavaVM* running_vm()
{
    auto& s = state();
    if (JavaVM* vm = s.vm.load(std::memory_order_acquire))
        return vm;
    std::lock_guard lock(s.mutex);
    if (JavaVM* vm = s.vm.load())
        return vm;
    if (!s.failure) {
        // A path that was set counts even if it is empty; the default is only for when none was
        // set.
        if (!s.class_path_set)
            s.class_path = default_class_path();
        std::thread(create_vm, std::ref(s)).join();
        if (s.failure)
            log_error("java: " + *s.failure);
        else
            log_info("java: VM started");
    }
    // create_vm() leaves either vm or failure set, so failure has a value here.
    if (!s.vm.load())
        throw JavaError("", "no Java VM: " + *s.failure);
    return s.vm.load();
}

// On Linux the first thread's id equals the process id.
bool is_process_main_thread() { return ::syscall(SYS_gettid) == ::getpid(); }

// Filled only for threads that java_env() attached itself. JNI requires such a thread to detach
// before it exits, which the destructor of the thread-local does.
struct Attachment {
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    ~Attachment()
    {
        // The main thread stays attached: its thread-local state goes away
        // during exit, while static handles may still release references.
        if (env && vm && !is_process_main_thread()) {
            vm->DetachCurrentThread();
            env = nullptr;
        }
    }
};

thread_local Attachment t_attachment;

} // namespace

void set_java_class_path(std::vector<std::string> entries)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.class_path = std::move(entries);
    s.class_path_set = true;
}

// Before the VM starts, an unset path is worked out afresh on each call and not stored; afterwards
// the answer is the stored path the VM was started with.
std::vector<std::string> java_class_path()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.class_path_set || s.vm.load() ? s.class_path : default_class_path();
}

// Only looks; unlike java_env() it never starts the VM.
bool java_vm_running() { return state().vm.load() != nullptr; }

JNIEnv* java_env()
{
    if (t_attachment.env)
        return t_attachment.env;
    JavaVM* vm = running_vm();
    JNIEnv* env = nullptr;
    // Not cached in t_attachment, whose destructor would detach a thread that belongs to the VM.
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_10) == JNI_OK)
        return env; // a thread the VM made itself (a native called from Java)
    JavaVMAttachArgs args{JNI_VERSION_10, nullptr, nullptr};
    if (vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&env), &args) != JNI_OK)
        throw JavaError("", "cannot attach this thread to the Java VM");
    t_attachment.vm = vm;
    t_attachment.env = env;
    return env;
}

JavaRuntime const& java_runtime()
{
    // Makes sure the runtime is filled before the reference is handed out, and throws if there is
    // no VM.
    running_vm();
    return state().runtime;
}

JavaLocalFrame::JavaLocalFrame(JNIEnv* env, int capacity) : m_env(env)
{
    // A throw from the constructor means the destructor does not run, so no frame is popped that
    // was never pushed.
    if (env->PushLocalFrame(capacity) != 0) {
        env->ExceptionClear();
        throw JavaError("java.lang.OutOfMemoryError", "no room for local references");
    }
}

void throw_if_java_exception(JNIEnv* env)
{
    if (!env->ExceptionCheck())
        return;
    // The exception is taken and then cleared, because JNI forbids the calls below while one is
    // pending. If those calls fail in turn, their exceptions are dropped and the defaults for
    // class name or message stand.
    jthrowable t = env->ExceptionOccurred();
    env->ExceptionClear();
    auto const& r = java_runtime();
    std::string cls = "java.lang.Throwable";
    std::string message;
    auto name = static_cast<jstring>(env->CallStaticObjectMethod(r.bridge, r.class_name, t));
    if (!env->ExceptionCheck() && name) {
        char const* chars = env->GetStringUTFChars(name, nullptr);
        if (chars) {
            cls = chars; // class names are plain ASCII in practice
            env->ReleaseStringUTFChars(name, chars);
        }
    }
    env->ExceptionClear();
    auto text = static_cast<jbyteArray>(env->CallStaticObjectMethod(r.bridge, r.message, t));
    if (!env->ExceptionCheck() && text)
        message = from_java_bytes(env, text);
    env->ExceptionClear();
    // Released by hand, since the caller may have no local frame open.
    env->DeleteLocalRef(t);
    if (name)
        env->DeleteLocalRef(name);
    if (text)
        env->DeleteLocalRef(text);
    throw JavaError(std::move(cls), std::move(message));
}

jbyteArray to_java_bytes(JNIEnv* env, std::string const& utf8)
{
    // A failed allocation returns null with an exception pending, which leaves here as a JavaError
    // before the null is used.
    jbyteArray bytes = env->NewByteArray(static_cast<jsize>(utf8.size()));
    throw_if_java_exception(env);
    env->SetByteArrayRegion(bytes, 0, static_cast<jsize>(utf8.size()), reinterpret_cast<jbyte const*>(utf8.data()));
    return bytes;
}

jstring to_java_string(JNIEnv* env, std::string const& utf8)
{
    // Goes by way of bytes and Bridge's text(): an emoji is 4 bytes in UTF-8 but 6 in the modified
    // form JNI's string calls expect.
    jbyteArray bytes = to_java_bytes(env, utf8);
    auto s = static_cast<jstring>(env->CallStaticObjectMethod(java_runtime().bridge, java_runtime().text, bytes));
    // Deleting a local reference is allowed while an exception is pending, so this comes before
    // the check that may throw.
    env->DeleteLocalRef(bytes);
    throw_if_java_exception(env);
    return s;
}

std::string from_java_bytes(JNIEnv* env, jbyteArray bytes)
{
    // Null and an empty array both give an empty string.
    if (!bytes)
        return {};
    jsize n = env->GetArrayLength(bytes);
    std::string out(static_cast<std::size_t>(n), '\0');
    env->GetByteArrayRegion(bytes, 0, n, reinterpret_cast<jbyte*>(out.data()));
    return out;
}

} // namespace reef
