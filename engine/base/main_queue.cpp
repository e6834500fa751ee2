/*
 * Collects closures under a mutex until run_main_queue takes them out and runs them.
 */
#include "engine/base/main_queue.hpp"

#include <mutex>
#include <vector>

namespace reef {
namespace {

std::mutex g_mutex;
std::vector<std::function<void()>> g_tasks;

} // namespace

void post_to_main(std::function<void()> task)
{
    std::lock_guard lock(g_mutex);
    g_tasks.push_back(std::move(task));
}

std::size_t run_main_queue()
{
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(g_mutex);
        // Tasks run after the lock is released, so they may post again; those land in the emptied
        // g_tasks for the next call.
        batch.swap(g_tasks);
    }
    for (auto& task : batch)
        task();
    return batch.size();
}

std::size_t main_queue_size()
{
    std::lock_guard lock(g_mutex);
    return g_tasks.size();
}

} // namespace reef
