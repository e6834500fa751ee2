// The core's entry point, called by the launcher with the host's argv.
#include "app/host.hpp"
#include "scenes/scenes.hpp"

extern "C" __attribute__((visibility("default"))) int nucore_main(int argc, char** argv)
{
    return reef::run_host(argc, argv);
}

// The device reads it for --version without starting the core.
extern "C" __attribute__((visibility("default"))) char const* nucore_version() { return reef::client_version(); }
