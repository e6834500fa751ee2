#include <mutex>
#include <utility>

#include "core/av.hpp"
#include "engine/base/log.hpp"

namespace av {
namespace {

std::mutex& queue_mutex()
{
    static std::mutex m;
    return m;
}

} // namespace

void f_send_message(d_callback fb, reef::Dict act)
{
    Thread_message message{std::move(fb), std::move(act)};
    std::lock_guard lock(queue_mutex());
    // Wraps like the 32-bit counter it is instead of overflowing.
    tmessage_id = static_cast<int>(static_cast<unsigned>(tmessage_id) + 1u);
    tmessage.insert_or_assign(tmessage_id, std::move(message));
}

std::size_t f_run_posted_messages()
{
    std::map<int, Thread_message> batch;
    {
        std::lock_guard lock(queue_mutex());
        batch.swap(tmessage);
    }
    // Outside the lock: a callback may post again.
    for (auto& [key, message] : batch) {
        if (!message.f_back)
            continue;
        try {
            message.f_back(std::move(message.act));
        } catch (std::exception const& e) {
            // One failing callback must not lose the entries after it.
            reef::log_error(std::string("posted message ") + std::to_string(key) + " failed: " + e.what());
        }
    }
    return batch.size();
}

} // namespace av
