// The screenshot and share components against the desktop stand-ins of
// Android's media scanner and share chooser, through the real Java bridge.
#include "ui/capture_screenshot_mgr.hpp"
#include "ui/native_share_script.hpp"
#include "ui/screen_grab.hpp"

#include "engine/base/log.hpp"
#include "engine/base/log_capture_for_tests.hpp"
#include "engine/base/main_queue.hpp"
#include "engine/base/temp_dir_for_tests.hpp"
#include "engine/java/java_bridge.hpp"
#include "engine/java/java_messages.hpp"
#include "engine/java/java_test_support.hpp"
#include "engine/platform/device.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/screen_capture.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using namespace reef;

namespace {

using reef::test::read_file;

// Builds a local-kind reading with a zero fraction. make_date_time answers nullopt for a field out
// of range and the result is dereferenced unchecked, so callers must pass a real calendar date and
// time.
DateTime local(int y, int mo, int d, int h, int mi, int s)
{
    return *make_date_time({y, mo, d, h, mi, s, 0}, DateTimeKind::local);
}

// Each test gets a temporary directory posing as a device, an 8 by 6 screen and a capture of the
// error log. The screen grab, the focus handler, the device's data directory and the Java activity
// slot are process-wide, so whatever a test changes there has to be put back or set anew by the
// next SetUp.
class ScreenshotShare : public ::testing::Test {
protected:
    static void SetUpTestSuite() { use_test_class_path(); }

    void SetUp() override
    {
        set_log_to_stderr(false);
        m_errors.clear();
        // The path holds "Android" after "sd/", so storage_root cuts it to m_tmp/sd/ and pictures
        // land beside the app's tree, not inside it.
        use_data_dir(m_tmp / "sd/Android/data/com.reef.client/files");
        // Saved before a test body can replace either function; TearDown copies the pair back.
        m_saved_grab = screen_grab();
        // Small, with unequal sides: a plain capture gives "8x6", one at twice the size "16x12",
        // and swapped sides would show.
        engine.set_screen_size({8, 6});
        set_java_focus_handler([this](bool focused) { engine.set_focus(focused); });
        // Work already waiting on the main queue runs now rather than during the test's own
        // frames.
        run_main_queue();
    }
    void TearDown() override
    {
        // The handler captures this, so it must be gone before the fixture and its engine are
        // destroyed.
        set_java_focus_handler({});
        screen_grab() = m_saved_grab;
        // Some tests call "clear" on the slot and finish without the activity; without this the
        // next test would start in that state.
        JavaClass("reef.probe.ActivitySlot").call_static("restore");
        set_log_to_stderr(true);
    }
    // Creates the directory and points both the fixture and device() at it. A test that wants
    // another place calls this before the component takes its screenshot.
    void use_data_dir(fs::path const& dir)
    {
        data = dir;
        fs::create_directories(data);
        device().data_dir = data.string();
    }
    bool logged(std::string const& part) const
    {
        return m_errors.count(part) > 0;
    }
    std::vector<std::string> errors() const { return m_errors.lines(); }

    reef::test::TempDir m_dir{"reef-shots"};
    // Initialised from m_dir, so it must stay declared after it. The engine is declared later
    // still and is therefore destroyed before the directory.
    fs::path const m_tmp = m_dir.path();
    Engine engine;
    fs::path data;
    // Keeps error lines only, so an empty errors() means no error was logged, whatever was logged
    // at other levels.
    reef::test::LogCapture m_errors{[](LogLevel level, std::string_view) { return level == LogLevel::error; }};

private:
    ScreenGrab m_saved_grab;
};

// Faults and flows without drawing: the frame is a known pattern, the file its size.
void use_pattern_grab()
{
    // Width and height scale with super: the 8 by 6 screen at 2 becomes 16 by 12, which is 16 * 12
    // * 3 = 576 bytes. Each byte is its index modulo 256.
    screen_grab().capture = [](Engine& e, int super, ScreenPicture& out, std::string&) {
        out.width = static_cast<int>(e.screen_size().x) * super;
        out.height = static_cast<int>(e.screen_size().y) * super;
        out.rgb.assign(static_cast<std::size_t>(out.width) * out.height * 3, 0);
        for (std::size_t i = 0; i < out.rgb.size(); ++i)
            out.rgb[i] = static_cast<std::uint8_t>(i);
        return true;
    };
    // Writes the picture's size as text, so read_file shows which super_size was asked for. The
    // pixels are not looked at.
    screen_grab().write_png = [](ScreenPicture const& p, fs::path const& path, std::string& error) {
        std::ofstream f(path, std::ios::binary);
        f << p.width << "x" << p.height;
        // Also catches a file that could not be opened, as in a folder that does not exist: output
        // to such a stream leaves it failed. The folder must therefore be made before this
        // function is called.
        if (!f) {
            error = "cannot write " + path.string();
            return false;
        }
        return true;
    };
}

} // namespace

