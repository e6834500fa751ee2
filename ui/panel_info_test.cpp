/*
 * Tests the panel in simulated game time: a real Engine is stepped by fixed frames, and the kill
 * hook counts exits instead of ending the process. Several tests arm a watchdog or an auto-close,
 * advance to a chosen time and check the hides, exits and die_id that result. Others cover the
 * root lookup, clones of the template, closing through fun and the recorded start time.
 */
#include "ui/panel_info.hpp"

#include "engine/base/log.hpp"
#include "engine/base/log_capture_for_tests.hpp"
#include "net/fun.hpp"
#include "core/bootstrap.hpp"
#include "ui/panel_info_template.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace reef;

namespace {

// gtest builds a new fixture object per test, so engine, counter and log capture start fresh. The
// kill hook and the stderr switch live outside the fixture, so TearDown resets them; the hook
// captures this and must not outlive it.
class PanelInfoTest : public ::testing::Test {
protected:
    Engine engine;
    int kills = 0;
    reef::test::LogCapture log;

    void SetUp() override
    {
        Bootstrap::set_kill_hook_for_tests([this] { ++kills; });
        set_log_to_stderr(false);
    }
    void TearDown() override
    {
        set_log_to_stderr(true);
        Bootstrap::set_kill_hook_for_tests({});
    }
    // Quarter-second frames: every whole second is a frame's time exactly.
    void run_until(double t)
    {
        // Stops on the first frame at or past t, and does nothing when t has already been reached.
        while (engine.time().time < t)
            engine.step_frame(0.25);
    }
    Panel_info& panel_on(std::string const& name, SceneObject* parent = nullptr)
    {
        return engine.create_object(name, parent).add_component<Panel_info>();
    }
    int exit_lines() const
    {
        auto const lines = log.lines();
        return static_cast<int>(std::count(lines.begin(), lines.end(), "触发退出手机"));
    }
};

} // namespace

TEST_F(PanelInfoTest, AHideBeforeTwentySecondsDisarmsTheWatchdog)
{
    auto& panel = panel_on("Panel");
    int hides = 0;
    panel.f_callback = [&](Dict d) {
        EXPECT_TRUE(d.empty());
        ++hides;
    };
    panel.wait_long_to_die();
    EXPECT_EQ(panel.die_id, 1);
    // One second is left at 19 s. The hide raises die_id from 1 to 2, so the watchdog that wakes
    // at 20 s with id 1 does nothing.
    run_until(19);
    panel.f_hide_me();
    EXPECT_EQ(panel.die_id, 2);
    EXPECT_EQ(hides, 1);
    run_until(40);
    EXPECT_EQ(kills, 0);
    EXPECT_EQ(exit_lines(), 0);
}

TEST_F(PanelInfoTest, ANewerWatchdogReplacesTheOlderAndFiresTwentySecondsAfterIt)
{
    auto& panel = panel_on("Panel");
    panel.wait_long_to_die();
    run_until(5);
    panel.wait_long_to_die();
    EXPECT_EQ(panel.die_id, 2);
    // Armed at 5 s, the second watchdog is due at 25 s; 24.75 is the last frame before that and
    // lies past the first one's 20 s.
    run_until(24.75);
    EXPECT_EQ(kills, 0) << "the first watchdog is harmless at 20 s";
    run_until(25);
    EXPECT_EQ(kills, 1);
    EXPECT_EQ(exit_lines(), 1);
    run_until(60);
    EXPECT_EQ(kills, 1);
}

TEST_F(PanelInfoTest, WithoutUserCanCloseAHideDoesNothingButCloseStillHides)
{
    auto& panel = panel_on("Panel");
    int hides = 0;
    panel.f_callback = [&](Dict) { ++hides; };
    panel.user_can_close = false;
    panel.wait_long_to_die();
    panel.f_hide_me();
    EXPECT_EQ(hides, 0);
    EXPECT_EQ(panel.die_id, 1);
    EXPECT_EQ(panel.hidden_root(), nullptr);
    run_until(20);
    EXPECT_EQ(kills, 1) << "the blocked hide did not cancel the watchdog";

    // The clock is at 20 s, so this watchdog is due at 40 s. f_close raises die_id from 2 to 3,
    // and running to 45 s shows that no second exit follows.
    panel.user_can_close = false;
    panel.wait_long_to_die();
    panel.f_close();
    EXPECT_TRUE(panel.user_can_close);
    EXPECT_EQ(hides, 1);
    run_until(45);
    EXPECT_EQ(kills, 1);
}

