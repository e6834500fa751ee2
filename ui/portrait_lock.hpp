#pragma once
// sp: locks the screen to portrait when it is created, through the device
// profile (engine/platform/device.hpp). Main thread.
#include "engine/scene/engine.hpp"

class sp : public reef::Cloneable<sp> {
public:
    void on_created() override;
};
