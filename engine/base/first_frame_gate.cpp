/*
 * Holds one process-wide gate: an atomic flag answers the open case without locking, and a
 * condition variable wakes those waiting when it opens.
 */
#include "engine/base/first_frame_gate.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace reef {
namespace {

struct Gate {
    std::atomic<bool> held{false};
    std::mutex lock;
    std::condition_variable opened;
};

Gate& gate()
{
    static Gate g;
    return g;
}

} // namespace

void hold_until_first_frame() { gate().held.store(true); }

void first_frame_shown()
{
    Gate& g = gate();
    if (!g.held.load())
        return;
    {
        // Cleared under the lock so that the change cannot fall between a waiter's test of held
        // and its sleep, which would lose the wake-up.
        std::lock_guard<std::mutex> hold(g.lock);
        g.held.store(false);
    }
    g.opened.notify_all();
}

void wait_for_first_frame(std::chrono::milliseconds limit)
{
    Gate& g = gate();
    if (!g.held.load())
        return;
    std::unique_lock<std::mutex> hold(g.lock);
    g.opened.wait_for(hold, limit, [&g] { return !g.held.load(); });
}

} // namespace reef
