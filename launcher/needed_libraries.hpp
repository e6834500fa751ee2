#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace reef::launcher {

// The libraries a 64-bit ELF shared object names as needed (DT_NEEDED), in
// its order; empty when the file is not one or does not read as one.
std::vector<std::string> needed_libraries(std::filesystem::path const& file);

// Opens each library the core needs with lazy binding before the core itself
// is opened with RTLD_NOW: the core's own names are all still bound at load,
// so a patch that names a missing symbol still fails to load, while the
// system libraries' internal calls bind when first made (most never are).
// A library that does not open is left for the core's own load to report.
void preload_needed_lazily(std::filesystem::path const& core);

} // namespace reef::launcher
