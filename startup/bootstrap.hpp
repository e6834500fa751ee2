#pragma once
// Bootstrap: the bridge to the native start-up library and to the process.
// kill_me is the client's one way to quit. Main thread.
namespace Bootstrap {

void kill_me();

} // namespace Bootstrap
