#pragma once
// Flip-book animation: shows its frames one after another, at a rate in game
// time, on the SpriteRenderer or Image of its object. A one-shot animation
// holds its last frame and sends its finished operation (if any) to its
// object, once; explosions remove themselves that way. Main thread.
#include "engine/scene/component.hpp"

#include <string>
#include <vector>

namespace reef {

class SpriteAnimation : public Cloneable<SpriteAnimation> {
public:
    std::vector<std::string> frames;
    float frames_per_second = 12;
    bool loop = false;
    // Sent to the own object when a one-shot animation has shown its last frame.
    std::string finished_operation;

    void on_enabled() override { show(0); }
    void on_frame() override;
    std::size_t frame_index() const { return m_index; }
    void restart();

private:
    void show(std::size_t index);
    double m_time = 0;
    std::size_t m_index = 0;
    bool m_finished = false;
};

} // namespace reef
