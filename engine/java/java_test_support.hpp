#pragma once
// For tests that run the Java VM: the engine's jar and the probe classes of the
// bridge tests, set before the first bridge call of the test binary.
#include "engine/java/java_bridge.hpp"

namespace reef {

inline void use_test_class_path()
{
    set_java_class_path(
        {REEF_BINARY_DIR "/android/reef-android.jar", REEF_BINARY_DIR "/android/reef-android-probe.jar"});
}

} // namespace reef
