#pragma once
// Connects the Java side's messages to an engine's scene: a message goes to
// the components of the object named in it (a receiver required, else an
// engine-log error line), a focus change to the engine's focus hook. Both
// arrive on the main thread (java_messages.hpp). The engine must outlive the
// connection; stop_java_delivery() undoes it.
namespace reef {

class Engine;

void deliver_java_to(Engine& engine);
void stop_java_delivery();

} // namespace reef
