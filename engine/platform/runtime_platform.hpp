#pragma once
// The platform the engine reports to the client. The desktop host presents
// itself as the device it simulates, so it reports Android; tests may set
// another to see how the client behaves there. Main thread.
#include <string_view>

namespace reef {

enum class RuntimePlatform {
    android,
    iphone_player,
    windows_player,
    windows_editor,
    linux_player,
    osx_player,
    web_player,
};

RuntimePlatform runtime_platform();
void set_runtime_platform(RuntimePlatform platform);
std::string_view runtime_platform_name(RuntimePlatform platform);

} // namespace reef
