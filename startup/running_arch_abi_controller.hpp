#pragma once
// RunningArchABIController: shows the running ABI in its object's text at
// start. Main thread; the native library is loaded then (a missing one
// leaves the text as it is and writes an error line).
#include "engine/scene/engine.hpp"

class RunningArchABIController : public reef::Component {
public:
    void on_start() override;
};
