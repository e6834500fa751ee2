/*
 * Runs one shared Asio context on a background thread that starts on first use and can be stopped
 * and started again. Both functions hold the same mutex, so a start and a stop cannot overlap.
 */
#include "engine/net/io.hpp"

#include <asio/executor_work_guard.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace reef {
namespace {

struct IoState {
    std::mutex mutex;
    asio::io_context context;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::thread thread;

    ~IoState()
    {
        work.reset();
        context.stop();
        if (thread.joinable())
            thread.join();
    }
};

IoState& state()
{
    static IoState s;
    return s;
}

} // namespace

asio::io_context& io_context()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.thread.joinable()) {
        // A stopped context returns from run() at once until it is restarted; the work guard then
        // keeps run() going while nothing is pending.
        s.context.restart();
        s.work.emplace(s.context.get_executor());
        s.thread = std::thread([&s] { s.context.run(); });
    }
    return s.context;
}

void stop_io()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.work.reset();
    s.context.stop();
    if (s.thread.joinable())
        s.thread.join();
}

} // namespace reef
