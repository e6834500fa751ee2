#pragma once
// The names of every scene the client registers, without the scenes: the
// device checks a --scene against them before it touches anything.
#include <array>
#include <string_view>

namespace reef {

inline constexpr std::array<std::string_view, 9> scene_names = {
    "Login", "init", "战斗场景0", "example", "snippets", "02", "Scene01", "table_lobby", "table"};

} // namespace reef