TEST(ScreenshotName, TheStampHasAllItsDigitsFromOneReading)
{
    CaptureScreenshotMgr mgr;
    // The last two rows catch missing zero padding: 11 January and 1 November would both shorten
    // to "2025111". The first row has every field at its upper end.
    struct Case {
        DateTime at;
        char const* stamp;
    } cases[] = {
        {local(2024, 12, 31, 23, 59, 59), "20241231235959"},
        {local(2025, 1, 2, 3, 4, 5), "20250102030405"},
        {local(2025, 1, 11, 10, 0, 0), "20250111100000"},
        {local(2025, 11, 1, 10, 0, 0), "20251101100000"},
    };
    for (auto const& c : cases) {
        int reads = 0;
        mgr.clock = [&] {
            ++reads;
            return c.at;
        };
        EXPECT_EQ(mgr.GetCurTime(), c.stamp);
        // A second reading could fall in the next second. Just after 23:59:59 on 31 December that
        // would mix fields of two different years in one name.
        EXPECT_EQ(reads, 1);
    }
}

TEST_F(ScreenshotShare, CaptureSavesUnderTheStorageRootScansAndReports)
{
    use_pattern_grab();
    auto& o = engine.create_object("Shots");
    auto& mgr = o.add_component<CaptureScreenshotMgr>();
    auto& status = o.add_component<Text>("状态");
    mgr.text = &status;
    mgr.clock = [] { return local(2025, 1, 2, 3, 4, 5); };

    mgr.CaptureScreenshot();
    std::string root = (m_tmp / "sd").string() + "/";
    // The root ends with a slash and _path begins with one, so the joined text has "//". The file
    // system takes it as one slash, but the status and the gallery index are compared as text and
    // must keep both.
    std::string full = root + "/Pictures/Screenshots/Screenshot_20250102030405.png";
    EXPECT_EQ(mgr._name, "Screenshot_20250102030405.png");
    EXPECT_EQ(mgr._path, "/Pictures/Screenshots/");
    EXPECT_EQ(status.text(), "状态\r\n图片保存地址" + full) << "written at once, before the file";
    // The call only announces the path; the file appears while later frames run.
    EXPECT_FALSE(fs::exists(full));

    engine.run_frames(3);
    EXPECT_EQ(read_file(full), "8x6") << "a fresh device gets its pictures folder";
    EXPECT_EQ(read_file(data / "gallery_index.txt"), full + "\n");
    EXPECT_EQ(status.text(), "状态\r\n图片保存地址" + full + "\r\n刷新相册 " + full);
    EXPECT_TRUE(errors().empty()) << errors().front();
}

TEST_F(ScreenshotShare, CapturesInOneSecondKeepEveryFile)
{
    use_pattern_grab();
    auto& mgr = engine.create_object("Shots").add_component<CaptureScreenshotMgr>();
    mgr.clock = [] { return local(2025, 11, 1, 10, 0, 0); };
    mgr.CaptureScreenshot();
    // No file exists yet, so looking on disk alone would give this capture the first one's name.
    // The third capture below covers the opposite case, where the earlier names are already files.
    mgr.CaptureScreenshot(); // before the first is written
    engine.run_frames(3);
    mgr.CaptureScreenshot(); // after: the name is on disk
    engine.run_frames(3);
    fs::path dir = m_tmp / "sd/Pictures/Screenshots";
    for (char const* name :
         {"Screenshot_20251101100000.png", "Screenshot_20251101100000_2.png", "Screenshot_20251101100000_3.png"})
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    // Exactly three entries: no capture replaced another, and nothing extra was left beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 3);
}

TEST_F(ScreenshotShare, ADataDirectoryWithoutAndroidIsItsOwnStorageRoot)
{
    use_pattern_grab();
    // Replaces the directory from SetUp. Without "Android" in it the root is the path plus "/",
    // and _path's own leading slash again makes "//".
    use_data_dir(m_tmp / "plain");
    auto& mgr = engine.create_object("Shots").add_component<CaptureScreenshotMgr>();
    mgr.CaptureScreenshot();
    engine.run_frames(3);
    std::string full = data.string() + "//Pictures/Screenshots/" + mgr._name;
    EXPECT_EQ(read_file(full), "8x6");
    EXPECT_EQ(read_file(data / "gallery_index.txt"), full + "\n");
}

