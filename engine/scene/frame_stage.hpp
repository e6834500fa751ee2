#pragma once
// The stages of one frame, in the order the engine runs them. The engine keeps
// the stage it is in (Engine::stage()); outside step_frame it is idle.
// fixed_step and contacts repeat once per fixed step the frame holds.
#include <string_view>

namespace reef {

enum class FrameStage {
    idle,
    main_queue,   // posted closures, then frame hooks
    input,        // pointer and key events → raycasters → pointer hooks
    fixed_step,   // on_fixed_step, then fixed-step systems (physics)
    contacts,     // contact systems, then routines waiting for the fixed step
    start,        // pending on_start
    frame,        // on_frame
    routines,     // frame, game-time, real-time and condition waits
    timed_calls,  // invoke / invoke_repeating
    late,         // systems that follow what the frame moved (tweens, camera)
    render,       // systems that draw the frame
    end_of_frame, // routines waiting for the end of the frame
    sweep,        // destroyed objects freed
    scene_load,   // a requested scene load
};

std::string_view stage_name(FrameStage stage);

} // namespace reef
