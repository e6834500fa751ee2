/*
 * Steps an engine by fixed times and checks which picture name a sprite animation writes into the
 * drawing component on its own object. One test drives a SpriteRenderer through a sequence that
 * ends, the other an Image through one that repeats. The ending is seen through a component that
 * counts calls to a named operation.
 */
#include "engine/scene/sprite_animation.hpp"

#include "engine/scene/engine.hpp"
#include "engine/scene/ui_elements.hpp"

#include <gtest/gtest.h>

using namespace reef;

TEST(SpriteAnimation, OneShotShowsEachFrameForItsTimeThenReportsOnce)
{
    struct Done : Component {
        int calls = 0;
        // The name given here has to match finished_operation below, as the two are tied only by
        // the string.
        Done() { add_operation("gone", &Done::gone); }
        void gone() { ++calls; }
    };
    Engine e;
    auto& o = e.create_object("boom");
    auto& sprite = o.add_component<SpriteRenderer>();
    auto& done = o.add_component<Done>();
    auto& anim = o.add_component<SpriteAnimation>();
    anim.frames = {"a", "b", "c"};
    anim.frames_per_second = 10;
    anim.finished_operation = "gone";
    anim.restart();
    EXPECT_EQ(sprite.sprite, "a");
    std::vector<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        e.step_frame(0.05);
        seen.push_back(sprite.sprite);
    }
    // 0.1 s a picture at 0.05 s a frame: "a" already showed before the first.
    std::vector<std::string> expect{"a", "b", "b", "c", "c", "c", "c", "c"};
    // Twenty steps make 1 s, well past the 0.3 s of three pictures. Only the first eight are
    // compared; the rest run so that a second report would show in the call count.
    seen.resize(expect.size());
    EXPECT_EQ(seen, expect);
    EXPECT_EQ(done.calls, 1);
}

TEST(SpriteAnimation, LoopWrapsAroundOnAnImage)
{
    Engine e;
    auto& o = e.create_object("flag");
    auto& image = o.add_component<Image>();
    auto& anim = o.add_component<SpriteAnimation>();
    anim.frames = {"x", "y"};
    anim.frames_per_second = 4;
    anim.loop = true;
    e.run_frames(4, 0.25); // 1 s: four pictures, back to the first
    EXPECT_EQ(image.sprite, "x");
    e.step_frame(0.25);
    EXPECT_EQ(image.sprite, "y");
}
