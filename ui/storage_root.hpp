#pragma once
// The shared storage root of the device, from the app's persistent data path:
// the path cut just before its first "Android", keeping the slash before it
// ("/sd/Android/data/p/files" → "/sd/"). A data path without "Android" (a
// --data-dir chosen by hand) is its own storage root: the path and a "/".
// Pure; any thread.
#include <string>

namespace reef {

std::string storage_root(std::string const& persistent_data_path);

} // namespace reef
