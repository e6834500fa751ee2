#pragma once
// The bundles shipped with the build (bundles/Android beside the executable)
// installed where the client reads them, <data dir>/Android: each file that
// is missing or differs is written to a temporary file beside its place and
// renamed over it, so a crash leaves the old or the new bundle, never a torn
// one. Files already there that the build does not ship are left alone.
// <to>.installed records what was last found equal, so a later start
// compares only what changed since. Main thread, before the first scene.
#include <filesystem>

namespace reef {

// The number of files written; each failure is an engine-log error line.
int install_bundles(std::filesystem::path const& from, std::filesystem::path const& to);

} // namespace reef
