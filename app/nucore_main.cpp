// The core's entry point, called by the launcher with the host's argv.
#include "app/host.hpp"
#include "app/scenes.hpp"
#include "engine/base/first_frame_gate.hpp"

extern "C" __attribute__((visibility("default"))) int nucore_main(int argc, char** argv)
{
    // What the first frame does not need waits for it (the network library).
    reef::hold_until_first_frame();
    return reef::run_host(argc, argv);
}

// The device reads it for --version without starting the core.
extern "C" __attribute__((visibility("default"))) char const* nucore_version() { return reef::client_version(); }
