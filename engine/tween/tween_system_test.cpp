/*
 * Checks the easing curves as plain functions, then drives alpha fades through an Engine frame by
 * frame and compares the alpha, the number of running tweens and the events an observer has seen.
 * TweenFixture joins the tween system and the observer to a fresh engine. Time passes only through
 * run_frames, so a test decides exactly how far a fade has come. The last test leaves the system
 * out and checks the fallback.
 */
#include "engine/tween/tween_system.hpp"

#include "engine/base/log.hpp"
#include "engine/scene/engine.hpp"
#include "engine/scene/ui_elements.hpp"
#include "engine/base/log_capture_for_tests.hpp"

#include <gtest/gtest.h>

using namespace reef;

namespace {

// Keeps only the "alpha" changes, in order of arrival, so the last entry is the latest change.
struct AlphaEvents : EngineObserver {
    std::vector<std::pair<std::string, std::string>> seen;
    void on_ui_changed(SceneObject const& o, char const* kind, std::string const& value) override
    {
        if (std::string(kind) == "alpha")
            seen.emplace_back(o.path(), value);
    }
};

struct TweenFixture : ::testing::Test {
    TweenSystem tweens; // outlives the engine
    Engine engine;
    AlphaEvents events;
    TweenFixture()
    {
        engine.add_system(tweens, {TweenSystem::stage});
        engine.set_observer(&events);
    }
    // events is declared after engine and so destroyed before it; the observer is taken off first,
    // or the engine could call a dead object while it goes down.
    ~TweenFixture() override { engine.set_observer(nullptr); }
};

} // namespace

TEST(Easing, CurvesMeetTheirEndsAndShapes)
{
    for (Ease e : {Ease::linear, Ease::in_quad, Ease::out_quad, Ease::in_out_quad}) {
        EXPECT_DOUBLE_EQ(ease(e, 0), 0);
        EXPECT_DOUBLE_EQ(ease(e, 1), 1);
        EXPECT_DOUBLE_EQ(ease(e, 2), 1) << "past the end stays at the end";
    }
    // Out: 1 - 0.5 * 0.5 = 0.75; in: 0.5 * 0.5 = 0.25; in-out at a quarter: 2 * 0.25 * 0.25 =
    // 0.125.
    EXPECT_DOUBLE_EQ(ease(Ease::out_quad, 0.5), 0.75);
    EXPECT_DOUBLE_EQ(ease(Ease::in_quad, 0.5), 0.25);
    EXPECT_DOUBLE_EQ(ease(Ease::in_out_quad, 0.25), 0.125);
    EXPECT_EQ(default_ease, Ease::out_quad);
}

TEST_F(TweenFixture, FadesImageAndTextAlongTheCurveInGameTime)
{
    auto& o = engine.create_object("Curtain");
    auto& image = o.add_component<Image>();
    auto& text = engine.create_object("Label", &o).add_component<Text>("hi");
    text.color = {1, 0, 0, 0.5f};
    tweens.fade(engine, image, 0, 1.0);
    tweens.fade(engine, text, 1, 1.0, Ease::linear);
    engine.run_frames(5, 0.1); // 0.5 s
    // At half time out_quad has gone 0.75 of the way from 1 to 0, which leaves 0.25; the linear
    // text fade is halfway from 0.5 to 1, at 0.75.
    EXPECT_NEAR(image.color.a, 0.25f, 1e-4);
    EXPECT_NEAR(text.color.a, 0.75f, 1e-4);
    EXPECT_EQ(text.color.r, 1) << "only the alpha moves";
    engine.set_time_scale(0);
    engine.run_frames(5, 0.1);
    EXPECT_NEAR(image.color.a, 0.25f, 1e-4) << "a paused game holds the fade";
    engine.set_time_scale(1);
    engine.run_frames(6, 0.1);
    EXPECT_EQ(image.color.a, 0);
    EXPECT_EQ(text.color.a, 1);
    EXPECT_EQ(tweens.active_count(), 0u);
    ASSERT_FALSE(events.seen.empty());
    EXPECT_EQ(events.seen.back(), (std::pair<std::string, std::string>{"Curtain/Label", "1.00"}));
    // One event per visible change, none for paused frames.
    int curtain = 0;
    for (auto const& [path, value] : events.seen)
        curtain += path == "Curtain";
    // Five frames before the pause and five after it; the eleventh running frame adds no event.
    EXPECT_EQ(curtain, 10);
}

TEST_F(TweenFixture, DestroyedOrRemovedTargetsDropTheirTweens)
{
    auto& doomed = engine.create_object("Doomed");
    auto& image = doomed.add_component<Image>();
    auto& keeper = engine.create_object("Keeper");
    auto& removed = keeper.add_component<Text>("x");
    auto& kept = keeper.add_component<Image>();
    tweens.fade(engine, image, 0, 1);
    tweens.fade(engine, removed, 0, 1);
    tweens.fade(engine, kept, 0, 1);
    engine.run_frames(1, 0.1);
    engine.destroy(doomed);
    keeper.remove_component(removed);
    engine.run_frames(3, 0.1);
    EXPECT_EQ(tweens.active_count(), 1u);
    keeper.set_active(false);
    // Four frames have run already, so these ten carry the fade past its 1 s while the object is
    // inactive.
    engine.run_frames(10, 0.1);
    EXPECT_EQ(kept.color.a, 0) << "an inactive object still reaches its target";
}

TEST_F(TweenFixture, ANewFadeReplacesTheOldAndKillStops)
{
    auto& image = engine.create_object("I").add_component<Image>();
    tweens.fade(engine, image, 0, 1);
    engine.run_frames(5, 0.1);
    float mid = image.color.a;
    tweens.fade(engine, image, 1, 1, Ease::linear);
    EXPECT_EQ(tweens.active_count(), 1u);
    engine.run_frames(10, 0.1);
    EXPECT_FLOAT_EQ(image.color.a, 1);
    TweenId id = tweens.fade(engine, image, 0, 1);
    tweens.kill(id);
    // Had the fade lived, 0.3 s of the default curve would have brought alpha down to 0.49.
    engine.run_frames(3, 0.1);
    EXPECT_FLOAT_EQ(image.color.a, 1);
    EXPECT_LT(mid, 1);
}

TEST(TweenWithoutSystem, FadeLandsAtOnceAndSaysWhy)
{
    Engine engine;
    auto& image = engine.create_object("Lonely").add_component<Image>();
    reef::test::LogCapture captured;
    set_log_to_stderr(false);
    // No frame is run, so alpha can reach 0 only inside this call, despite the 1.5 s asked for.
    fade_alpha(engine, image, 0, 1.5);
    set_log_to_stderr(true);
    auto const errors = captured.lines(LogLevel::error);
    EXPECT_EQ(image.color.a, 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Lonely"), std::string::npos);
    EXPECT_NE(errors[0].find("no tween system"), std::string::npos);
}
