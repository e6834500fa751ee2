/*
 * Carries calls by class, method and field name from C++ to one Java helper class, whose static
 * methods are reached through the ids in java_runtime(). Arguments are boxed into an Object array,
 * the helper makes the call, and the result comes back as an Object that is turned into a global
 * reference. The detail::to_ functions then unbox that handle into a C++ value by further helper
 * calls. After a helper call a pending Java exception is rethrown as JavaError before the result
 * is used.
 */
#include "engine/java/java_bridge.hpp"

#include "engine/java/java_vm.hpp"

namespace reef {

// what() reads "java.lang.NullPointerException: call on a null object handle", or just the message
// when the class is empty. The base is initialised first, so both strings are still whole when it
// reads them; the moves follow.
JavaError::JavaError(std::string java_class, std::string message)
    : std::runtime_error(java_class.empty() ? message : java_class + ": " + message), m_class(std::move(java_class)),
      m_message(std::move(message))
{
}

JavaArg::JavaArg(char const* v)
{
    // A null pointer leaves the value at monostate, which is boxed as Java's null; building a
    // std::string from it would be undefined. An empty text is still a text.
    if (v)
        m_value = std::string(v);
}

JavaArg::JavaArg(std::optional<std::string> v)
{
    if (v)
        m_value = std::move(*v);
}

// Borrows the reference without taking a new one, so the object must outlive this argument. A
// temporary inside a braced argument list lives until the call's full expression ends, which is
// long enough.
JavaArg::JavaArg(JavaObject const& object)
{
    if (object)
        m_value = object.ref();
}

JavaObject& JavaObject::operator=(JavaObject&& other) noexcept
{
    // On self-assignment release() would drop the very reference that is to be kept.
    if (this != &other) {
        release();
        m_ref = std::exchange(other.m_ref, nullptr);
    }
    return *this;
}

void JavaObject::release()
{
    if (!m_ref)
        return;
    // Cleared before the VM is asked, so the handle is null even if java_env() throws, and a
    // second release does nothing. The destructor comes through here, where an escaping JavaError
    // would terminate the process.
    jobject ref = std::exchange(m_ref, nullptr);
    try {
        java_env()->DeleteGlobalRef(ref);
    } catch (JavaError const&) {
        // A thread that cannot attach any more (process exit): the VM goes with it.
    }
}

// Adds no reference of its own. The argument must be a global one, since release() ends it with
// DeleteGlobalRef.
JavaObject JavaObject::adopt(_jobject* global_ref)
{
    JavaObject o;
    o.m_ref = global_ref;
    return o;
}

_jobject* JavaObject::checked() const
{
    if (!m_ref)
        throw JavaError("java.lang.NullPointerException", "call on a null object handle");
    return m_ref;
}

namespace {

// A local reference is bound to its thread and its frame; the global one made here outlives both,
// which lets a handle move between threads.
JavaObject keep(JNIEnv* env, jobject local) { return JavaObject::adopt(local ? env->NewGlobalRef(local) : nullptr); }

// Gives a new local reference, or null for Java's null. An object argument gets a fresh local
// reference too, so the caller can delete whatever comes back without touching the handle's own.
jobject box(JNIEnv* env, JavaRuntime const& r, JavaArg const& arg)
{
    jobject out = std::visit(
        [&](auto const& v) -> jobject {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return nullptr;
            else if constexpr (std::is_same_v<T, std::int32_t>)
                return env->CallStaticObjectMethod(r.integer, r.box_int, jint{v});
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return env->CallStaticObjectMethod(r.long_, r.box_long, jlong{v});
            else if constexpr (std::is_same_v<T, float>)
                return env->CallStaticObjectMethod(r.float_, r.box_float, jfloat{v});
            else if constexpr (std::is_same_v<T, double>)
                return env->CallStaticObjectMethod(r.double_, r.box_double, jdouble{v});
            else if constexpr (std::is_same_v<T, bool>)
                return env->CallStaticObjectMethod(r.boolean, r.box_bool, jboolean{v});
            else if constexpr (std::is_same_v<T, std::string>)
                return to_java_string(env, v);
            else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
                // The texts first travel as UTF-8 byte arrays in an Object array, which the
                // helper's texts method turns into the final argument.
                jobjectArray raw = env->NewObjectArray(static_cast<jsize>(v.size()), r.object, nullptr);
                throw_if_java_exception(env);
                for (std::size_t i = 0; i < v.size(); ++i) {
                    jbyteArray b = to_java_bytes(env, v[i]);
                    env->SetObjectArrayElement(raw, static_cast<jsize>(i), b);
                    // Dropped on each turn, so a list of 1000 texts holds one element reference at
                    // a time instead of 1000.
                    env->DeleteLocalRef(b);
                }
                jobject texts = env->CallStaticObjectMethod(r.bridge, r.texts, raw);
                env->DeleteLocalRef(raw);
                return texts;
            } else
                return env->NewLocalRef(v);
        },
        arg.value());
    // One check serves every branch above that ends in a Java call; further calls must not be made
    // while an exception is pending.
    throw_if_java_exception(env);
    return out;
}

// Keeps the order of the arguments; a null argument stays a null element, so positions do not
// shift.
jobjectArray box_all(JNIEnv* env, JavaRuntime const& r, JavaArgs args)
{
    jobjectArray out = env->NewObjectArray(static_cast<jsize>(args.size()), r.object, nullptr);
    throw_if_java_exception(env);
    jsize i = 0;
    for (auto const& a : args) {
        jobject v = box(env, r, a);
        env->SetObjectArrayElement(out, i++, v);
        if (v)
            env->DeleteLocalRef(v);
    }
    return out;
}

// Opens no local frame, so call should return a plain value and not a reference. That value means
// nothing when Java threw, hence the check before it is returned.
template <class F> auto unbox(JavaObject const& v, F call)
{
    JNIEnv* env = java_env();
    auto const& r = java_runtime();
    auto out = call(env, r, v.ref());
    throw_if_java_exception(env);
    return out;
}

} // namespace