TEST_F(PanelInfoTest, EachAutoCloseHidesWhenItsOwnWaitEnds)
{
    auto& panel = panel_on("Panel");
    std::vector<double> hidden_at;
    panel.f_callback = [&](Dict) { hidden_at.push_back(engine.time().time); };
    panel.user_can_close = false;
    panel.f_auto_close(3);
    EXPECT_TRUE(panel.call_operation("f_auto_close", "5"));
    run_until(10);
    // Steps of 0.25 add up without rounding in binary, so the times compare exactly: 12 frames
    // give 3 and 20 give 5. The first hide does not cancel the second wait.
    EXPECT_EQ(hidden_at, (std::vector<double>{3, 5}));
    EXPECT_EQ(panel.die_id, 2);

    // Text that is not a number closes at once, and says so.
    panel.call_operation("f_auto_close", "soon");
    run_until(11);
    EXPECT_EQ(hidden_at.size(), 3u);
    auto const lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](std::string const& l) { return l.find("\"soon\"") != std::string::npos; }));
}

TEST_F(PanelInfoTest, RoutinesDieWithTheDeactivatedPanel)
{
    auto& panel = panel_on("Panel");
    int hides = 0;
    panel.f_callback = [&](Dict) { ++hides; };
    panel.wait_long_to_die();
    panel.f_auto_close(2);
    // At 1 s neither routine is due (2 s and 20 s), so both are still waiting when the panel is
    // deactivated.
    run_until(1);
    panel.object().set_active(false);
    run_until(30);
    EXPECT_EQ(kills, 0);
    EXPECT_EQ(hides, 0);
}

TEST_F(PanelInfoTest, TheRootIsTheCloneItselfOrElseTheParent)
{
    auto tmpl = make_panel_info_template(engine);
    SceneObject& clone = tmpl->instantiate();
    ASSERT_EQ(clone.name(), "Panel_info(Clone)");
    auto* cloned = clone.get_component<Panel_info>();
    ASSERT_NE(cloned, nullptr);
    cloned->f_hide_me();
    EXPECT_EQ(cloned->hidden_root(), &clone);

    auto& holder = engine.create_object("Holder");
    auto& nested = panel_on("Panel_info", &holder);
    nested.f_hide_me();
    EXPECT_EQ(nested.hidden_root(), &holder) << "a panel not cloned has its parent as root";
    auto& top = panel_on("Top");
    top.f_hide_me();
    EXPECT_EQ(top.hidden_root(), nullptr) << "a top object that is not a clone has no parent";
}

TEST_F(PanelInfoTest, ACloneOfTheTemplateShowsItsTextAndItsButtonHidesIt)
{
    auto tmpl = make_panel_info_template(engine);
    SceneObject& a = tmpl->instantiate();
    SceneObject& b = tmpl->instantiate();
    auto* pa = a.get_component<Panel_info>();
    auto* pb = b.get_component<Panel_info>();
    int a_hides = 0, b_hides = 0;
    pa->f_callback = [&](Dict) { ++a_hides; };
    pb->f_callback = [&](Dict) { ++b_hides; };
    pa->f_set_text("与服务器的连接已断开");
    EXPECT_EQ(a.find_path("Frame/Text")->get_component<Text>()->text(), "与服务器的连接已断开");
    // The sibling and template texts stay empty, which shows that text1 was resolved inside the
    // clone.
    EXPECT_EQ(b.find_path("Frame/Text")->get_component<Text>()->text(), "");
    EXPECT_EQ(tmpl->root().find_path("Frame/Text")->get_component<Text>()->text(), "");

    engine.run_frames(1);
    b.find_path("Frame/CloseButton")->get_component<Button>()->click();
    EXPECT_EQ(a_hides, 0);
    EXPECT_EQ(b_hides, 1);
    EXPECT_EQ(pb->hidden_root(), &b);
}

TEST_F(PanelInfoTest, FunClosesAnActivePanelOnly)
{
    auto& http = engine.create_object("Http").add_component<fun>();
    auto& panel = panel_on("Panel");
    int hides = 0;
    panel.f_callback = [&](Dict) { ++hides; };
    // Blocked, so the hide counted below can come only from a call that lifts the block.
    panel.user_can_close = false;
    panel.wait_long_to_die();
    panel.object().set_active(false);
    http.f_close_panel_info(&panel.object());
    http.f_close_panel_info(nullptr);
    EXPECT_EQ(hides, 0);
    panel.object().set_active(true);
    http.f_close_panel_info(&panel.object());
    EXPECT_EQ(hides, 1);
    EXPECT_TRUE(panel.user_can_close);
}

TEST_F(PanelInfoTest, StartRecordsTheLocalTime)
{
    auto& panel = panel_on("Panel");
    // The first frame runs on_start; clock readings on both sides of it bracket show_time, whose
    // exact value cannot be known in advance.
    DateTime before = now_local();
    engine.run_frames(1);
    EXPECT_GE(panel.show_time, before);
    EXPECT_LE(panel.show_time, now_local());
}
