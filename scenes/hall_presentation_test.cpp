// The hall's presentation pieces in one engine: the curtain over the entry,
// the message panel for a lost game connection, closed by its button or by a
// new connection through fun.
#include "scenes/hall_presentation.hpp"

#include "scenes/ui_builder.hpp"
#include "core/temp_data_dir_for_tests.hpp"
#include "engine/base/log.hpp"
#include "engine/base/log_capture_for_tests.hpp"
#include "engine/base/run_frames_for_tests.hpp"
#include "engine/platform/device.hpp"
#include "engine/tween/tween_system.hpp"
#include "net/fun.hpp"
#include "net/loopback_peer_for_tests.hpp"
#include "net/one_client.hpp"
#include "ui/native_share_script.hpp"

#include <gtest/gtest.h>

using namespace reef;

namespace {

class HallPresentation : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_log_to_stderr(false);
        device().data_dir = dir.dir().string();
        engine.add_system(tweens, {TweenSystem::stage});
        auto& canvas = ui::canvas(engine);
        build_hall_presentation(engine, canvas);
        engine.create_object("Http").add_component<fun>();
    }
    void TearDown() override
    {
        if (session)
            session->f_stop();
        av::test = nullptr;
        set_log_to_stderr(true);
    }
    // At least one frame, then frames until pred holds, at most five seconds
    // of wall time.
    bool frames_until(std::function<bool()> const& pred)
    {
        engine.step_frame(1.0 / 60);
        return reef::test::run_frames_until([&] { engine.step_frame(1.0 / 60); }, pred, std::chrono::seconds(5));
    }
    SceneObject* panel() const { return engine.find("MessageCanvas/Panel_info(Clone)"); }
    std::string panel_text() const
    {
        auto* p = panel();
        auto* t = p ? p->find_path("Frame/Text") : nullptr;
        return t ? t->get_component<Text>()->text() : "(no panel)";
    }

    reef::test::TempDataDir dir;
    TweenSystem tweens; // outlives the engine
    Engine engine;
    std::shared_ptr<OneClient> session;
};

} // namespace

TEST_F(HallPresentation, TheCurtainCoversTheEntryAndGoes)
{
    auto* curtain = engine.find("FadeCanvas");
    ASSERT_NE(curtain, nullptr);
    engine.run_frames(60 * 3);
    EXPECT_TRUE(curtain->active_self());
    EXPECT_LT(curtain->find_path("Cover")->get_component<Image>()->color.a, 1) << "fading by 3 s";
    engine.run_frames(60);
    EXPECT_FALSE(curtain->active_self());
}

TEST_F(HallPresentation, ALostConnectionShowsAPanelThatItsButtonOrANewConnectionCloses)
{
    reef::test::Listener listener;
    av::server_ip = "127.0.0.1";
    av::server_port = listener.port();
    session = std::make_shared<OneClient>();
    av::test = session;
    session->f_conn();
    auto peer = listener.accept();
    ASSERT_NE(peer, nullptr);
    engine.run_frames(2);
    EXPECT_EQ(panel(), nullptr);

    peer.reset(); // the server goes away
    ASSERT_TRUE(frames_until([&] { return panel() != nullptr; }));
    EXPECT_EQ(panel_text(), "与游戏服务器的连接已断开");

    // Connected again: fun closes the panel, whose hide takes it away.
    session->f_conn();
    peer = listener.accept();
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(frames_until([&] { return panel() == nullptr; }));

    // The player's own disconnect is no news: no panel.
    session->f_stop();
    ASSERT_TRUE(frames_until([&] { return !session->is_conn(); }));
    engine.run_frames(3);
    EXPECT_EQ(panel(), nullptr);

    session->f_conn();
    peer = listener.accept();
    ASSERT_NE(peer, nullptr);
    engine.run_frames(2);
    peer.reset();
    ASSERT_TRUE(frames_until([&] { return panel() != nullptr; }));
    engine.find("HallMessages")->send_message("f_show_message", std::string("第二条"));
    EXPECT_EQ(panel_text(), "第二条") << "one panel, the newest text";
    panel()->find_path("Frame/CloseButton")->get_component<Button>()->click();
    engine.run_frames(1);
    EXPECT_EQ(panel(), nullptr);
}

TEST_F(HallPresentation, AFailedConnectionSaysWhy)
{
    av::server_ip = "127.0.0.1";
    av::server_port = reef::test::Listener().close_and_keep_port();
    session = std::make_shared<OneClient>();
    av::test = session;
    session->f_conn();
    engine.run_frames(1);
    // The reason in the player's language; the system's words go to the log.
    EXPECT_EQ(panel_text(), "连接游戏服务器失败\n服务器拒绝连接 (服务器未启动?)");
}

TEST_F(HallPresentation, TheButtonsReachTheScreenshotAndShareComponents)
{
    auto* shots = engine.find("Canvas/Shots");
    ASSERT_NE(shots, nullptr);
    engine.find("Canvas/ShotButton")->get_component<Button>()->click();
    EXPECT_NE(shots->get_component<Text>()->text().find("图片保存地址"), std::string::npos);
    EXPECT_NE(engine.find("Canvas/FrameTime")->get_component<Slider>(), nullptr);
    EXPECT_EQ(device().orientation, ScreenOrientation::portrait);
}

// The golden screenshots pin the screenshot names' clock through the
// environment; unset or unreadable, the names keep the local time.
TEST(ScreenshotClock, PinnedOnlyByAReadableTestClock)
{
    set_log_to_stderr(false);
    reef::test::LogCapture log([](LogLevel level, std::string_view) { return level == LogLevel::error; });
    struct Case {
        char const* value; // nullptr: unset
        bool pinned;
        bool error;
    } const cases[] = {
        {nullptr, false, false},
        {"2027-01-02T03:04:05", true, false},
        {"tomorrow", false, true},
    };
    for (auto const& c : cases) {
        log.clear();
        if (c.value)
            ::setenv(pinned_clock_variable, c.value, 1);
        else
            ::unsetenv(pinned_clock_variable);
        auto clock = screenshot_clock();
        CivilTime t = civil_time(clock());
        if (c.pinned) {
            EXPECT_EQ(t, (CivilTime{2027, 1, 2, 3, 4, 5, 0})) << c.value;
        } else {
            EXPECT_LT(std::abs(clock().ticks - now_local().ticks), 60 * DateTime::ticks_per_second)
                << (c.value ? c.value : "unset");
        }
        EXPECT_EQ(log.lines().size(), c.error ? 1u : 0u) << (c.value ? c.value : "unset");
    }
    ::unsetenv(pinned_clock_variable);
    set_log_to_stderr(true);
}
