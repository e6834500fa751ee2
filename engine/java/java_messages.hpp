#pragma once
// Messages from Java code to the scene: (scene object name, operation name,
// one string), sent from any Java thread, delivered on the main thread when it
// next runs the main-thread queue (the start of the next frame). The engine
// core installs the handler that finds the object and calls the operation;
// without one, a message is an engine-log error line.
//
// Focus changes caused on the Java side (the app leaving for a chooser and
// coming back) travel the same way to the focus handler.
#include <functional>
#include <string>

namespace reef {

using JavaMessageHandler =
    std::function<void(std::string const& object, std::string const& operation, std::string const& arg)>;
using FocusHandler = std::function<void(bool focused)>;

// Either may be called from any thread; an empty function uninstalls.
void set_java_message_handler(JavaMessageHandler handler);
void set_java_focus_handler(FocusHandler handler);

// Any thread: queue a message or a focus change for the main thread.
void post_java_message(std::string object, std::string operation, std::string arg);
void post_focus_change(bool focused);
// Focus is lost at the next frame and regained at the frame after.
void post_focus_away_and_back();

} // namespace reef
