#pragma once
// Tweens: a value of a UI element moved to a target over game seconds along
// an easing curve. The host registers the system for the late stage, so a
// tween started anywhere in a frame is applied in that frame's late stage
// (at progress 0 then) and sits after whatever else the frame set.
//
// A tween holds a weak handle to its component: it is dropped without a word
// when the component is removed or its object destroyed. A new alpha tween of
// an element replaces the one it had. Deactivated objects keep tweening
// (only their drawing stops). Each applied value that changes at two decimals
// reaches the engine's observer as ui-changed kind "alpha", so the trace
// shows the fade. Main thread only.
#include "engine/scene/component.hpp"
#include "engine/scene/engine_system.hpp"
#include "engine/tween/easing.hpp"

#include <string>
#include <vector>

namespace reef {

class Image;
class Text;
struct Color;

using TweenId = unsigned long long;

class TweenSystem final : public EngineSystem {
public:
    static constexpr FrameStage stage = FrameStage::late;

    std::string_view system_name() const override { return "tweens"; }
    void run_stage(Engine& engine, FrameStage stage) override;

    // The colour alpha of an image or a text, from its current value to `to`.
    TweenId fade(Engine& engine, Image& image, float to, double seconds, Ease curve = default_ease);
    TweenId fade(Engine& engine, Text& text, float to, double seconds, Ease curve = default_ease);
    void kill(TweenId id);
    std::size_t active_count() const { return m_tweens.size(); }

private:
    struct Tween {
        TweenId id;
        WeakRef<Component> target;
        Color* color; // inside the target
        float from;
        float to;
        double start;
        double duration;
        Ease curve;
        std::string shown; // the last value told to the observer
    };
    TweenId add(Engine& engine, Component& target, Color& color, float to, double seconds, Ease curve);

    std::vector<Tween> m_tweens;
    TweenId m_next = 1;
};

// The engine's tween system. Without one (a host or test that registered
// none) the fade lands at once, with an error line saying so.
void fade_alpha(Engine& engine, Image& image, float to, double seconds, Ease curve = default_ease);
void fade_alpha(Engine& engine, Text& text, float to, double seconds, Ease curve = default_ease);

} // namespace reef
