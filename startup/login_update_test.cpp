#include "startup/login.hpp"

#include "engine/base/log.hpp"
#include "startup/bootstrap.hpp"
#include "startup/self_update_test_support.hpp"
#include "startup/version_settor.hpp"

#include <gtest/gtest.h>

using namespace reef;
using namespace reef::test;

namespace {

class SelfUpdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_log_to_stderr(false);
        m_src = m_data.path().parent_path() / ("reef-update-src-" + std::to_string(::getpid()));
        fs::remove_all(m_src);
        fs::create_directories(m_src);
        m_engine.register_scene("Login", [](Engine&) {});
        m_engine.register_scene("start", [this](Engine& e) {
            auto& gate = e.create_object("Gate");
            m_status = &gate.add_component<Text>("");
            m_settor = &gate.add_component<VersionSettor>();
            m_settor->text = m_status;
            m_gate = &gate.add_component<login>();
            m_gate->hot_update = m_settor;
            m_bar = &e.create_object("LoadingBar");
            m_bar->add_component<Slider>();
            m_bar->set_active(false);
            m_gate->加载进度条 = m_bar;
            auto& waiting = e.create_object("WaitingHint");
            waiting.add_component<Text>("");
            waiting.set_active(false);
            m_gate->等待提示 = &waiting;
        });
        m_engine.load_scene_now("start");
    }
    void TearDown() override
    {
        fs::remove_all(m_src);
        set_log_to_stderr(true);
    }

    std::string source_url() const { return "file://" + m_src.string(); }

    // Runs the update routine until it has handed on (or reloaded Login).
    void update(std::string const& over, std::string const& nver)
    {
        m_gate->start_routine(m_gate->f_auto_up_apk(over, nver, source_url()));
        EXPECT_TRUE(m_bar->active_self());
        ASSERT_TRUE(run_until(m_engine, [&] {
            return m_engine.scene_name() != "start" || m_engine.routine_count() == 0;
        }));
    }

    UpdateDataDir m_data{"update"};
    fs::path m_src;
    Engine m_engine;
    login* m_gate = nullptr;
    VersionSettor* m_settor = nullptr;
    Text* m_status = nullptr;
    SceneObject* m_bar = nullptr;
};

} // namespace

TEST_F(SelfUpdate, MajorVersionPicksTheFile)
{
    struct Case {
        char const* over;
        char const* nver;
        char const* file;
    } cases[] = {
        {"100.00", "100.01", "/hw_hot_update23.zip"},
        {"100.00", "99.00", "/hw.apk"},
        {"100.00", "101.00", "/hw.apk"},
        {"100", "100.5", "/hw_hot_update23.zip"},
        {"100.00", "1000.00", "/hw.apk"},
    };
    for (auto const& c : cases) {
        m_gate->start_routine(m_gate->f_auto_up_apk(c.over, c.nver, source_url()));
        ASSERT_TRUE(m_gate->downloadOperation);
        EXPECT_EQ(m_gate->downloadOperation->url(), source_url() + c.file) << c.over << " -> " << c.nver;
        m_gate->stop_all_routines();
    }
}

TEST_F(SelfUpdate, ProgressTextRoundsHalfToEven)
{
    struct Case {
        float progress;
        char const* shown;
    } cases[] = {{0.125f, "12"}, {0.375f, "38"}, {0.145f, "14"}, {1.0f, "100"}, {0.0f, "0"}, {0.005f, "0"}};
    for (auto const& c : cases)
        EXPECT_EQ(login::progress_text(c.progress),
                  std::string("โปรดรออย่างอดทนขณะดาวน์โหลดแหล่งข้อมูล ") + c.shown + " %")
            << c.progress;
}

TEST_F(SelfUpdate, ShortDownloadChecksAgainFromLogin)
{
    write_file(m_src / "hw_hot_update23.zip", std::string(login::min_update_bytes - 1, 'x'));
    update("100.00", "100.01");
    EXPECT_EQ(m_engine.scene_name(), "Login");
    EXPECT_FALSE(fs::exists(m_data.path() / "hw_hot_update23.zip"));
}

TEST_F(SelfUpdate, FullSizeDownloadIsStoredAndHandedToTheHotPatch)
{
    write_file(m_data.path() / "hw_hot_update23.zip", "left from before");
    std::string bytes(login::min_update_bytes, 'x');
    write_file(m_src / "hw_hot_update23.zip", bytes);
    m_gate->patch_sha256 = std::string(64, 'a'); // as the version reply left it
    update("100.00", "100.01");

    EXPECT_EQ(m_engine.scene_name(), "start");
    EXPECT_EQ(read_file(m_data.path() / "hw_hot_update23.zip"), bytes);
    EXPECT_FALSE(m_bar->active_self());
    auto* waiting = m_gate->等待提示;
    EXPECT_TRUE(waiting->active_self());
    EXPECT_EQ(waiting->get_component<Text>()->text(), "อัพเดทสำเร็จแล้วโปรดเข้าระบบใหม่");
    // The patch preparation ran with the gate's digest, which these bytes do not match.
    EXPECT_EQ(m_settor->patch_sha256, std::string(64, 'a'));
    EXPECT_EQ(m_status->text(), "\r\n" + m_data.str() + "/Version");
}

TEST_F(SelfUpdate, QuitButtonEndsTheAppThroughKillMe)
{
    int kills = 0;
    Bootstrap::set_kill_hook_for_tests([&] { ++kills; });
    EXPECT_TRUE(m_gate->call_operation("kill_me"));
    Bootstrap::set_kill_hook_for_tests({});
    EXPECT_EQ(kills, 1);
}
