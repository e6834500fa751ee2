#include "scenes/scenes.hpp"

#include "minigame/scene_control.hpp"
#include "table/table_view.hpp"

namespace reef {

void register_scenes(Engine& engine)
{
    // In the order of scene_names (scenes/scene_names.hpp), which the device checks --scene against.
    engine.register_scene("Login", build_login_scene);
    engine.register_scene("init", build_init_scene);
    engine.register_scene(battle_scene, build_battle_scene);
    engine.register_scene("example", build_example_scene);
    engine.register_scene("snippets", build_snippets_scene);
    engine.register_scene("02", build_scene_02);
    engine.register_scene("Scene01", build_scene01);
    engine.register_scene(table::lobby_scene, build_table_lobby_scene);
    engine.register_scene(table::table_scene, build_table_scene);
}

char const* default_scene() { return "Login"; }

} // namespace reef
