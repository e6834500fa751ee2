/*
 * Finds the root by searching the path's text, without touching the file system.
 */
#include "ui/storage_root.hpp"

namespace reef {

std::string storage_root(std::string const& persistent_data_path)
{
    auto at = persistent_data_path.find("Android");
    if (at == std::string::npos)
        return persistent_data_path + "/";
    return persistent_data_path.substr(0, at);
}

} // namespace reef
