/*
 * Passes control between awaiting and nested routines: the task's leaf follows the innermost one,
 * and returning a handle resumes that routine directly.
 */
#include "engine/scene/routine.hpp"

namespace reef {

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(handle_type h) noexcept
{
    auto& p = h.promise();
    if (p.parent) {
        p.task->leaf = p.parent;
        return p.parent;
    }
    p.task->finished = true;
    return std::noop_coroutine();
}

std::coroutine_handle<> Routine::await_suspend(handle_type parent) noexcept
{
    auto& child = m_handle.promise();
    child.task = parent.promise().task;
    child.parent = parent;
    child.task->leaf = m_handle;
    return m_handle;
}

// Runs in the parent once the child has ended; an empty routine has no error.
void Routine::await_resume()
{
    if (m_handle && m_handle.promise().error)
        std::rethrow_exception(m_handle.promise().error);
}

} // namespace reef