TEST_F(ScreenshotShare, AnUnwritableFolderOrAFailingScannerIsLoggedAndNothingElse)
{
    use_pattern_grab();
    auto& o = engine.create_object("Shots");
    auto& mgr = o.add_component<CaptureScreenshotMgr>();
    auto& status = o.add_component<Text>("");
    mgr.text = &status;
    // A file where the pictures folder should be.
    std::ofstream(m_tmp / "sd/Pictures") << "not a folder";
    mgr.CaptureScreenshot();
    engine.run_frames(3);
    EXPECT_TRUE(logged("cannot make the folder")) << (errors().empty() ? "" : errors().front());
    EXPECT_FALSE(fs::exists(data / "gallery_index.txt")) << "no scan after a failed write";
    EXPECT_EQ(status.text().find("刷新相册"), std::string::npos);
    EXPECT_TRUE(status.text().starts_with("\r\n图片保存地址")) << status.text();
    EXPECT_NE(status.text().find(mgr._name + "\r\n图片保存失败 cannot make the folder"), std::string::npos)
        << "the failure follows the path line: " << status.text();
    // Emptied so that the search for the scan line after the next capture sees only that capture's
    // text.
    status.set_text("");

    fs::remove(m_tmp / "sd/Pictures");
    m_errors.clear();
    JavaClass("reef.probe.ActivitySlot").call_static("clear"); // the scanner needs a context
    mgr.CaptureScreenshot();
    engine.run_frames(3);
    // The picture is kept although the scan failed: the scan comes after the write and does not
    // undo it.
    EXPECT_TRUE(fs::exists(m_tmp / "sd/Pictures/Screenshots" / mgr._name));
    EXPECT_TRUE(logged("the media scanner was not told")) << (errors().empty() ? "" : errors().front());
    EXPECT_EQ(status.text().find("刷新相册"), std::string::npos);

    // A failed capture: no file, no scan, and the next one works again.
    m_errors.clear();
    // With the activity back, a missing index can only come from the failed capture. The check
    // also relies on neither earlier attempt having written gallery_index.txt.
    JavaClass("reef.probe.ActivitySlot").call_static("restore");
    screen_grab().capture = [](Engine&, int, ScreenPicture&, std::string& error) {
        error = "no frame";
        return false;
    };
    mgr.CaptureScreenshot();
    engine.run_frames(3);
    EXPECT_TRUE(logged("no frame"));
    EXPECT_FALSE(fs::exists(data / "gallery_index.txt"));
}

// With the engine's PNG writer on a full disk: the status says so after the
// path line, and no temporary file is left in the pictures folder.
TEST_F(ScreenshotShare, AWriteOnAFullDiskIsShownAsFailedAndLeavesNoFile)
{
    use_pattern_grab();
    // Only the writer is the engine's own; the capture stays the pattern, so no renderer is
    // needed.
    screen_grab().write_png = default_screen_grab().write_png;
    auto& o = engine.create_object("Shots");
    auto& mgr = o.add_component<CaptureScreenshotMgr>();
    auto& status = o.add_component<Text>("");
    mgr.text = &status;
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // By default SIGXFSZ ends the process when a write passes the file size limit. Ignored, the
    // write fails with EFBIG instead, whose text is the "File too large" checked below.
    auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit full = old;
    // Only the soft limit drops, to 16 bytes, so the process may raise it again afterwards. It
    // holds for every file the process writes, hence it is lifted right after the frames and
    // before the checks.
    full.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &full);
    mgr.CaptureScreenshot();
    engine.run_frames(3);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, old_handler);
    fs::path const folder = m_tmp / "sd/Pictures/Screenshots";
    // is_empty throws for a path that does not exist, so this also needs the folder to have been
    // made before the write failed.
    EXPECT_TRUE(fs::is_empty(folder)) << "neither the picture nor its temporary file";
    std::string const path_line = "\r\n图片保存地址" + (m_tmp / "sd").string() + "//Pictures/Screenshots/" + mgr._name;
    EXPECT_TRUE(status.text().starts_with(path_line + "\r\n图片保存失败 screenshot not saved: cannot write "))
        << status.text();
    EXPECT_NE(status.text().find("File too large"), std::string::npos) << status.text();
    EXPECT_EQ(status.text().find("刷新相册"), std::string::npos);
}

