#pragma once
// The one moment the settings of the build reach the layers the scenes run on:
// the host applies them once, after reading --config and --set and before it
// makes the engine and the first scene (tests that build scenes in-process do
// the same). They give av, fun, the store link, the statistics server and the
// fish table's session their values; fun's first creation keeps the relay
// setting. The host sets the device profile and the CA file itself (they need
// the data directory, and a CA file is checked first); scenes read
// build_settings() only to fill their own objects' fields (the store key, a
// link, the hall panel's login). Main thread only.
#include "core/build_settings.hpp"

namespace reef {

// Installs the record (build_settings() returns it) and hands it down.
void apply_build_settings(BuildSettings settings);

} // namespace reef
