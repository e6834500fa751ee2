/*
 * Registers the scene "example" and names it as the default.
 */
#include "app/scenes.hpp"

namespace reef {

void register_scenes(Engine& engine) { engine.register_scene("example", build_example_scene); }

char const* default_scene() { return "example"; }

} // namespace reef
