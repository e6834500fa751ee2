/*
 * Moves messages and focus changes from Java's threads to the main thread, where the handler set
 * at that moment receives them. Posting only queues; the handler is looked up at delivery, so one
 * set in between still gets the event.
 */
#include "engine/java/java_messages.hpp"

#include "engine/base/log.hpp"
#include "engine/base/main_queue.hpp"

#include <mutex>

namespace reef {
namespace {

std::mutex g_mutex;
JavaMessageHandler g_message_handler;
FocusHandler g_focus_handler;

void deliver_message(std::string const& object, std::string const& operation, std::string const& arg)
{
    JavaMessageHandler handler;
    {
        std::lock_guard lock(g_mutex);
        // Copied under the lock and called outside it, so a handler may replace itself without
        // deadlocking on the mutex.
        handler = g_message_handler;
    }
    if (!handler) {
        log_error("java message for " + object + "." + operation + "(\"" + arg + "\"): no scene to receive it");
        return;
    }
    handler(object, operation, arg);
}

void deliver_focus(bool focused)
{
    FocusHandler handler;
    {
        std::lock_guard lock(g_mutex);
        handler = g_focus_handler;
    }
    // With no handler set a focus change is dropped silently, unlike a message, which is logged.
    if (handler)
        handler(focused);
}

} // namespace

void set_java_message_handler(JavaMessageHandler handler)
{
    std::lock_guard lock(g_mutex);
    g_message_handler = std::move(handler);
}

void set_java_focus_handler(FocusHandler handler)
{
    std::lock_guard lock(g_mutex);
    g_focus_handler = std::move(handler);
}

void post_java_message(std::string object, std::string operation, std::string arg)
{
    post_to_main([object = std::move(object), operation = std::move(operation), arg = std::move(arg)] {
        deliver_message(object, operation, arg);
    });
}

void post_focus_change(bool focused)
{
    post_to_main([focused] { deliver_focus(focused); });
}

void post_focus_away_and_back()
{
    post_to_main([] {
        deliver_focus(false);
        // Posted while the queue runs, so it waits for the next frame.
        post_focus_change(true);
    });
}

} // namespace reef
