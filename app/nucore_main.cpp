// The core's entry point, called by the launcher with the host's argv.
#include "app/host.hpp"
#include "scenes/scenes.hpp"
#include "engine/base/first_frame_gate.hpp"

#include <malloc.h>

extern "C" __attribute__((visibility("default"))) int nucore_main(int argc, char** argv)
{
    // glibc raises its mmap threshold to the size of every large block freed
    // (up to 32 MB), so once a full-screen picture has been freed each later
    // picture, clip or bundle is carved from the heap and an arena, where its
    // pages stay with the process after it is freed: about 14 MB at a busy
    // table. A fixed threshold keeps each block of 128 KB or more in a mapping
    // of its own, returned whole when it is freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // What the first frame does not need waits for it (the network library).
    reef::hold_until_first_frame();
    return reef::run_host(argc, argv);
}

// The device reads it for --version without starting the core.
extern "C" __attribute__((visibility("default"))) char const* nucore_version() { return reef::client_version(); }
