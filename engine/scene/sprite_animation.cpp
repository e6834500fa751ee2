/*
 * Adds up game time each frame, turns it into a frame index and writes that frame's name to the
 * sprite of its object.
 */
#include "engine/scene/sprite_animation.hpp"

#include "engine/scene/engine.hpp"
#include "engine/scene/ui_elements.hpp"

#include <cmath>

namespace reef {

void SpriteAnimation::restart()
{
    m_time = 0;
    m_finished = false;
    show(0);
}

void SpriteAnimation::show(std::size_t index)
{
    m_index = index;
    if (frames.empty())
        return;
    std::string const& name = frames[index];
    if (auto* s = object().get_component<SpriteRenderer>())
        s->sprite = name;
    else if (auto* i = object().get_component<Image>())
        i->sprite = name;
}

void SpriteAnimation::on_frame()
{
    if (frames.empty() || m_finished || frames_per_second <= 0)
        return;
    m_time += engine().time().delta_time;
    // At 12 frames per second, 0.3 s gives 3.6 and so step 3, which wraps to frame 0 in a loop of
    // three.
    auto step = static_cast<std::size_t>(std::floor(m_time * frames_per_second));
    if (loop) {
        show(step % frames.size());
        return;
    }
    if (step < frames.size()) {
        if (step != m_index)
            show(step);
        return;
    }
    // The last frame has had its time.
    m_finished = true;
    // Sent after m_finished is set, so an operation that calls restart() is not undone here.
    if (!finished_operation.empty())
        object().send_message(finished_operation, Receiver::required);
}

} // namespace reef
