/*
 * Builds bundle folders and URLs from the platform the engine reports and the device's
 * directories. Nothing is cached, so a changed platform or directory shows in the next call.
 */
#include "assets/path_tools.hpp"

#include "engine/platform/device.hpp"
#include "engine/platform/runtime_platform.hpp"

namespace ABTools {

using reef::RuntimePlatform;

std::string PathTools::GetPlatformPath()
{
    switch (reef::runtime_platform()) {
    case RuntimePlatform::windows_player:
    case RuntimePlatform::windows_editor:
        return reef::device().streaming_assets_dir;
    case RuntimePlatform::iphone_player:
    case RuntimePlatform::android:
        return reef::device().data_dir;
    default:
        return "";
    }
}

std::string PathTools::GetPlatformName()
{
    switch (reef::runtime_platform()) {
    case RuntimePlatform::windows_player:
    case RuntimePlatform::windows_editor:
        return "Win";
    case RuntimePlatform::iphone_player:
        return "Iphone";
    case RuntimePlatform::android:
        return "Android";
    default:
        return "";
    }
}

// On Android with the data folder "/d" this gives "/d/Android". A platform without a folder or
// name gives just "/".
std::string PathTools::GetABOutPath() { return GetPlatformPath() + "/" + GetPlatformName(); }

std::string PathTools::GetWWWPath()
{
    switch (reef::runtime_platform()) {
    case RuntimePlatform::windows_player:
    case RuntimePlatform::windows_editor:
        return "file://" + GetABOutPath();
    case RuntimePlatform::android:
        return "jar:file://" + GetABOutPath();
    default:
        return "";
    }
}

std::string PathTools::GetABResourcesPath() { return reef::device().app_data_dir + "/" + AB_RESOURCES; }

} // namespace ABTools
