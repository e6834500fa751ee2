// The core's entry point, called by the launcher with the host's argv.
#include "app/host.hpp"

extern "C" __attribute__((visibility("default"))) int nucore_main(int argc, char** argv)
{
    return reef::run_host(argc, argv);
}
