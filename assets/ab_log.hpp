#pragma once
// The tools' lines in the engine log: the class's full name, "/", the
// operation and a fixed text, e.g. "ABTools.AssetLoader/UnLoadAsset()/...".
#include "engine/base/log.hpp"

#include <string>
#include <string_view>

namespace ABTools {

inline void ab_error(std::string_view cls, std::string_view text)
{
    reef::log_error(std::string("ABTools.") + std::string(cls) + std::string(text));
}

inline void ab_info(std::string_view cls, std::string_view text)
{
    reef::log_info(std::string("ABTools.") + std::string(cls) + std::string(text));
}

} // namespace ABTools
