/*
 * Queues pointer and key events as they are fed and turns them into held state and one-frame flags
 * when a frame begins. Feeding only appends, so queries keep answering for the current frame. At
 * the next one, begin_frame clears the flags and hands over the batch, and apply must then be
 * called on its events in order.
 */
#include "engine/scene/input.hpp"

namespace reef {

void Input::feed_pointer_down(float x, float y) { m_pending.push_back({Event::Type::pointer_down, {x, y}, {}}); }
void Input::feed_pointer_move(float x, float y) { m_pending.push_back({Event::Type::pointer_move, {x, y}, {}}); }
void Input::feed_pointer_up(float x, float y) { m_pending.push_back({Event::Type::pointer_up, {x, y}, {}}); }
void Input::feed_key_down(std::string name) { m_pending.push_back({Event::Type::key_down, {}, std::move(name)}); }
void Input::feed_key_up(std::string name) { m_pending.push_back({Event::Type::key_up, {}, std::move(name)}); }

// The release waits in m_next, so the first frame sees the key down and held and the second sees
// it up.
void Input::feed_key_tap(std::string name)
{
    m_pending.push_back({Event::Type::key_down, {}, name});
    m_next.push_back({Event::Type::key_up, {}, std::move(name)});
}

bool Input::key_held(std::string_view name) const { return m_keys_held.find(name) != m_keys_held.end(); }
bool Input::key_down(std::string_view name) const { return m_keys_down.find(name) != m_keys_down.end(); }
bool Input::key_up(std::string_view name) const { return m_keys_up.find(name) != m_keys_up.end(); }

// Opposite keys cancel to 0, two keys for the same direction still count once, and an unknown name
// gives 0.
float Input::axis(std::string_view name) const
{
    float v = 0;
    if (name == "Horizontal") {
        if (key_held("left") || key_held("a"))
            v -= 1;
        if (key_held("right") || key_held("d"))
            v += 1;
    } else if (name == "Vertical") {
        if (key_held("down") || key_held("s"))
            v -= 1;
        if (key_held("up") || key_held("w"))
            v += 1;
    }
    return v;
}

std::vector<Input::Event> Input::begin_frame()
{
    m_down = m_up = false;
    m_keys_down.clear();
    m_keys_up.clear();
    std::vector<Event> out;
    // The current batch is taken out first; the tap releases then land in the emptied m_pending,
    // ahead of whatever is fed later.
    out.swap(m_pending);
    m_pending.swap(m_next);
    return out;
}

void Input::apply(Event const& e)
{
    switch (e.type) {
    case Event::Type::pointer_down:
        m_position = e.position;
        m_held = true;
        m_down = true;
        break;
    case Event::Type::pointer_move:
        m_position = e.position;
        break;
    case Event::Type::pointer_up:
        m_position = e.position;
        m_held = false;
        // A press and release in one batch leave both m_down and m_up set while m_held is false.
        m_up = true;
        break;
    case Event::Type::key_down:
        m_keys_held.insert(e.key);
        m_keys_down.insert(e.key);
        break;
    case Event::Type::key_up:
        m_keys_held.erase(e.key);
        m_keys_up.insert(e.key);
        break;
    }
}

} // namespace reef
