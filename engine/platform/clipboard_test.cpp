/*
 * Checks where clipboard text ends up: in the data directory's file, in an installed window
 * clipboard, or there by way of the text editor. Each test gets its own temporary data directory,
 * because the clipboard and the device profile are state shared by the whole process.
 */
#include "engine/platform/clipboard.hpp"

#include "engine/platform/device.hpp"
#include "engine/platform/text_editor.hpp"
#include "engine/base/temp_dir_for_tests.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace reef {
namespace {

class Clipboard : public ::testing::Test {
protected:
    void SetUp() override { device().data_dir = m_dir.string(); }
    // Window functions capture locals of a test by reference, so they must be removed before the
    // next test runs.
    void TearDown() override
    {
        set_window_clipboard({}, {});
        device().data_dir.clear();
    }
    // Declared before m_dir, which is initialised from it.
    test::TempDir m_tmp{"reef-clipboard"};
    fs::path const m_dir = m_tmp.path();
};

TEST_F(Clipboard, WithoutAWindowTheTextLivesInTheDataDirectory)
{
    // Several scripts and a line break show that the bytes reach the file unchanged.
    std::string text = "邀请码 ABC-123\nline 2 ไทย";
    set_clipboard_text(text);
    EXPECT_EQ(clipboard_text(), text);
    std::ifstream in(m_dir / "clipboard.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);

    // An empty text must replace the old one and not be ignored.
    set_clipboard_text("");
    EXPECT_EQ(clipboard_text(), "");
}

TEST_F(Clipboard, AWindowClipboardTakesOverWhileInstalled)
{
    set_clipboard_text("file");
    std::string window = "window";
    set_window_clipboard([&] { return window; }, [&](std::string const& t) { window = t; });
    EXPECT_EQ(clipboard_text(), "window");
    set_clipboard_text("copied");
    EXPECT_EQ(window, "copied");

    set_window_clipboard({}, {});
    // The text copied through the window did not touch the file, so the earlier text is back.
    EXPECT_EQ(clipboard_text(), "file");
}

TEST_F(Clipboard, TextEditorCopiesItsSelection)
{
    // No window clipboard is installed here, so the editor's copy goes through the file.
    TextEditor editor;
    editor.set_text("whole text");
    editor.copy(); // nothing selected yet: an empty copy
    EXPECT_EQ(clipboard_text(), "");
    editor.select_all();
    editor.copy();
    EXPECT_EQ(clipboard_text(), "whole text");
}

} // namespace
} // namespace reef
