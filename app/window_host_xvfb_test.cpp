// The host in a window under a virtual X server shows the frame the renderer
// drew: the same scenario headless and in the window gives the same
// screenshot, read back from the window's own surface.
#include "engine/base/child_process_for_tests.hpp"
#include "engine/base/temp_dir_for_tests.hpp"
#include "engine/render/png_file.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

using reef::test::Run;

// The limit lies above the --max-seconds of the hosts started here (at most 60), so a stuck host
// normally ends itself first and its output can still be shown.
Run capture(std::string const& cmd)
{
    reef::test::RunOptions o;
    o.limit = std::chrono::seconds(120);
    return reef::test::run_command(cmd, o);
}

// Runs one scenario twice, compares the two PNG files pixel by pixel, and then checks the
// brightness, because two equally black pictures would also match.
TEST(WindowHost, ShowsTheSameFrameAsHeadless)
{
    reef::test::TempDir tmp("reef-window");
    auto const dir = tmp.str();
    // The script waits until FadeCanvas is inactive before it clicks, so the screenshot does not
    // depend on how far a fade has come.
    std::ofstream(dir + "/shot.scenario") << "expect-scene init\n"
                                             "wait-active FadeCanvas false\n"
                                             "click Canvas/Relay/ToggleButton\n"
                                             "wait 0.2\n"
                                             "expect-text Canvas/Relay/Mode 中转 开 (无地址, 直连)\n"
                                             "screenshot shot.png\n"
                                             "quit 0\n";
    // The screenshot's name is relative, so each run works in its own directory and cannot
    // overwrite the other's picture. Separate data directories keep state saved by the first run
    // out of the second.
    auto run = [&](std::string const& name, std::string const& wrap, std::string const& display) {
        std::filesystem::create_directories(dir + "/" + name);
        return capture("cd " + dir + "/" + name + " && " + wrap + std::string(REEF_BINARY_DIR) + "/reef " + display +
                       " --fast --scene init --data-dir " + dir + "/data-" + name + " --script " + dir +
                       "/shot.scenario --max-seconds 60");
    };
    auto headless = run("headless", "", "--headless");
    ASSERT_EQ(headless.code, 0) << headless.out;
    // The -a option picks a free display number, so parallel runs do not collide. The virtual
    // screen is larger than the 720 by 1280 picture in both directions.
    auto window = run("window", "xvfb-run -a -s '-screen 0 1024x1400x24' ", "--window");
    ASSERT_EQ(window.code, 0) << window.out;

    reef::PixelImage a, b;
    std::string error;
    ASSERT_TRUE(reef::try_load_png(dir + "/headless/shot.png", a, error)) << error;
    ASSERT_TRUE(reef::try_load_png(dir + "/window/shot.png", b, error)) << error;
    ASSERT_EQ(a.width, 720);
    ASSERT_EQ(a.height, 1280);
    // Equal sizes must be certain before the loop, which uses one index for both pictures.
    ASSERT_EQ(b.width, a.width);
    ASSERT_EQ(b.height, a.height);
    std::size_t differing = 0;
    unsigned long long brightness = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        // The hall's frame-time bar (top left) shows each display's own frame duration.
        bool frame_time_bar = i % 720 < 100 && i / 720 < 20;
        // With a width of 720 the remainder is the column and the quotient the row: index 3650 is
        // column 50, row 5, inside the skipped 100 by 20 corner.
        differing += !frame_time_bar && a.pixels[i] != b.pixels[i];
        // Adds the three colour channels and leaves out the top byte. A pixel thus counts 0 to
        // 765, and a uniform grey of 20 averages 60, just too dark for the check below.
        brightness += (a.pixels[i] >> 16 & 0xff) + (a.pixels[i] >> 8 & 0xff) + (a.pixels[i] & 0xff);
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(brightness / a.pixels.size(), 60u) << "the hall should not be a black screen";
}

// Sends a real mouse click through the X server, so the path from window event to button is
// tested, not just the scenario's own click command.
TEST(WindowHost, AMouseClickInTheWindowPressesTheButton)
{
    reef::test::TempDir tmp("reef-window");
    auto const dir = tmp.str();
    std::ofstream(dir + "/click.scenario") << "expect-scene example\n"
                                              "wait-text Canvas/Clicks clicks 1 --timeout 20\n"
                                              "quit 0\n";
    // The example's button is at the screen's (360, 740); the window is not
    // scaled on a display this tall.
    std::ofstream(dir + "/click.sh")
        << std::string(REEF_BINARY_DIR) + "/reef --window --scene example --data-dir " + dir + "/data --script " + dir +
               "/click.scenario --max-seconds 30 &\n"
               "pid=$!\n"
               "wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Reef$' | head -n 1)\n"
               "xdotool mousemove --window \"$wid\" 360 740 click 1\n"
               "wait $pid\n";
    auto r = capture("xvfb-run -a -s '-screen 0 1024x1400x24' bash " + dir + "/click.sh");
    EXPECT_EQ(r.code, 0) << r.out;
}

TEST(WindowHost, WithoutADisplayTheWindowIsAUsageError)
{
    reef::test::TempDir tmp("reef-window");
    // Both variables are removed so that the test also holds on a desktop machine, where the host
    // would otherwise find a display.
    auto r = capture("env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(REEF_BINARY_DIR) +
                     "/reef --window --scene init --max-seconds 5 --data-dir " + tmp.file("data"));
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.out.find("--window: cannot open a window"), std::string::npos) << r.out;
}

} // namespace
