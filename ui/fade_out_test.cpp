/*
 * Steps an engine by hand with fixed frame times and checks the interface components at known
 * moments. The fade is tested three ways: through the component state and an observer's trace,
 * with parts missing, and through rendered pixels. Two short tests cover the frame time slider and
 * the orientation lock. The fade tests need a TweenSystem added to the engine before frames are
 * stepped, as the alpha changes come from it.
 */
#include "ui/fade_out.hpp"

#include "engine/tween/tween_system.hpp"
#include "ui/frame_time_bar.hpp"
#include "ui/portrait_lock.hpp"
#include "engine/platform/device.hpp"
#include "engine/base/log.hpp"
#include "engine/render/renderer.hpp"

#include <gtest/gtest.h>

#include <map>

using namespace reef;

namespace {

// What the trace records, by path: alpha values and active changes with their times.
struct Recorder : EngineObserver {
    // Must be set before the recorder is attached, because both callbacks read the time through
    // it.
    Engine* engine = nullptr;
    std::map<std::string, std::vector<std::pair<double, std::string>>> alpha;
    std::vector<std::pair<double, bool>> curtain_active;
    void on_ui_changed(SceneObject const& o, char const* kind, std::string const& value) override
    {
        // Converted to a string so that the text is compared; comparing two char pointers would
        // compare addresses.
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

// Builds three texts, one more than the component fades, so a test can show that the third is left
// alone. The texts are children of the root, which gives them trace paths such as Curtain/Title.
Curtain build_curtain(Engine& e)
{
    auto& root = e.create_object("Curtain");
    root.rect = {{0, 0}, {720, 1280}, true};
    Curtain c{&root, &root.add_component<Image>(), {}};
    for (char const* name : {"Title", "Hint", "Footer"})
        c.texts.push_back(&e.create_object(name, &root).add_component<Text>(name));
    // The fields are filled after the component is added but before the first frame is stepped,
    // which is when on_start runs.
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
    // Steps until the given time after the start is reached. Marks are multiples of dt, so the
    // loop stops exactly on them and not a frame later.
    auto run_to = [&](double since_start) {
        while (engine.time().time < start + since_start)
            engine.step_frame(dt);
    };
    // At 2.75 s the fade is 0.75 s into its 1.5 s, so halfway. The expected alpha of 0.25 rather
    // than 0.5 pins the default easing, which has covered three quarters of the way by then.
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
        // Indexing creates an empty list for a path that was never traced, so the emptiness check
        // must come before front() and back().
        auto const& seen = trace.alpha[path];
        ASSERT_FALSE(seen.empty()) << path;
        EXPECT_EQ(seen.front(), (std::pair<double, std::string>{start + 2.0, "1.00"})) << path;
        EXPECT_EQ(seen.back(), (std::pair<double, std::string>{start + 3.5, "0.00"})) << path;
        EXPECT_NE(std::find(seen.begin(), seen.end(), std::pair<double, std::string>{start + 2.75, "0.25"}), seen.end())
            << path;
    }
    // Uses contains, as indexing would insert the very entry whose absence is being checked.
    EXPECT_FALSE(trace.alpha.contains("Curtain/Footer"));
    EXPECT_EQ(trace.curtain_active, (std::vector<std::pair<double, bool>>{{start + 3.5, false}}));
}

TEST(FadeOut, MissingPartsAreSkippedAndTheCurtainStillGoes)
{
    TweenSystem tweens; // outlives the engine
    Engine engine;
    engine.add_system(tweens, {TweenSystem::stage});
    // The absent image and second text each log an error on purpose, so the log is kept off stderr
    // for the run.
    set_log_to_stderr(false);
    auto& root = engine.create_object("Curtain");
    auto& only = engine.create_object("Only", &root).add_component<Text>("x");
    auto& fade = root.add_component<渐隐消失>();
    fade.幕布 = &root;
    fade.文字 = {&only};
    // 16 frames of 0.25 s make 4 s, which passes the 3.5 s mark even with the first frame spent on
    // the start.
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
    // Two different durations show that the bar follows the latest frame and does not keep the
    // first.
    engine.step_frame(0.25);
    engine.step_frame(0.125);
    EXPECT_FLOAT_EQ(bar.slider->value(), 0.125f);
}

TEST(PortraitLock, LocksThroughTheDeviceProfile)
{
    Engine engine;
    // The device profile is shared beyond this engine. It is set to another value first so that
    // the change can be seen, and restored at the end for other tests.
    device().orientation = ScreenOrientation::auto_rotation;
    set_log_to_stderr(false);
    engine.create_object("Lock").add_component<sp>();
    set_log_to_stderr(true);
    EXPECT_EQ(device().orientation, ScreenOrientation::portrait);
    device().orientation = ScreenOrientation::auto_rotation;
}

// On screen: a black curtain image over the top half of a white page and two
// red texts below it; the third text stays as it was.
TEST(FadeOut, TheFadeIsOnScreen)
{
    TweenSystem tweens;
    Renderer renderer(RendererOptions{120, 120, {}});
    Engine engine;
    engine.set_screen_size({120, 120});
    engine.add_system(tweens, {TweenSystem::stage});
    engine.add_system(renderer, {FrameStage::render});
    auto ui = [&](char const* name, SceneObject* parent, glm::vec2 pos, glm::vec2 size) -> SceneObject& {
        auto& o = engine.create_object(name, parent);
        o.rect = {pos, size, true};
        return o;
    };
    auto& page = ui("Page", nullptr, {0, 0}, {120, 120});
    page.add_component<Canvas>();
    page.add_component<Image>().color = {1, 1, 1, 1};
    auto& curtain = ui("Curtain", nullptr, {0, 0}, {120, 120});
    curtain.add_component<Canvas>().sorting_order = 1;
    // Positions are offsets from the screen centre with y upwards. A centre 30 above the middle
    // and a height of 60 cover pixel rows 0 to 59, counted from the top.
    auto& cover = ui("Cover", &curtain, {0, 30}, {120, 60}).add_component<Image>();
    cover.color = {0, 0, 0, 1};
    std::vector<Text*> texts;
    float x = -40;
    for (char const* name : {"A", "B", "C"}) {
        // A centre at y = -35 lies at pixel row 60 + 35 = 95, so the 40-pixel box spans rows 75 to
        // 114. With x at -40, 0 and 40 the boxes start at columns 0, 40 and 80, the rectangles
        // sampled below.
        auto& t = ui(name, &curtain, {x, -35}, {40, 40}).add_component<Text>("■");
        t.color = {1, 0, 0, 1};
        t.font_size = 30;
        texts.push_back(&t);
        x += 40;
    }
    auto& fade = curtain.add_component<渐隐消失>();
    fade.幕布 = &curtain;
    fade.画布 = &cover;
    fade.文字 = texts;

    // Green of the darkest pixel in a screen rectangle: 0 where red or black
    // is drawn opaque, 255 where the white page shows.
    auto min_green = [&](int left, int top, int w, int h) {
        int g = 255;
        FrameView f = renderer.frame();
        for (int y = top; y < top + h; ++y)
            for (int px = left; px < left + w; ++px)
                g = std::min(g, static_cast<int>(f.at(px, y) >> 8 & 0xff));
        return g;
    };
    constexpr double dt = 0.25;
    engine.step_frame(dt);
    double start = engine.time().time;
    struct Mark {
        double at;
        // At alpha 0.25 the white page contributes 255 × 0.75 = 191.25, hence 191; the tolerance
        // of 3 absorbs rounding in the blend.
        int green; // 255 × (1 − alpha)
    } marks[] = {{1.0, 0}, {2.0, 0}, {2.75, 191}, {3.5, 255}};
    for (Mark const& m : marks) {
        while (engine.time().time < start + m.at)
            engine.step_frame(dt);
        SCOPED_TRACE(m.at);
        EXPECT_NEAR(min_green(10, 10, 100, 40), m.green, 3) << "the curtain image";
        EXPECT_NEAR(min_green(0, 75, 40, 40), m.green, 3) << "the first text";
        EXPECT_NEAR(min_green(40, 75, 40, 40), m.green, 3) << "the second text";
        // This text never fades, so its green jumps from 0 straight to 255 when the whole curtain
        // is switched off.
        EXPECT_NEAR(min_green(80, 75, 40, 40), m.at < 3.5 ? 0 : 255, 3)
            << "the third text: opaque, then gone with the curtain";
    }
    engine.remove_system(renderer);
}
