#include "startup/login.hpp"

#include "core/pf_files.hpp"
#include "core/temp_data_dir_for_tests.hpp"
#include "engine/base/log.hpp"
#include "engine/base/log_capture_for_tests.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace reef;
namespace fs = std::filesystem;

namespace {

class LoginGate : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The scenes are empty, so a decision that loads "Login" does not build a second gate that
        // would start its own check.
        m_engine.register_scene("Login", [](Engine&) {});
        m_engine.register_scene("init", [](Engine&) {});
        m_engine.register_scene("start", [](Engine&) {});
        m_engine.load_scene_now("start");
        m_gate = &m_engine.create_object("Gate").add_component<login>();
    }
    void touch(std::string const& name) { std::ofstream(m_dir / name) << "x"; }
    // The scene the decision asked for, once the frame ends.
    std::string decide(Dict d)
    {
        m_gate->f_update_callback(std::move(d));
        m_engine.run_frames(1);
        return m_engine.scene_name();
    }

    // Declared before m_engine and so destroyed after it: the directory outlives the gate that
    // works in it.
    test::TempDataDir m_data;
    fs::path const m_dir = m_data.dir();
    Engine m_engine;
    login* m_gate = nullptr;
};

} // namespace

TEST_F(LoginGate, DecisionTable)
{
    set_log_to_stderr(false);
    struct Case {
        Dict reply;
        std::string scene;
        bool update_started;
    } cases[] = {
        {{}, "Login", false},
        {{{"ret", "no"}, {"ver", "100.00"}}, "Login", false},
        {{{"ret", "OK"}}, "Login", false},
        {{{"ret", "ok"}, {"ver", "100.00"}, {"up_apk_url", "https://u"}}, "init", false},
        {{{"ret", "ok"}, {"ver", "100.01"}}, "init", false},
        {{{"ret", "ok"}, {"ver", "99.00"}, {"up_apk_url", "https://u"}}, "start", true},
        {{{"ret", "ok"}}, "start", false},
    };
    reef::test::LogCapture log;
    for (auto const& c : cases) {
        m_engine.load_scene_now("start");
        m_gate = &m_engine.create_object("Gate").add_component<login>();
        touch("hw.apk");
        touch("hw_hot_update23.zip");
        int before = log.count("f_auto_up_apk");
        EXPECT_EQ(decide(c.reply), c.scene) << c.reply.value_or_empty("ver");
        EXPECT_EQ(log.count("f_auto_up_apk") - before, c.update_started ? 1 : 0);
        bool ok = c.reply.value_or_empty("ret") == "ok";
        // Leftovers go exactly when the back end said ok.
        EXPECT_EQ(fs::exists(m_dir / "hw.apk"), !ok);
        EXPECT_EQ(fs::exists(m_dir / "hw_hot_update23.zip"), !ok);
    }
    set_log_to_stderr(true);
}

TEST_F(LoginGate, SettingsFileRecordsThePackageIdOnlyWhenItDiffers)
{
    // Absent: created with one member.
    m_gate->on_start();
    // No frame runs here, so the file must be written before on_start returns. The int 64 is
    // stored as a JSON string.
    EXPECT_EQ(pf::f_read_file(av::ini_file), R"({"pack_up_id":"64"})");

    // Equal: not rewritten (the extra spacing stays).
    pf::f_write_file(av::ini_file, R"({"pack_up_id": "64", "other": "x"})");
    m_gate->on_start();
    EXPECT_EQ(pf::f_read_file(av::ini_file), R"({"pack_up_id": "64", "other": "x"})");

    // Different: rewritten, other members kept in place.
    pf::f_write_file(av::ini_file, R"({"other":"x","pack_up_id":"63"})");
    m_gate->on_start();
    EXPECT_EQ(pf::f_read_file(av::ini_file), R"({"other":"x","pack_up_id":"64"})");

    // Malformed: replaced by a fresh dictionary.
    pf::f_write_file(av::ini_file, "{oops");
    m_gate->on_start();
    EXPECT_EQ(pf::f_read_file(av::ini_file), R"({"pack_up_id":"64"})");
}
