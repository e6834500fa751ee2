#pragma once
// Step routines: C++20 coroutines that a component starts and the engine
// resumes on the main thread. A routine runs at once up to its first wait; a
// wait set during frame N is checked from frame N+1 on (end_of_frame and
// next_fixed_step excepted, which may come later in frame N). Awaiting another
// Routine runs it as part of the same task; an exception leaving it reaches
// the awaiting routine. A stopped task runs on only up to its next wait and is
// never resumed; its frames are destroyed by the engine.
//
// NOTE: GCC 12 copies a lambda written inside a co_await expression bit for
// bit and destroys both copies, so whatever it captures by value with a
// destructor is destroyed twice (`co_await until([p] {...})` with p a
// shared_ptr releases it twice). Name such a lambda in a statement of its own
// and pass it on: `auto ready = [p] {...}; co_await until(std::move(ready));`.
// Captures of pointers and references ([this], [&x]) are not affected.
#include <concepts>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace reef {

class Component;
struct RoutineTask;
struct WaitAwaiter;

enum class WaitKind { none, next_frame, game_seconds, real_seconds, end_of_frame, fixed_step, until };

template <class T>
concept HasDone = requires(T const& t)
{
    {
        t.done()
        } -> std::convertible_to<bool>;
};

template <class T>
concept PointerToHasDone = requires(T const& t)
{
    {
        t->done()
        } -> std::convertible_to<bool>;
};

class [[nodiscard]] Routine {
public:
    struct promise_type;
    using handle_type = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        std::coroutine_handle<> await_suspend(handle_type h) noexcept;
        void await_resume() noexcept {}
    };

    struct promise_type {
        RoutineTask* task = nullptr;
        handle_type parent;
        std::exception_ptr error;

        Routine get_return_object() { return Routine(handle_type::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }

        // Awaiters pass by value: GCC 12 keeps a temporary that await_transform
        // returns by reference alive past the wait, with what it captured.
        WaitAwaiter await_transform(WaitAwaiter w) noexcept;
        Routine await_transform(Routine&& nested) noexcept;
        // Anything with done() (a download, a request) is awaited until done.
        template <class T>
        requires PointerToHasDone<std::remove_cvref_t<T>> WaitAwaiter await_transform(T&& pointer);
        template <class T>
        requires(HasDone<std::remove_cvref_t<T>> && !std::same_as<std::remove_cvref_t<T>, Routine>) WaitAwaiter
            await_transform(T& object);
    };

    Routine() = default;
    explicit Routine(handle_type h) : m_handle(h) {}
    Routine(Routine&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    Routine& operator=(Routine&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    Routine(Routine const&) = delete;
    Routine& operator=(Routine const&) = delete;
    ~Routine() { reset(); }

    bool valid() const { return static_cast<bool>(m_handle); }
    handle_type release() { return std::exchange(m_handle, {}); }

    // Awaiting a nested routine.
    bool await_ready() const noexcept { return !m_handle || m_handle.done(); }
    std::coroutine_handle<> await_suspend(handle_type parent) noexcept;
    void await_resume();

private:
    void reset()
    {
        if (m_handle) {
            m_handle.destroy();
            m_handle = {};
        }
    }
    handle_type m_handle;
};

// What a task waits for. Set by the wait awaiters below; read by the engine.
struct Wait {
    WaitKind kind = WaitKind::none;
    double until = 0;                // game or real seconds
    std::function<bool()> condition; // WaitKind::until
    unsigned long long set_frame = 0;
};

struct RoutineTask {
    Component* owner = nullptr;
    Routine::handle_type root;
    Routine::handle_type leaf;
    Wait wait;
    bool stopped = false;
    bool finished = false;
    bool running = false;
    unsigned long long id = 0;
};

// Sets the waiting task's wait; implemented by the engine (it knows the time).
void set_wait(RoutineTask& task, WaitKind kind, double seconds, std::function<bool()> condition);

struct WaitAwaiter {
    WaitKind kind;
    double seconds = 0;
    std::function<bool()> condition;

    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::handle_type h) { set_wait(*h.promise().task, kind, seconds, std::move(condition)); }
    void await_resume() const noexcept {}
};

inline WaitAwaiter next_frame() { return {WaitKind::next_frame, 0, {}}; }
inline WaitAwaiter end_of_frame() { return {WaitKind::end_of_frame, 0, {}}; }
inline WaitAwaiter next_fixed_step() { return {WaitKind::fixed_step, 0, {}}; }
// Game time: scaled, so a time scale of 0 holds the routine.
inline WaitAwaiter game_seconds(double s) { return {WaitKind::game_seconds, s, {}}; }
inline WaitAwaiter real_seconds(double s) { return {WaitKind::real_seconds, s, {}}; }
inline WaitAwaiter until(std::function<bool()> condition) { return {WaitKind::until, 0, std::move(condition)}; }

inline WaitAwaiter Routine::promise_type::await_transform(WaitAwaiter w) noexcept { return w; }

inline Routine Routine::promise_type::await_transform(Routine&& nested) noexcept { return std::move(nested); }

template <class T>
requires PointerToHasDone<std::remove_cvref_t<T>> WaitAwaiter Routine::promise_type::await_transform(T&& pointer)
{
    auto p = pointer;
    return until([p] { return p->done(); });
}

template <class T>
requires(HasDone<std::remove_cvref_t<T>> &&
         !std::same_as<std::remove_cvref_t<T>, Routine>) WaitAwaiter Routine::promise_type::await_transform(T& object)
{
    return until([&object] { return object.done(); });
}

} // namespace reef
