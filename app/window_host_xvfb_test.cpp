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
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using reef::test::Run;

// The limit of 120 seconds is twice the longest --max-seconds passed in these tests, so a hanging
// program should reach its own limit first and still hand back an exit code and output.
Run capture(std::string const& cmd)
{
    reef::test::RunOptions o;
    o.limit = std::chrono::seconds(120);
    return reef::test::run_command(cmd, o);
}

TEST(WindowHost, ShowsTheSameFrameAsHeadless)
{
    reef::test::TempDir tmp("reef-window");
    auto const dir = tmp.str();
    // Both runs play this one script. It waits for FadeCanvas to become inactive before it clicks,
    // and the text check confirms that the click took effect before the screenshot is taken.
    std::ofstream(dir + "/shot.scenario") << "expect-scene init\n"
                                             "wait-active FadeCanvas false\n"
                                             "click Canvas/Relay/ToggleButton\n"
                                             "wait 0.2\n"
                                             "expect-text Canvas/Relay/Mode 中转 开 (无地址, 直连)\n"
                                             "screenshot shot.png\n"
                                             "quit 0\n";
    auto run = [&](std::string const& name, std::string const& wrap, std::string const& display) {
        // Each run works in a directory of its own, because the script names shot.png without a
        // path and the second run would otherwise overwrite the first picture. The data
        // directories are separate too, so neither run starts from what the other saved.
        std::filesystem::create_directories(dir + "/" + name);
        return capture("cd " + dir + "/" + name + " && " + wrap + std::string(REEF_BINARY_DIR) + "/reef " + display +
                       " --fast --scene init --data-dir " + dir + "/data-" + name + " --script " + dir +
                       "/shot.scenario --max-seconds 60");
    };
    auto headless = run("headless", "", "--headless");
    ASSERT_EQ(headless.code, 0) << headless.out;
    // With -a xvfb-run picks a free display number, so runs at the same time do not collide. The
    // virtual screen has room for the 720 x 1280 picture.
    auto window = run("window", "xvfb-run -a -s '-screen 0 1024x1400x24' ", "--window");
    ASSERT_EQ(window.code, 0) << window.out;

    reef::PixelImage a, b;
    std::string error;
    ASSERT_TRUE(reef::try_load_png(dir + "/headless/shot.png", a, error)) << error;
    ASSERT_TRUE(reef::try_load_png(dir + "/window/shot.png", b, error)) << error;
    // The sizes must be settled before the loop: it walks a's pixels and uses the same index in b,
    // so a smaller b would be read past its end.
    ASSERT_EQ(a.width, 720);
    ASSERT_EQ(a.height, 1280);
    ASSERT_EQ(b.width, a.width);
    ASSERT_EQ(b.height, a.height);
    std::size_t differing = 0;
    unsigned long long brightness = 0;
    // Pixels lie row by row, so i % 720 is the column and i / 720 the row. Index 7250 is column 50
    // of row 10 and is left out as part of the bar; 14450 is column 50 of row 20 and is compared.
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        // The hall's frame-time bar (top left) shows each display's own frame duration.
        bool frame_time_bar = i % 720 < 100 && i / 720 < 20;
        differing += !frame_time_bar && a.pixels[i] != b.pixels[i];
        // Adds the three 8-bit channels, so a pixel counts 0 to 765. The bound of 60 below is an
        // average of 20 per channel; without it two equally black pictures would pass.
        brightness += (a.pixels[i] >> 16 & 0xff) + (a.pixels[i] >> 8 & 0xff) + (a.pixels[i] & 0xff);
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(brightness / a.pixels.size(), 60u) << "the hall should not be a black screen";
}

// The script starts the program in the background, waits for its window and clicks once. The
// scenario ends with quit 0 only after the text shows one click, so a click that misses runs into
// the timeout. The closing wait makes the program's exit code the script's own.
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
    // Both variables are removed, so the test also holds on a desktop where a display is
    // available.
    auto r = capture("env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(REEF_BINARY_DIR) +
                     "/reef --window --scene init --max-seconds 5 --data-dir " + tmp.file("data"));
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.out.find("--window: cannot open a window"), std::string::npos) << r.out;
}

} // namespace

