#pragma once
// The engine's bridge to Java classes: a JVM in the process (started on first
// use, see java_vm.hpp), handles for a class by name and for an object, and
// static and instance calls by method name. Overloads are chosen by the kinds
// of the arguments, as a Java caller with those argument types would get them.
//
// Any thread may call; the calling thread is attached to the VM on first use.
// A handle owns one VM reference and releases it when dropped or by release();
// handles are move-only. Every failure — no VM, a missing class, method or
// field, a Java exception, a result of another kind — throws JavaError.
//
// Where the VM's parts are found, first match wins:
//   class path: set_java_class_path(), $REEF_JAVA_CLASS_PATH (":"-separated),
//               reef-android.jar next to the executable, the build tree's jar;
//   libjvm:     $REEF_JVM_LIBRARY, $JAVA_HOME/lib/server/libjvm.so, the JDK the
//               build was configured with.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

class _jobject; // the VM's reference type (jni.h), opaque here

namespace reef {

// Before the VM starts (the first bridge call); later calls do not change it.
void set_java_class_path(std::vector<std::string> entries);
std::vector<std::string> java_class_path();
bool java_vm_running();

// The engine's player class, holding the static field "currentActivity".
inline constexpr char const* java_player_class = "reef.engine.ReefPlayer";

class JavaError : public std::runtime_error {
public:
    // java_class is the exception's class name; empty for the engine's own failures.
    JavaError(std::string java_class, std::string message);
    std::string const& java_class() const { return m_class; }
    std::string const& message() const { return m_message; }

private:
    std::string m_class;
    std::string m_message;
};

class JavaObject;

// One argument. `int` is a Java int, `long`/`long long` a Java long; text is
// UTF-8; nullptr, std::nullopt and a null handle pass Java's null.
class JavaArg {
public:
    JavaArg(std::nullptr_t) {}
    JavaArg(std::nullopt_t) {}
    JavaArg(int v) : m_value(std::int32_t{v}) {}
    JavaArg(long v) : m_value(std::int64_t{v}) {}
    JavaArg(long long v) : m_value(static_cast<std::int64_t>(v)) {}
    JavaArg(float v) : m_value(v) {}
    JavaArg(double v) : m_value(v) {}
    JavaArg(bool v) : m_value(v) {}
    JavaArg(char const* v);
    JavaArg(std::string_view v) : m_value(std::string(v)) {}
    JavaArg(std::string v) : m_value(std::move(v)) {}
    JavaArg(std::optional<std::string> v);
    JavaArg(std::vector<std::string> v) : m_value(std::move(v)) {}
    JavaArg(JavaObject const& object);

    using Value = std::variant<std::monostate, std::int32_t, std::int64_t, float, double, bool, std::string,
                               std::vector<std::string>, _jobject*>;
    Value const& value() const { return m_value; }

private:
    Value m_value;
};

using JavaArgs = std::initializer_list<JavaArg>;

namespace detail {
// A Java Object result (a boxed value, a string, any object or null). A null
// cls means the class of `object`; a static call ignores `object` otherwise.
enum class CallKind { instance, static_ };
JavaObject invoke(_jobject* cls, _jobject* object, CallKind kind, std::string_view method, JavaArgs args);
JavaObject get_static(_jobject* cls, _jobject* object, std::string_view field);
bool to_bool(JavaObject const& v);
std::int32_t to_int(JavaObject const& v);
std::int64_t to_long(JavaObject const& v);
float to_float(JavaObject const& v);
double to_double(JavaObject const& v);
std::optional<std::string> to_string(JavaObject const& v);
template <class> inline constexpr bool unsupported = false;

template <class R> R convert(JavaObject v);
} // namespace detail

class JavaObject {
public:
    JavaObject() = default; // Java's null
    ~JavaObject() { release(); }
    JavaObject(JavaObject&& other) noexcept : m_ref(std::exchange(other.m_ref, nullptr)) {}
    JavaObject& operator=(JavaObject&& other) noexcept;
    JavaObject(JavaObject const&) = delete;
    JavaObject& operator=(JavaObject const&) = delete;

    explicit operator bool() const { return m_ref != nullptr; }
    bool is_null() const { return m_ref == nullptr; }

    // R: void, bool, std::int32_t, std::int64_t, float, double, std::string
    // (null → JavaError), std::optional<std::string>, JavaObject (may be null).
    template <class R = void> R call(std::string_view method, JavaArgs args = {}) const
    {
        return detail::convert<R>(detail::invoke(nullptr, checked(), detail::CallKind::instance, method, args));
    }
    // A static method of this object's class.
    template <class R = void> R call_static(std::string_view method, JavaArgs args = {}) const
    {
        return detail::convert<R>(detail::invoke(nullptr, checked(), detail::CallKind::static_, method, args));
    }
    template <class R> R get_static(std::string_view field) const
    {
        return detail::convert<R>(detail::get_static(nullptr, checked(), field));
    }

    // Drops the reference now; the handle is null afterwards.
    void release();

    _jobject* ref() const { return m_ref; }
    // Takes over a global reference (null is fine).
    static JavaObject adopt(_jobject* global_ref);

private:
    // The reference, or JavaError (java.lang.NullPointerException) when null.
    _jobject* checked() const;

    _jobject* m_ref = nullptr;
};

// A class looked up by its fully qualified name ("android.os.Process").
class JavaClass {
public:
    explicit JavaClass(std::string_view name);

    JavaObject new_object(JavaArgs args = {}) const;

    template <class R = void> R call_static(std::string_view method, JavaArgs args = {}) const
    {
        return detail::convert<R>(detail::invoke(checked(), nullptr, detail::CallKind::static_, method, args));
    }
    template <class R> R get_static(std::string_view field) const
    {
        return detail::convert<R>(detail::get_static(checked(), nullptr, field));
    }

    void release() { m_class.release(); }
    std::string const& name() const { return m_name; }
    _jobject* ref() const { return m_class.ref(); }

private:
    _jobject* checked() const;

    std::string m_name;
    JavaObject m_class;
};

template <class R> R detail::convert(JavaObject v)
{
    if constexpr (std::is_void_v<R>)
        return;
    else if constexpr (std::is_same_v<R, JavaObject>)
        return v;
    else if constexpr (std::is_same_v<R, bool>)
        return to_bool(v);
    else if constexpr (std::is_same_v<R, std::int32_t>)
        return to_int(v);
    else if constexpr (std::is_same_v<R, std::int64_t>)
        return to_long(v);
    else if constexpr (std::is_same_v<R, float>)
        return to_float(v);
    else if constexpr (std::is_same_v<R, double>)
        return to_double(v);
    else if constexpr (std::is_same_v<R, std::optional<std::string>>)
        return to_string(v);
    else if constexpr (std::is_same_v<R, std::string>) {
        auto s = to_string(v);
        if (!s)
            throw JavaError("java.lang.NullPointerException", "a text result was null");
        return std::move(*s);
    } else
        static_assert(unsupported<R>, "not a result kind of the Java bridge");
}

} // namespace reef
