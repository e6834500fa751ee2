// The core's entry point, called by the launcher with the host's argv.
#include "app/host.hpp"
#include "app/scenes.hpp"
#include "engine/base/command_line.hpp"
#include "engine/base/first_frame_gate.hpp"

extern "C" __attribute__((visibility("default"))) int nucore_main(int argc, char** argv)
{
    // What the first frame does not need waits for it (the network library);
    // Login's texts are laid out while the rest of the process starts, when
    // Login is the first scene.
    reef::hold_until_first_frame();
    auto const parsed = reef::parse_command_line(argc, argv);
    if (parsed.outcome == reef::ParsedCommandLine::Outcome::run &&
        (parsed.options.scene.empty() || parsed.options.scene == reef::default_scene()))
        reef::start_login_text_warm_up();
    return reef::run_host(argc, argv);
}

// The device reads it for --version without starting the core.
extern "C" __attribute__((visibility("default"))) char const* nucore_version() { return reef::client_version(); }