namespace {

// xvfb-run around a shell command, on a display tall enough for the screen unscaled.
std::string under_xvfb(std::string const& cmd) { return "xvfb-run -a -s '-screen 0 1024x1400x24' " + cmd; }

TEST(WindowHost, EveryScreenIsReachedByClicksAndTheBackKey)
{
    reef::test::TempDir tmp("reef-window");
    std::string const source = REEF_SOURCE_DIR;
    // The words after the double dash are the command run with the backend: the walk script with
    // the program, a data directory and the trace file as its arguments.
    auto r = capture(under_xvfb("bash " + source + "/tools/devserver/run_with_backend.sh -- bash " + source +
                                "/app/testdata/window_walk.sh " + REEF_BINARY_DIR + "/reef " + tmp.file("data") + " " +
                                tmp.file("trace.jsonl")));
    EXPECT_EQ(r.code, 0) << r.out;
    // The exit code comes through the scripts; this line in the trace shows that the program
    // itself recorded a quit with code 0.
    EXPECT_NE(reef::test::read_file(tmp.file("trace.jsonl")).find(R"("ev":"quit","code":0)"), std::string::npos)
        << "left by the quit panel";
}

// The scale is the smaller of 900 / 720 = 1.25 and 800 / 1280 = 0.625. So x is 225 + 360 * 0.625 =
// 450 and y is 740 * 0.625 = 462.5, clicked at 462. The script pauses after resizing so that the
// program can take in the new size before the click arrives.
TEST(WindowHost, AResizedWindowLetterboxesAndMapsTheClickOntoTheButton)
{
    reef::test::TempDir tmp("reef-window");
    auto const dir = tmp.str();
    std::ofstream(dir + "/click.scenario") << "expect-scene example\n"
                                              "wait-text Canvas/Clicks clicks 1 --timeout 20\n"
                                              "screenshot resized.png\n"
                                              "quit 0\n";
    // 900 x 800: the picture is 450 x 800 between bars of 225 each side, so
    // the button at the screen's (360, 740) shows at the window's (450, 462).
    // A click where the old, stretched mapping put it, (450, 462) of a
    // 720 x 1280 window scaled to 900 x 800 would be (562, 462): it must miss.
    std::ofstream(dir + "/click.sh")
        << "cd " + dir + "\n" + std::string(REEF_BINARY_DIR) + "/reef --window --scene example --data-dir " + dir +
               "/data --script " + dir +
               "/click.scenario --max-seconds 30 &\n"
               "pid=$!\n"
               "wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Reef$' | head -n 1)\n"
               "xdotool windowsize --sync \"$wid\" 900 800\n"
               "sleep 0.5\n"
               "xdotool mousemove --window \"$wid\" 450 462 click 1\n"
               "wait $pid\n";
    auto r = capture(under_xvfb("bash " + dir + "/click.sh"));
    EXPECT_EQ(r.code, 0) << r.out;
}

TEST(WindowHost, ARecordedBattleHasNoClippedSample)
{
    reef::test::TempDir tmp("reef-window");
    auto const dir = tmp.str();
    // The eight seconds start only once Countdown is inactive, so the recording covers the battle
    // itself and not just the wait for it.
    std::ofstream(dir + "/battle.scenario") << "expect-scene 战斗场景0\n"
                                               "wait-active Canvas/Countdown false --timeout 20\n"
                                               "wait-real 8\n"
                                               "quit 0\n";
    // SDL's disk driver writes what the device would play, in the mixer's
    // format (32-bit float, two channels).
    auto r = capture(under_xvfb("env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + dir + "/sound.raw " + REEF_BINARY_DIR +
                                "/reef --window --scene 战斗场景0 --data-dir " + dir + "/data --script " + dir +
                                "/battle.scenario --max-seconds 60"));
    ASSERT_EQ(r.code, 0) << r.out;
    std::ifstream in(dir + "/sound.raw", std::ios::binary);
    std::vector<float> samples;
    float s = 0;
    // Takes the bytes as floats in the machine's own order. The loop ends at the first read that
    // cannot fill a whole float, so an incomplete tail is dropped.
    while (in.read(reinterpret_cast<char*>(&s), sizeof s))
        samples.push_back(s);
    // 48000 * 2 * 5 = 480000 values, which is five seconds of two channels at 48 kHz.
    ASSERT_GT(samples.size(), 48000u * 2 * 5) << "several seconds recorded";
    std::size_t over = 0;
    float peak = 0;
    for (float v : samples) {
        // A float mix can go beyond 1.0, where an output device would clip it; exactly 1.0 still
        // passes. The peak serves the failure message and the lower bound, without which a silent
        // recording would pass.
        over += std::abs(v) > 1.0f;
        peak = std::max(peak, std::abs(v));
    }
    EXPECT_EQ(over, 0u) << "peak " << peak;
    EXPECT_GT(peak, 0.3f) << "the battle is heard: music, volleys, explosions";
}

} // namespace
