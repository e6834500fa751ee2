#include "startup/login.hpp"

#include "engine/base/log.hpp"
#include "core/bootstrap.hpp"
#include "startup/self_update_test_support.hpp"
#include "startup/version_settor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace reef;
using namespace reef::test;

namespace {

class SelfUpdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_log_to_stderr(false);
        // The process id keeps parallel runs apart. It can be reused, so whatever an earlier run
        // left under the same name is removed first.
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
            // Without this link a downloaded hot patch ends as a failure, because the routine has
            // nobody to hand the archive to.
            m_gate->hot_update = m_settor;
            m_bar = &e.create_object("LoadingBar");
            m_bar->add_component<Slider>();
            // Starts hidden, so that finding it active in update() proves the routine showed it.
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
        // No frame has run yet: start_routine carries the routine to its first wait, and the bar
        // must be on by then.
        EXPECT_TRUE(m_bar->active_self());
        // Either condition ends the wait. After a failure the retry routine keeps the count above
        // zero until "Login" loads. A failed ASSERT here leaves only this helper, so the calling
        // test goes on.
        ASSERT_TRUE(
            run_until(m_engine, [&] { return m_engine.scene_name() != "start" || m_engine.routine_count() == 0; }));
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
        // The text before the first dot is compared as a whole string. "100" has no dot and counts
        // as major 100, so 100.5 is a hot patch; "1000" merely begins with "100" and gets the APK,
        // as does the lower 99.
        char const* file;
    } cases[] = {
        {"100.00", "100.01", "/hw_hot_update23.zip"}, {"100.00", "99.00", "/hw.apk"},   {"100.00", "101.00", "/hw.apk"},
        {"100", "100.5", "/hw_hot_update23.zip"},     {"100.00", "1000.00", "/hw.apk"},
    };
    for (auto const& c : cases) {
        m_gate->start_routine(m_gate->f_auto_up_apk(c.over, c.nver, source_url()));
        ASSERT_TRUE(m_gate->downloadOperation);
        EXPECT_EQ(m_gate->downloadOperation->url(), source_url() + c.file) << c.over << " -> " << c.nver;
        // Only the address matters here, so the routine is dropped before any frame lets the
        // download go further.
        m_gate->stop_all_routines();
    }
}

TEST_F(SelfUpdate, ProgressTextRoundsHalfToEven)
{
    struct Case {
        float progress;
        // 0.125 gives 12.5, which goes down to the even 12 where rounding half up would show 13;
        // 0.375 gives 37.5, which goes up to the even 38.
        char const* shown;
    } cases[] = {{0.125f, "12"}, {0.375f, "38"}, {0.145f, "14"}, {1.0f, "100"}, {0.0f, "0"}, {0.005f, "0"}};
    for (auto const& c : cases)
        EXPECT_EQ(login::progress_text(c.progress), std::string("โปรดรออย่างอดทนขณะดาวน์โหลดแหล่งข้อมูล ") + c.shown + " %")
            << c.progress;
}

TEST_F(SelfUpdate, ShortDownloadChecksAgainFromLogin)
{
    // One byte under the limit, 10239 against 10240, is already taken for an error page.
    write_file(m_src / "hw_hot_update23.zip", std::string(login::min_update_bytes - 1, 'x'));
    update("100.00", "100.01");
    EXPECT_EQ(m_engine.scene_name(), "Login");
    // The bytes were kept in a ".part" file, which gets the final name only after passing the size
    // check.
    EXPECT_FALSE(fs::exists(m_data.path() / "hw_hot_update23.zip"));
}

TEST_F(SelfUpdate, WrongDigestShowsTheFailureAndTheGateChecksAgain)
{
    // An older archive under the final name must not block the new one; the rename replaces it.
    write_file(m_data.path() / "hw_hot_update23.zip", "left from before");
    // Exactly the limit is long enough, so the download is stored and the refusal comes from the
    // digest.
    std::string bytes(login::min_update_bytes, 'x');
    write_file(m_src / "hw_hot_update23.zip", bytes);
    m_gate->patch_sha256 = std::string(64, 'a'); // as the version reply left it
    std::vector<std::string> texts;
    auto* waiting = m_gate->等待提示;
    // The counter is shared by the whole process, and the short download test also fails on
    // 100.01, so only the difference is compared.
    int const attempts = login::update_attempts("100.01");
    m_gate->start_routine(m_gate->f_auto_up_apk("100.00", "100.01", source_url()));
    // Samples the text after every frame, keeping changes only, so a success text shown briefly
    // before the failure would be caught. The scene is tested first, so that the waiting object is
    // not touched once its scene has been left.
    ASSERT_TRUE(run_until(m_engine, [&] {
        if (m_engine.scene_name() != "start")
            return true;
        auto const& t = waiting->get_component<Text>()->text();
        if (texts.empty() || texts.back() != t)
            texts.push_back(t);
        return false;
    }));
    // Stored and checked, then refused: never the success text, the failure one instead.
    EXPECT_EQ(read_file(m_data.path() / "hw_hot_update23.zip"), bytes);
    EXPECT_EQ(texts.back(), login::update_failed_text);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), std::string(login::update_done_text)), 0);
    EXPECT_EQ(m_engine.scene_name(), "Login");
    EXPECT_EQ(login::update_attempts("100.01"), attempts + 1);
}

TEST_F(SelfUpdate, SuccessTextOnlyOnceThePatchIsRegistered)
{
    fs::path outer = m_src / "outer";
    fs::path inner = m_src / "inner";
    write_file(inner / "libnucore.so", "the core");
    // Incompressible, so the archive is not mistaken for an error page.
    std::mt19937 random(7);
    std::string padding;
    while (padding.size() < login::min_update_bytes)
        padding += static_cast<char>(random());
    write_file(outer / "padding.bin", padding);
    // The patch is an archive within an archive: the library is zipped under a name carrying the
    // running ABI, then packed beside the padding.
    pack(inner, outer / ("lib_" + bootstrap_abi() + "_libnucore.so.zip"));
    pack(outer, m_src / "hw_hot_update23.zip");
    auto bytes = read_file(m_src / "hw_hot_update23.zip");
    // Taken from the finished archive, since the digest covers the packed bytes as they are
    // served.
    m_gate->patch_sha256 = sha256_hex({reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size()});
    update("100.00", "100.02");

    EXPECT_EQ(bootstrap_registered(), m_data.str() + "/Version");
    EXPECT_EQ(m_gate->等待提示->get_component<Text>()->text(), login::update_done_text);
    EXPECT_EQ(read_file(m_data.path() / "Version/patch.sha256"), *m_gate->patch_sha256 + "\n");
}

TEST_F(SelfUpdate, QuitButtonEndsTheAppThroughKillMe)
{
    int kills = 0;
    Bootstrap::set_kill_hook_for_tests([&] { ++kills; });
    EXPECT_TRUE(m_gate->call_operation("kill_me"));
    // The hook refers to the local counter, so it must be cleared before the test returns.
    Bootstrap::set_kill_hook_for_tests({});
    EXPECT_EQ(kills, 1);
}
