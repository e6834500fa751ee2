/*
 * Turns a stage value into the spelling of its enumerator, returned as a view of a string literal,
 * so the result stays valid for the whole program.
 */
#include "engine/scene/frame_stage.hpp"

namespace reef {

std::string_view stage_name(FrameStage stage)
{
    switch (stage) {
    case FrameStage::idle:
        return "idle";
    case FrameStage::main_queue:
        return "main_queue";
    case FrameStage::input:
        return "input";
    case FrameStage::fixed_step:
        return "fixed_step";
    case FrameStage::contacts:
        return "contacts";
    case FrameStage::start:
        return "start";
    case FrameStage::frame:
        return "frame";
    case FrameStage::routines:
        return "routines";
    case FrameStage::timed_calls:
        return "timed_calls";
    case FrameStage::late:
        return "late";
    case FrameStage::render:
        return "render";
    case FrameStage::end_of_frame:
        return "end_of_frame";
    case FrameStage::sweep:
        return "sweep";
    case FrameStage::scene_load:
        return "scene_load";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer. Leaving
    // out a default case lets a compiler that checks switches report a new stage without a name.
    return "?";
}

} // namespace reef
