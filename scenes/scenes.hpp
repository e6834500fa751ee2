#pragma once
// Every scene of the client, registered by name. The first scene the host
// loads when no --scene is given is default_scene().
#include "engine/scene/engine.hpp"

namespace reef {

void register_scenes(Engine& engine);
char const* default_scene();

// now_ver of this core ("100.00"; the hot patch build reports its own).
char const* client_version();

// Scene builders.
void build_example_scene(Engine& engine);
void build_login_scene(Engine& engine);
// Lays out Login's first texts on a thread while the process starts.
void start_login_text_warm_up();
void build_init_scene(Engine& engine);
void build_battle_scene(Engine& engine);
void build_snippets_scene(Engine& engine);
void build_scene_02(Engine& engine);
void build_scene01(Engine& engine);
void build_table_lobby_scene(Engine& engine);
void build_table_scene(Engine& engine);

} // namespace reef
