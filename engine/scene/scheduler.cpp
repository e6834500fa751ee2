// The scheduler: step routines and their waits, and timed calls by name.
#include "engine/scene/engine.hpp"

#include "engine/base/error_text.hpp"
#include "engine/base/log.hpp"

#include <algorithm>

namespace reef {

// Runs the routine up to its first wait before returning, so it may already be finished when the
// caller gets the id. An empty routine or an owner that is not active gives 0.
RoutineId Engine::start_routine(Component& owner, Routine routine)
{
    if (!routine.valid())
        return 0;
    if (owner.m_removed || !owner.m_object || !owner.m_object->active_in_hierarchy()) {
        log_error("start routine: " + owner.type_name() + " is not on an active object");
        return 0;
    }
    auto task = std::make_unique<RoutineTask>();
    task->owner = &owner;
    task->id = m_next_routine++;
    task->root = routine.release();
    // The leaf is the coroutine that resume() continues, at first the root itself. The root is
    // kept apart because it holds the error and is what sweep_routines destroys.
    task->leaf = task->root;
    task->root.promise().task = task.get();
    RoutineTask& ref = *task;
    m_tasks.push_back(std::move(task));
    resume(ref);
    return ref.id;
}

void Engine::resume(RoutineTask& task)
{
    task.running = true;
    // Cleared before the routine continues, because the run sets the next wait and clearing
    // afterwards would wipe it. This also frees the old condition and what it captured.
    task.wait = {};
    task.leaf.resume();
    task.running = false;
    if (task.finished) {
        auto& err = task.root.promise().error;
        if (err) {
            std::string text = "routine of " + (task.owner ? task.owner->type_name() : std::string("?")) +
                               " ended by an exception: " + error_text(err);
            log_error(text);
            if (m_observer)
                m_observer->on_routine_error(text);
        }
    }
}

// Stores the current frame so that waits tested against it cannot end in the frame that set them.
// Seconds matter only to the two timed kinds, one on game time and one on real time.
void Engine::set_wait(RoutineTask& task, WaitKind kind, double seconds, std::function<bool()> condition)
{
    task.wait.kind = kind;
    task.wait.condition = std::move(condition);
    task.wait.set_frame = m_time.frame_count;
    if (kind == WaitKind::game_seconds)
        task.wait.until = m_time.time + seconds;
    else if (kind == WaitKind::real_seconds)
        task.wait.until = m_time.realtime_since_startup + seconds;
}

// Only marks the task, since it may be the one running now; sweep_routines frees it later. The id
// must belong to this owner.
void Engine::stop_routine(Component& owner, RoutineId id)
{
    for (auto& t : m_tasks)
        if (t->owner == &owner && t->id == id)
            t->stopped = true;
}

void Engine::stop_routines_of(Component& owner)
{
    for (auto& t : m_tasks)
        if (t->owner == &owner)
            t->stopped = true;
}

std::size_t Engine::routine_count() const
{
    std::size_t n = 0;
    for (auto const& t : m_tasks)
        if (!t->stopped && !t->finished)
            ++n;
    return n;
}

// Works in two passes, because a resumed routine may start others and so grow m_tasks during the
// loop. Tasks started meanwhile are not in the ready list. Its plain pointers hold only while no
// sweep runs in between.
void Engine::resume_where(WaitKind kind)
{
    std::vector<RoutineTask*> ready;
    for (auto& t : m_tasks) {
        if (t->stopped || t->finished || t->running || t->wait.kind != kind)
            continue;
        bool go = false;
        switch (kind) {
        case WaitKind::next_frame:
            go = t->wait.set_frame < m_time.frame_count;
            break;
        case WaitKind::game_seconds:
            go = t->wait.set_frame < m_time.frame_count && m_time.time >= t->wait.until;
            break;
        case WaitKind::real_seconds:
            go = t->wait.set_frame < m_time.frame_count && m_time.realtime_since_startup >= t->wait.until;
            break;
        case WaitKind::until:
            go = t->wait.set_frame < m_time.frame_count;
            break;
        case WaitKind::end_of_frame:
        case WaitKind::fixed_step:
            // No frame check here, so such a wait can end in the frame that set it, as soon as its
            // stage comes round.
            go = true;
            break;
        case WaitKind::none:
            break;
        }
        if (go)
            ready.push_back(t.get());
    }
    for (auto* t : ready) {
        // Checked again because a routine resumed earlier in this pass may have stopped this one.
        if (t->stopped || t->finished || t->wait.kind != kind)
            continue;
        if (kind == WaitKind::until) {
            bool met = false;
            try {
                // An empty condition counts as not met, since calling an empty std::function would
                // throw.
                met = t->wait.condition && t->wait.condition();
            } catch (std::exception const& e) {
                log_error(std::string("routine wait condition failed: ") + e.what());
                t->stopped = true;
                continue;
            }
            if (!met)
                continue;
        }
        resume(*t);
    }
}

void Engine::sweep_routines()
{
    std::erase_if(m_tasks, [](std::unique_ptr<RoutineTask>& t) {
        // A running coroutine must not be destroyed, so a routine that stopped itself stays until
        // a sweep that finds it suspended.
        if (t->running || !(t->stopped || t->finished))
            return false;
        t->root.destroy();
        return true;
    });
}

// ---- timed calls --------------------------------------------------------

void Engine::add_timed_call(Component& owner, std::string const& operation, double delay, double rate, bool repeat)
{
    // A negative delay counts as zero. The life handle is stored beside the pointer because the
    // pointer alone cannot show that the owner has been freed.
    m_timed.push_back({&owner, owner.life(), operation, m_time.time + std::max(0.0, delay), rate, repeat});
}

void Engine::cancel_timed_calls(Component const& owner, std::string const* operation)
{
    // A null operation cancels all calls of the owner. Entries are only marked, as run_timed_calls
    // may be walking the list by index.
    for (auto& t : m_timed)
        if (t.owner == &owner && (!operation || t.operation == *operation))
            t.cancelled = true;
}

bool Engine::has_timed_call(Component const& owner, std::string const* operation) const
{
    for (auto const& t : m_timed)
        if (!t.cancelled && t.owner == &owner && !t.life.expired() && (!operation || t.operation == *operation))
            return true;
    return false;
}

void Engine::run_timed_calls()
{
    // The count is fixed up front, so calls added during the run wait for the next one.
    std::size_t n = m_timed.size();
    for (std::size_t i = 0; i < n; ++i) {
        // By index: a call may add calls.
        if (m_timed[i].cancelled || m_timed[i].life.expired() || m_timed[i].due > m_time.time)
            continue;
        Component* owner = m_timed[i].owner;
        // Copied because the operation may add calls and move the vector's storage.
        std::string op = m_timed[i].operation;
        // The next time counts from the due time, not from now, so lateness does not build up: due
        // at 1.0 with rate 0.5 and run at 1.02, it is next due at 1.5. A rate of zero or less
        // steps by the frame time.
        if (m_timed[i].repeat)
            m_timed[i].due += m_timed[i].rate > 0 ? m_timed[i].rate : m_time.delta_time;
        else
            m_timed[i].cancelled = true;
        // The entry has already been advanced or used up, so a single call that falls due while
        // its owner is inactive is dropped, not postponed.
        if (owner->m_removed || !owner->m_object->active_in_hierarchy())
            continue;
        if (!owner->call_operation(op))
            log_error("timed call: " + owner->type_name() + " has no operation \"" + op + "\"");
    }
    std::erase_if(m_timed, [](TimedCall const& t) { return t.cancelled || t.life.expired(); });
}

} // namespace reef
