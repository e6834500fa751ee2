#pragma once
// Where bundles are, per the platform the engine reports: a platform folder
// ("Win", "Iphone", "Android") under the streaming-assets or persistent data
// folder, and the URL the download object reads a bundle from. Main thread.
#include <string>

namespace ABTools {

class PathTools {
public:
    static constexpr char const* AB_RESOURCES = "AB_Res";

    static std::string GetPlatformPath();
    static std::string GetPlatformName();
    static std::string GetABOutPath();
    static std::string GetWWWPath();
    static std::string GetABResourcesPath();
};

} // namespace ABTools