namespace detail {

JavaObject invoke(_jobject* cls, _jobject* object, CallKind kind, std::string_view method, JavaArgs args)
{
    JNIEnv* env = java_env();
    auto const& r = java_runtime();
    // Sized by the argument count: three arguments ask for 3 * 2 + 8 = 14 references.
    JavaLocalFrame frame(env, static_cast<int>(args.size()) * 2 + 8);
    // This is the object's runtime class, not the type some Java variable would have declared.
    if (!cls)
        cls = env->GetObjectClass(object);
    jobjectArray boxed = box_all(env, r, args);
    jbyteArray name = to_java_bytes(env, std::string(method));
    // A static call made through an object uses it only to find the class; the helper gets a null
    // target.
    jobject target = kind == CallKind::instance ? object : nullptr;
    jobject result = env->CallStaticObjectMethod(r.bridge, r.invoke, cls, target, name, boxed);
    throw_if_java_exception(env);
    // The global reference is made while the frame is still open; the local result does not
    // outlive it.
    return keep(env, result);
}

JavaObject get_static(_jobject* cls, _jobject* object, std::string_view field)
{
    JNIEnv* env = java_env();
    auto const& r = java_runtime();
    JavaLocalFrame frame(env);
    if (!cls)
        cls = env->GetObjectClass(object);
    jbyteArray name = to_java_bytes(env, std::string(field));
    jobject result = env->CallStaticObjectMethod(r.bridge, r.get_static, cls, name);
    throw_if_java_exception(env);
    return keep(env, result);
}

bool to_bool(JavaObject const& v)
{
    return unbox(v, [](JNIEnv* e, JavaRuntime const& r, jobject o) {
        return e->CallStaticBooleanMethod(r.bridge, r.to_bool, o) == JNI_TRUE;
    });
}

std::int32_t to_int(JavaObject const& v)
{
    return unbox(v, [](JNIEnv* e, JavaRuntime const& r, jobject o) {
        // The braces make a narrowing conversion a compile error.
        return std::int32_t{e->CallStaticIntMethod(r.bridge, r.to_int, o)};
    });
}

std::int64_t to_long(JavaObject const& v)
{
    return unbox(v, [](JNIEnv* e, JavaRuntime const& r, jobject o) {
        return std::int64_t{e->CallStaticLongMethod(r.bridge, r.to_long, o)};
    });
}

float to_float(JavaObject const& v)
{
    return unbox(v, [](JNIEnv* e, JavaRuntime const& r, jobject o) {
        return float{e->CallStaticFloatMethod(r.bridge, r.to_float, o)};
    });
}

double to_double(JavaObject const& v)
{
    return unbox(v, [](JNIEnv* e, JavaRuntime const& r, jobject o) {
        return double{e->CallStaticDoubleMethod(r.bridge, r.to_double, o)};
    });
}

std::optional<std::string> to_string(JavaObject const& v)
{
    // Java's null ends here as nullopt; convert<std::string> turns that into a JavaError.
    if (!v)
        return std::nullopt;
    JNIEnv* env = java_env();
    auto const& r = java_runtime();
    JavaLocalFrame frame(env);
    // Text returns as real UTF-8 bytes because JNI's own UTF functions use a modified form that
    // encodes NUL and characters outside the BMP differently.
    auto bytes = static_cast<jbyteArray>(env->CallStaticObjectMethod(r.bridge, r.to_utf8, v.ref()));
    throw_if_java_exception(env);
    return from_java_bytes(env, bytes);
}

} // namespace detail

// The lookup happens at once, so a missing class throws here and not at the first call.
JavaClass::JavaClass(std::string_view name) : m_name(name)
{
    JNIEnv* env = java_env();
    auto const& r = java_runtime();
    JavaLocalFrame frame(env);
    jbyteArray bytes = to_java_bytes(env, m_name);
    jobject cls = env->CallStaticObjectMethod(r.bridge, r.find_class, bytes);
    throw_if_java_exception(env);
    m_class = keep(env, cls);
}

_jobject* JavaClass::checked() const
{
    // The handle is null after release() and also after this JavaClass was moved from.
    if (!m_class)
        throw JavaError("java.lang.NullPointerException", "class handle " + m_name + " was released");
    return m_class.ref();
}

JavaObject JavaClass::new_object(JavaArgs args) const
{
    JNIEnv* env = java_env();
    auto const& r = java_runtime();
    JavaLocalFrame frame(env, static_cast<int>(args.size()) * 2 + 8);
    jobjectArray boxed = box_all(env, r, args);
    // checked() may throw with the arguments already boxed; the frame cleans those up.
    jobject result = env->CallStaticObjectMethod(r.bridge, r.construct, checked(), boxed);
    throw_if_java_exception(env);
    return keep(env, result);
}

} // namespace reef
