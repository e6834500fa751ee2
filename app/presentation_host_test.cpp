// The hall's screenshots and share through the real host, on both layouts of
// the data directory: a phone's (the default) and a plain --data-dir.
#include "engine/base/child_process_for_tests.hpp"
#include "engine/base/temp_dir_for_tests.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using reef::test::read_file;

namespace {

std::string const script = std::string(REEF_SOURCE_DIR) + "/tools/scenarios/hall_screenshots.scenario";
// The Java VM keeps its memory to the end (see android/jni_test_hooks.cpp).
std::string const no_leak_check = "ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" ";

std::vector<fs::path> files_in(fs::path const& dir)
{
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto const& e : fs::directory_iterator(dir, ec))
        out.push_back(e.path());
    return out;
}

// data: where the app's files end up; pictures: where the screenshots do.
void expect_screenshots(std::string const& env, std::string const& args, fs::path const& data, fs::path const& pictures)
{
    auto r = reef::test::run_command(no_leak_check + env + " " + REEF_BINARY_DIR "/reef --fast --scene init " + args +
                                     " --script " + script + " --max-seconds 60");
    ASSERT_EQ(r.code, 0) << r.out;
    auto shots = files_in(pictures);
    ASSERT_EQ(shots.size(), 1u) << "in " << pictures;
    std::string name = shots[0].filename().string();
    EXPECT_EQ(name.rfind("Screenshot_", 0), 0u) << name;
    EXPECT_EQ(name.size(), std::string("Screenshot_20250305090703.png").size()) << name;
    EXPECT_EQ(read_file(shots[0]).substr(1, 3), "PNG");
    // The gallery index holds the path as the client spelt it (root + "/Pictures/…").
    std::string gallery = read_file(data / "gallery_index.txt");
    EXPECT_NE(gallery.find("//Pictures/Screenshots/" + name), std::string::npos) << gallery;
    EXPECT_EQ(read_file(data / "screenshot.png").substr(1, 3), "PNG");
    std::string chooser = read_file(data / "opened_apps.txt");
    EXPECT_NE(chooser.find("chooser \"Share to developer.\""), std::string::npos) << chooser;
    EXPECT_NE(chooser.find("typ=image/jpeg"), std::string::npos) << chooser;
}

} // namespace

TEST(HallScreenshots, ThePhoneLayoutByDefault)
{
    reef::test::TempDir home("reef-shots-home");
    expect_screenshots("XDG_DATA_HOME=" + home.str(), "", home.path() / "reef/Android/data/com.reef.client/files",
                       home.path() / "reef/Pictures/Screenshots");
}

TEST(HallScreenshots, APlainDataDirectoryIsItsOwnStorageRoot)
{
    reef::test::TempDir data("reef-shots-plain");
    expect_screenshots("", "--data-dir " + data.str(), data.path(), data.path() / "Pictures/Screenshots");
}