// In the engine's editor the share has no chooser: it waits only for the
// focus, so it ends right after the capture's 0.3 s.
TEST_F(ScreenshotShare, InTheEditorTheShareOpensNoChooser)
{
    use_pattern_grab();
    auto& overlay = engine.create_object("ShareOverlay");
    auto& share = engine.create_object("Share").add_component<NativeShareScript>();
    share.CanvasShareObj = &overlay;
    engine.set_focus(true);
    // TearDown does not reset this flag, so it is cleared right after the loop, ahead of the
    // checks.
    device().in_editor = true;
    share.OnShareBtnPress();
    int frames = 0;
    // At most 30 steps of 0.1 s, so a share that never ends fails the check below instead of
    // hanging the test.
    for (; frames < 30 && share.isProcessing; ++frames)
        engine.step_frame(0.1);
    device().in_editor = false;
    EXPECT_FALSE(share.isProcessing);
    // Five steps are 0.5 s, which leaves a little slack over 0.3 s, while a wait of 1.3 s would
    // take about 13.
    EXPECT_LE(frames, 5) << "0.3 s, not 1.3 s";
    EXPECT_FALSE(overlay.active_self());
    EXPECT_EQ(read_file(data / "screenshot.png"), "16x12");
    EXPECT_FALSE(fs::exists(data / "opened_apps.txt")) << "no Intent, no chooser";
    EXPECT_TRUE(errors().empty()) << errors().front();
}

TEST_F(ScreenshotShare, OneChooserForTwoPressesOverlayUntilFocusReturns)
{
    use_pattern_grab();
    auto& overlay = engine.create_object("ShareOverlay");
    overlay.set_active(false);
    auto& share = engine.create_object("Share").add_component<NativeShareScript>();
    share.CanvasShareObj = &overlay;

    share.OnShareBtnPress();
    EXPECT_TRUE(share.isProcessing) << "set before the press returns";
    // Pressed while the first share is in progress. The single line in opened_apps.txt further
    // down shows that it started nothing.
    share.OnShareBtnPress();
    EXPECT_TRUE(overlay.active_self());

    std::vector<bool> focus_seen;
    for (int i = 0; i < 30 && share.isProcessing; ++i) {
        engine.step_frame(0.1);
        focus_seen.push_back(share.isFocus);
        // Checked after every frame, so the overlay may neither close early nor outlast the share
        // by a frame.
        EXPECT_EQ(overlay.active_self(), share.isProcessing);
    }
    EXPECT_FALSE(share.isProcessing);
    EXPECT_FALSE(overlay.active_self());
    EXPECT_TRUE(share.isFocus);
    // Focus must have been lost at some point; otherwise the true value above could mean that it
    // never left.
    EXPECT_NE(std::find(focus_seen.begin(), focus_seen.end(), false), focus_seen.end());

    EXPECT_EQ(read_file(data / "screenshot.png"), "16x12") << "twice the screen";
    std::string line = read_file(data / "opened_apps.txt");
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << "one chooser: " << line;
    // A braced list in a range-for needs elements of one type, and one part is built with +, so
    // the plain literals are wrapped in std::string.
    for (std::string part :
         {std::string("chooser \"Share to developer.\""), std::string("act=android.intent.action.SEND"),
          std::string("typ=image/jpeg"), "android.intent.extra.STREAM=file://" + (data / "screenshot.png").string(),
          std::string("android.intent.extra.TEXT=Can you beat my score?")})
        EXPECT_NE(line.find(part), std::string::npos) << part << " in " << line;

    // Ready for the next press.
    share.OnShareBtnPress();
    EXPECT_TRUE(share.isProcessing);
}

TEST_F(ScreenshotShare, AShareThatCannotOpenTheChooserEndsAndSaysWhy)
{
    use_pattern_grab();
    auto& overlay = engine.create_object("ShareOverlay");
    auto& share = engine.create_object("Share").add_component<NativeShareScript>();
    share.CanvasShareObj = &overlay;
    // Nothing can open a chooser without the activity, so the share has to end by itself instead
    // of waiting for focus to return.
    JavaClass("reef.probe.ActivitySlot").call_static("clear");
    share.OnShareBtnPress();
    engine.run_frames(10, 0.1);
    EXPECT_FALSE(share.isProcessing);
    EXPECT_FALSE(overlay.active_self());
    EXPECT_TRUE(logged("the share chooser could not be opened"));
    EXPECT_FALSE(fs::exists(data / "opened_apps.txt"));

    m_errors.clear();
    // Now the share fails a step earlier, at the write. The log was cleared first, so the message
    // found belongs to this press.
    screen_grab().write_png = [](ScreenPicture const&, fs::path const&, std::string& error) {
        error = "disk full";
        return false;
    };
    share.OnShareBtnPress();
    engine.run_frames(3, 0.1);
    EXPECT_FALSE(share.isProcessing);
    EXPECT_TRUE(logged("disk full"));
}

