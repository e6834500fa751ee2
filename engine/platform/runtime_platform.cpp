/*
 * Holds one process-wide platform value, Android until a caller sets another, and maps each
 * enumerator to a display name.
 */
#include "engine/platform/runtime_platform.hpp"

namespace reef {
namespace {
// A plain variable with no lock, hence the main-thread rule.
RuntimePlatform g_platform = RuntimePlatform::android;
}

RuntimePlatform runtime_platform() { return g_platform; }
void set_runtime_platform(RuntimePlatform platform) { g_platform = platform; }

std::string_view runtime_platform_name(RuntimePlatform platform)
{
    switch (platform) {
    case RuntimePlatform::android:
        return "Android";
    case RuntimePlatform::iphone_player:
        return "iPhone player";
    case RuntimePlatform::windows_player:
        return "Windows player";
    case RuntimePlatform::windows_editor:
        return "Windows editor";
    case RuntimePlatform::linux_player:
        return "Linux player";
    case RuntimePlatform::osx_player:
        return "macOS player";
    case RuntimePlatform::web_player:
        return "web player";
    }
    // Reached only by a value outside the enumerators; with no default label, compilers can warn
    // about an unhandled one.
    return "?";
}

} // namespace reef
