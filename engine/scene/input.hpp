#pragma once
// Pointer and key input. The host feeds events from any source (window,
// scenario, test); the engine applies them at the start of the next frame, so
// "down this frame" flags hold for exactly one frame. Main thread only.
#include <glm/vec2.hpp>

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace reef {

class Input {
public:
    // Feeding (host side).
    void feed_pointer_down(float x, float y);
    void feed_pointer_move(float x, float y);
    void feed_pointer_up(float x, float y);
    void feed_key_down(std::string name);
    void feed_key_up(std::string name);
    // A key press and release spread over two frames.
    void feed_key_tap(std::string name);

    // Reading (components).
    glm::vec2 pointer_position() const { return m_position; }
    bool pointer_held() const { return m_held; }
    bool pointer_down() const { return m_down; }
    bool pointer_up() const { return m_up; }
    bool key_held(std::string_view name) const;
    bool key_down(std::string_view name) const;
    bool key_up(std::string_view name) const;
    // "Horizontal" / "Vertical": -1..1 from the arrow keys and a/d, w/s.
    float axis(std::string_view name) const;

    struct Event {
        enum class Type { pointer_down, pointer_move, pointer_up, key_down, key_up } type;
        glm::vec2 position{0, 0};
        std::string key;
    };
    // Engine side: clears the one-frame flags and returns the events to apply.
    std::vector<Event> begin_frame();
    void apply(Event const& e);
    bool has_pending() const { return !m_pending.empty() || !m_next.empty(); }

private:
    std::vector<Event> m_pending;
    std::vector<Event> m_next; // second half of taps
    glm::vec2 m_position{0, 0};
    bool m_held = false, m_down = false, m_up = false;
    std::set<std::string, std::less<>> m_keys_held, m_keys_down, m_keys_up;
};

} // namespace reef
