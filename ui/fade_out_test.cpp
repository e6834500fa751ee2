#include "ui/fade_out.hpp"

#include "engine/tween/tween_system.hpp"
#include "ui/frame_time_bar.hpp"
#include "ui/portrait_lock.hpp"
#include "engine/platform/device.hpp"
#include "engine/base/log.hpp"

#include <gtest/gtest.h>

#include <map>

using namespace reef;

namespace {

// What the trace records, by path: alpha values and active changes with their times.
struct Recorder : EngineObserver {
    Engine* engine = nullptr;
    std::map<std::string, std::vector<std::pair<double, std::string>>> alpha;
    std::vector<std::pair<double, bool>> curtain_active;
    void on_ui_changed(SceneObject const& o, char const* kind, std::string const& value) override
    {
        if (std::string(kind) == "alpha")
            alpha[o.path()].emplace_back(engine->time().time, value);
    }
    void on_active_changed(SceneObject const& o, bool active) override
    {
        if (o.name() == "Curtain")
            curtain_active.emplace_back(engine->time().time, active);
    }
};

struct Curtain {
    SceneObject* root;
    Image* image;
    std::vector<Text*> texts;
};

Curtain build_curtain(Engine& e)
{
    auto& root = e.create_object("Curtain");
    root.rect = {{0, 0}, {720, 1280}, true};
    Curtain c{&root, &root.add_component<Image>(), {}};
    for (char const* name : {"Title", "Hint", "Footer"})
        c.texts.push_back(&e.create_object(name, &root).add_component<Text>(name));
    auto& fade = root.add_component<渐隐消失>();
    fade.幕布 = &root;
    fade.画布 = c.image;
    fade.文字 = c.texts;
    return c;
}

} // namespace

TEST(FadeOut, HoldsTwoSecondsFadesOverOneAndAHalfThenSwitchesTheCurtainOff)
{
    TweenSystem tweens; // outlives the engine
    Engine engine;
    engine.add_system(tweens, {TweenSystem::stage});
    Recorder trace;
    trace.engine = &engine;
    engine.set_observer(&trace);
    Curtain c = build_curtain(engine);

    constexpr double dt = 0.25; // exact in binary, so the steps land on the marks
    engine.step_frame(dt);
    double start = engine.time().time; // on_start ran in this frame
    auto run_to = [&](double since_start) {
        while (engine.time().time < start + since_start)
            engine.step_frame(dt);
    };
    struct Mark {
        double at;
        float alpha;
        bool curtain_on;
    } marks[] = {{1.0, 1, true}, {2.0, 1, true}, {2.75, 0.25f, true}, {3.5, 0, false}};
    for (Mark const& m : marks) {
        run_to(m.at);
        SCOPED_TRACE(m.at);
        EXPECT_NEAR(c.image->color.a, m.alpha, 1e-4);
        EXPECT_NEAR(c.texts[0]->color.a, m.alpha, 1e-4);
        EXPECT_NEAR(c.texts[1]->color.a, m.alpha, 1e-4);
        EXPECT_EQ(c.texts[2]->color.a, 1) << "the third text is not faded";
        EXPECT_EQ(c.root->active_self(), m.curtain_on);
    }

    // The trace saw the same: the fade from 2 s to 3.5 s, the curtain off at 3.5 s.
    engine.set_observer(nullptr);
    for (char const* path : {"Curtain", "Curtain/Title", "Curtain/Hint"}) {
        auto const& seen = trace.alpha[path];
        ASSERT_FALSE(seen.empty()) << path;
        EXPECT_EQ(seen.front(), (std::pair<double, std::string>{start + 2.0, "1.00"})) << path;
        EXPECT_EQ(seen.back(), (std::pair<double, std::string>{start + 3.5, "0.00"})) << path;
        EXPECT_NE(std::find(seen.begin(), seen.end(), std::pair<double, std::string>{start + 2.75, "0.25"}),
                  seen.end())
            << path;
    }
    EXPECT_FALSE(trace.alpha.contains("Curtain/Footer"));
    EXPECT_EQ(trace.curtain_active, (std::vector<std::pair<double, bool>>{{start + 3.5, false}}));
}

TEST(FadeOut, MissingPartsAreSkippedAndTheCurtainStillGoes)
{
    TweenSystem tweens; // outlives the engine
    Engine engine;
    engine.add_system(tweens, {TweenSystem::stage});
    set_log_to_stderr(false);
    auto& root = engine.create_object("Curtain");
    auto& only = engine.create_object("Only", &root).add_component<Text>("x");
    auto& fade = root.add_component<渐隐消失>();
    fade.幕布 = &root;
    fade.文字 = {&only};
    engine.run_frames(16, 0.25);
    set_log_to_stderr(true);
    EXPECT_EQ(only.color.a, 0);
    EXPECT_FALSE(root.active_self());
}

TEST(FrameTimeBar, ShowsTheLastFrameDuration)
{
    Engine engine;
    auto& o = engine.create_object("Bar");
    auto& bar = o.add_component<测试进度条>();
    bar.slider = &o.add_component<Slider>();
    engine.step_frame(0.25);
    engine.step_frame(0.125);
    EXPECT_FLOAT_EQ(bar.slider->value(), 0.125f);
}

TEST(PortraitLock, LocksThroughTheDeviceProfile)
{
    Engine engine;
    device().orientation = ScreenOrientation::auto_rotation;
    set_log_to_stderr(false);
    engine.create_object("Lock").add_component<sp>();
    set_log_to_stderr(true);
    EXPECT_EQ(device().orientation, ScreenOrientation::portrait);
    device().orientation = ScreenOrientation::auto_rotation;
}
