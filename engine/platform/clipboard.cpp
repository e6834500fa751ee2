/*
 * Routes clipboard reads and writes to the window layer's functions when both are installed, and
 * otherwise to a file in the data directory or to memory. The choice is made anew on each call
 * under one mutex, so installing or removing the window functions takes effect at once. The file
 * path keeps the lock during its input and output.
 */
#include "engine/platform/clipboard.hpp"

#include "engine/platform/device.hpp"
#include "engine/base/log.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

namespace fs = std::filesystem;

namespace reef {
namespace {

// The mutex guards all the other fields and is held during file access too, so two writers cannot
// share the temporary file.
struct ClipboardState {
    std::mutex mutex;
    std::function<std::string()> window_get;
    std::function<void(std::string const&)> window_set;
    std::string memory;
};

ClipboardState& state()
{
    static ClipboardState s;
    return s;
}

fs::path clipboard_file()
{
    auto const& dir = device().data_dir;
    return dir.empty() ? fs::path() : fs::path(dir) / "clipboard.txt";
}

} // namespace

void set_clipboard_text(std::string const& text)
{
    auto& s = state();
    std::unique_lock lock(s.mutex);
    if (s.window_get && s.window_set) {
        // Copied and called after unlocking, so a window function that uses the clipboard calls
        // itself does not deadlock.
        auto set = s.window_set;
        lock.unlock();
        set(text);
        return;
    }
    s.memory = text;
    fs::path file = clipboard_file();
    if (file.empty())
        return;
    // Replaced whole: a crash leaves the old or the new text.
    fs::path tmp = file;
    // The temporary file lies beside the target, so the rename stays within one file system.
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        // A failed write is noticed before the rename, which leaves the previous text in place.
        if (!out.flush()) {
            log_error("clipboard: cannot write " + tmp.string());
            return;
        }
    }
    std::error_code ec;
    fs::rename(tmp, file, ec);
    if (ec)
        log_error("clipboard: cannot replace " + file.string() + ": " + ec.message());
}

std::string clipboard_text()
{
    auto& s = state();
    std::unique_lock lock(s.mutex);
    if (s.window_get && s.window_set) {
        auto get = s.window_get;
        lock.unlock();
        return get();
    }
    fs::path file = clipboard_file();
    if (file.empty())
        return s.memory;
    std::ifstream in(file, std::ios::binary);
    // No file yet means that nothing has been copied: an empty text, not an error.
    if (!in)
        return {};
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void set_window_clipboard(std::function<std::string()> get, std::function<void(std::string const&)> set)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Both are replaced under one lock, so a caller cannot see the new reader with the old writer.
    s.window_get = std::move(get);
    s.window_set = std::move(set);
}

} // namespace reef
