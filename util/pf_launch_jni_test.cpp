#include "util/pf_launch.hpp"

#include "engine/platform/device.hpp"
#include "engine/base/log.hpp"
#include "engine/base/log_capture_for_tests.hpp"
#include "engine/base/temp_dir_for_tests.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class PfLaunch : public ::testing::Test {
protected:
    static void SetUpTestSuite() { reef::set_log_to_stderr(false); }
    void SetUp() override
    {
        reef::device().data_dir = m_dir.string();
        reef::device().package_identifier = "com.reef.client";
        std::ofstream(m_dir / "installed_apps.txt") << "com.tencent.mm\ncom.eg.android.AlipayGphone\n";
    }
    std::string opened() const { return reef::test::read_file(m_dir / "opened_apps.txt"); }

    reef::test::TempDir m_tmp{"reef-pf-launch"};
    fs::path const m_dir = m_tmp.path();
    reef::test::LogCapture m_log;
};

TEST_F(PfLaunch, InstalledAppsAreStartedAndTheShortcutsNameTheirApps)
{
    pf::openPackage("com.tencent.mm");
    pf::f_go_zfb();
    pf::f_go_wx();
    EXPECT_EQ(opened(), "com.tencent.mm\ncom.eg.android.AlipayGphone\ncom.tencent.mm\n");
}

TEST_F(PfLaunch, MissingAbsentOrEmptyNamesStartNothingAndReportNothing)
{
    pf::openPackage("com.not.installed");
    pf::openPackage(std::nullopt);
    pf::openPackage("");
    EXPECT_FALSE(fs::exists(m_dir / "opened_apps.txt"));
    EXPECT_EQ(m_log.lines(reef::LogLevel::error).size(), 0u);
}

} // namespace
