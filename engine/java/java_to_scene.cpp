/*
 * Binds the Java message and focus handlers to one engine by reference, and unbinds them by
 * installing empty functions.
 */
#include "engine/java/java_to_scene.hpp"

#include "engine/base/log.hpp"
#include "engine/java/java_messages.hpp"
#include "engine/scene/engine.hpp"

namespace reef {

void deliver_java_to(Engine& engine)
{
    set_java_message_handler(
        [&engine](std::string const& object, std::string const& operation, std::string const& arg) {
            // Looked up at delivery, not at posting, so the name is resolved against the scene as
            // it stands now.
            SceneObject* target = engine.find(object);
            if (!target) {
                log_error("message from Java: no object named \"" + object + "\" for \"" + operation + "\"");
                return;
            }
            target->send_message(operation, arg, Receiver::required);
        });
    set_java_focus_handler([&engine](bool focused) { engine.set_focus(focused); });
}

void stop_java_delivery()
{
    set_java_message_handler({});
    set_java_focus_handler({});
}

} // namespace reef