// With the real renderer: the saved picture is the frame of the press, pixel
// for pixel what the screenshot verb saves from that frame, and the shared
// one the same frame at twice the size.
TEST_F(ScreenshotShare, TheSavedPicturesAreTheDrawnFrame)
{
    screen_grab() = default_screen_grab();
    engine.set_screen_size({80, 60});
    Renderer renderer(RendererOptions{80, 60, {}});
    engine.add_system(renderer, {FrameStage::render});
    auto& canvas = engine.create_object("Canvas");
    canvas.rect = {{0, 0}, {80, 60}, true};
    canvas.add_component<Canvas>();
    auto& left = engine.create_object("Left", &canvas);
    left.rect = {{-20, 0}, {40, 60}, true};
    auto& left_image = left.add_component<Image>();
    left_image.color = {0.9f, 0.2f, 0.1f, 1};
    auto& right = engine.create_object("Right", &canvas);
    right.rect = {{20, 10}, {40, 40}, true};
    right.add_component<Text>("图").color = {0.1f, 0.3f, 1, 1};
    auto& mgr = canvas.add_component<CaptureScreenshotMgr>();
    auto& share = canvas.add_component<NativeShareScript>();
    mgr.clock = [] { return local(2025, 3, 5, 9, 7, 3); };

    engine.step_frame(1.0 / 60);
    // Both presses fall between the same two frames, so both pictures must come from the frame
    // drawn next.
    mgr.CaptureScreenshot();
    share.OnShareBtnPress();
    engine.step_frame(1.0 / 60); // drawn, then read at the end of the frame
    std::string error;
    fs::path verb = m_tmp / "verb.png";
    // Taken before another step, while the renderer still holds the frame the two components read.
    ASSERT_TRUE(try_save_screenshot(renderer.frame(), verb, error)) << error;
    // From here a late read would show: the red image turns green in the frames that the share
    // still needs to finish.
    left_image.color = {0, 1, 0, 1}; // later frames differ
    for (int i = 0; i < 60 && share.isProcessing; ++i)
        engine.step_frame(0.05);
    // The renderer is local to the test while the engine belongs to the fixture and outlives it,
    // so the engine must let go of it first.
    engine.remove_system(renderer);

    std::string full = (m_tmp / "sd").string() + "//Pictures/Screenshots/Screenshot_20250305090703.png";
    PixelImage saved, expected, shared;
    ASSERT_TRUE(try_load_png(full, saved, error)) << error;
    ASSERT_TRUE(try_load_png(verb, expected, error)) << error;
    ASSERT_TRUE(try_load_png(data / "screenshot.png", shared, error)) << error;
    EXPECT_EQ(saved.width, 80);
    EXPECT_EQ(saved.height, 60);
    EXPECT_EQ(saved.pixels, expected.pixels);
    EXPECT_EQ(saved.pixels[30 * 80 + 10] & 0xffffff, expected.pixels[30 * 80 + 10] & 0xffffff);
    // Column 10 of row 30, in the left image. The mask keeps the green byte, which is full in the
    // later colour but not in the first.
    EXPECT_NE(saved.pixels[30 * 80 + 10] & 0x00ff00, 0xff00u) << "not the later green";
    // Fatal on a mismatch, because the loop below indexes the pixels by these sizes.
    ASSERT_EQ(shared.width, 160);
    ASSERT_EQ(shared.height, 120);
    // Every frame pixel should fill a 2 by 2 block: shared (5, 7) comes from frame (2, 3). The odd
    // steps of 7 and 5 reach both halves of the blocks in each direction without visiting every
    // pixel.
    for (int y = 0; y < 120; y += 7)
        for (int x = 0; x < 160; x += 5)
            ASSERT_EQ(shared.pixels[y * 160 + x], expected.pixels[(y / 2) * 80 + x / 2]) << x << "," << y;
    // One line only: the shared picture is written to the data directory and is not announced to
    // the gallery.
    EXPECT_EQ(read_file(data / "gallery_index.txt"), full + "\n");
}
