#pragma once
// UI elements as data with readable state. Setting a text or a slider value
// tells the engine's observer (the trace). Main thread only.
#include "engine/scene/component.hpp"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace reef {

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(Color const&) const = default;
};

enum class HorizontalAlign { left, center, right };
enum class VerticalAlign { top, middle, bottom };
enum class TextWrap { wrap, none };
enum class FontWeight { regular, bold };

// Drawn within its object's UI rectangle; lines wrap at the rectangle's width
// unless told not to; text that does not fit spills over, it is not cut.
class Text : public Cloneable<Text> {
public:
    Text() = default;
    explicit Text(std::string text) : m_text(std::move(text)) {}
    std::string const& text() const { return m_text; }
    void set_text(std::string text);
    Color color;
    int font_size = 28; // pixels
    FontWeight weight = FontWeight::regular;
    HorizontalAlign align = HorizontalAlign::center;
    VerticalAlign vertical_align = VerticalAlign::middle;
    TextWrap wrap = TextWrap::wrap;
    // A copy of the text drawn below it, offset in pixels (x right, y down);
    // alpha 0 draws none.
    Color shadow{0, 0, 0, 0};
    int shadow_offset = 2;
    void describe(Dict& out) const override;

private:
    std::string m_text;
};

// A sprite stretched over its rectangle, tinted by color (alpha included), or
// without a sprite a plain rectangle of color. A sliced image keeps its
// corners: slice_border pixels of the sprite at each edge are drawn unscaled.
class Image : public Cloneable<Image> {
public:
    std::string sprite; // sprite name
    Color color;
    int slice_border = 0;
    // An image catches pointers unless told not to (a raycast target).
    bool raycast_target = false;
    bool receives_pointer() const override { return raycast_target; }
    void describe(Dict& out) const override;
};

// Drawn as a track over its rectangle and a fill from the left edge to the
// value; each is a sprite (sliced like an Image) or a plain colour.
class Slider : public Cloneable<Slider> {
public:
    Color track_color{0.1f, 0.1f, 0.15f, 0.8f};
    Color fill_color{0.3f, 0.8f, 0.3f, 1};
    std::string track_sprite;
    std::string fill_sprite;
    int slice_border = 0;
    float value() const { return m_value; }
    // Clamped to 0..1.
    void set_value(float v);
    void describe(Dict& out) const override;

private:
    float m_value = 0;
};

// Click → the operation. Targets are set by the scene builder; a clone keeps
// them (they point outside the cloned tree in practice).
class Button : public Cloneable<Button> {
public:
    bool interactable = true;
    // Called in order on click.
    void add_listener(std::function<void()> f) { m_listeners.push_back(std::move(f)); }
    // A named operation of a component, resolved at click time.
    void add_target(Component* c, std::string operation);
    void click();
    bool receives_pointer() const override { return true; }
    void on_pointer(PointerEvent const& e) override;
    void describe(Dict& out) const override;

private:
    std::vector<std::function<void()>> m_listeners;
    std::vector<std::pair<WeakRef<Component>, std::string>> m_targets;
};

class Canvas : public Cloneable<Canvas> {
public:
    int sorting_order = 0;
    void describe(Dict& out) const override;
};

class Animator : public Cloneable<Animator> {
public:
    void set_bool(std::string const& name, bool v) { m_bools[name] = v; }
    bool get_bool(std::string const& name) const;
    void describe(Dict& out) const override;

private:
    std::map<std::string, bool> m_bools;
};

// A clip by name and whether it sounds. The sound system (engine/audio), when
// the host runs one, plays it in the frame's late stage: play() starts the
// clip from its beginning, also when it still sounds; it marks the source
// stopped when a clip that does not loop ends or cannot be played.
class SoundSource : public Cloneable<SoundSource> {
public:
    std::string clip;
    bool loop = false;
    bool play_on_start = false;
    void play()
    {
        m_playing = true;
        ++m_play_count;
    }
    void stop() { m_playing = false; }
    bool is_playing() const { return m_playing; }
    int play_count() const { return m_play_count; }
    void on_start() override
    {
        if (play_on_start)
            play();
    }
    void describe(Dict& out) const override;

private:
    bool m_playing = false;
    int m_play_count = 0;
};

// A 2D sprite in the world (not UI): what it shows and its draw order. It is
// centred on its object; pixels_per_unit sprite pixels make one world unit,
// before the object's scale.
class SpriteRenderer : public Cloneable<SpriteRenderer> {
public:
    std::string sprite;
    Color color;
    int sorting_order = 0;
    bool flip_x = false;
    float pixels_per_unit = 100;
    void describe(Dict& out) const override;
};

// The nearest Canvas on the object or above it; sorting order 0 without one.
int canvas_sorting_order(SceneObject const& o);

} // namespace reef
