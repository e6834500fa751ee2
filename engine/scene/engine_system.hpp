#pragma once
// A system the host plugs into the frame (physics, renderer, mixer, tweens).
// The host creates it, registers it with Engine::add_system for the stages it
// runs in and keeps it alive longer than the engine; the engine only calls it.
// Within a stage, systems run after the engine's own work of that stage, in
// registration order. Main thread only.
#include "engine/scene/frame_stage.hpp"

#include <string_view>

namespace reef {

class Engine;

class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    virtual std::string_view system_name() const = 0;
    // Once per registered stage per frame; fixed_step and contacts once per
    // fixed step.
    virtual void run_stage(Engine& engine, FrameStage stage) = 0;
};

} // namespace reef
