/*
 * Keeps the process-wide device state: the profile with its data directory and orientation, the
 * handler for opening URLs, and the quit request. The directory and device id functions prepare
 * what later runs read again from disk. Quit and garbage collection requests are only recorded
 * here, in atomics that other code polls. The profile itself has no lock.
 */
#include "engine/platform/device.hpp"

#include "engine/base/log.hpp"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>

namespace fs = std::filesystem;

namespace reef {
namespace {

// Guards g_open_url only.
std::mutex g_url_mutex;
std::function<void(std::string const&)> g_open_url;
std::atomic<bool> g_quit{false};
std::atomic<int> g_quit_code{0};

} // namespace

DeviceProfile& device()
{
    static DeviceProfile profile;
    return profile;
}

// The package identifier is part of the path, so it must be set in the profile before this call.
// Variables that are set but empty count as missing.
std::string default_data_dir()
{
    std::string base;
    if (char const* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        base = xdg;
    else if (char const* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.local/share";
    else
        base = fs::temp_directory_path().string();
    std::string dir = base + "/reef/Android/data/" + device().package_identifier + "/files";
    // A failure to create the directory raises no exception, and the path is returned all the
    // same.
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

void set_screen_orientation(ScreenOrientation orientation)
{
    if (device().orientation == orientation)
        return;
    device().orientation = orientation;
    // Indexed by the enumeration's value, so the order must follow that of the enumerators.
    char const* names[] = {"auto-rotation", "portrait", "landscape"};
    log_info(std::string("screen orientation: ") + names[static_cast<int>(orientation)]);
}

std::string load_or_create_device_id(std::string const& data_dir)
{
    fs::path file = fs::path(data_dir) / "device_id";
    {
        std::ifstream in(file);
        std::string id;
        // A missing file or a first line of another length leads to a new id, which then replaces
        // the file.
        if (in && std::getline(in, id) && id.size() == 32)
            return id;
    }
    std::random_device rd;
    std::uniform_int_distribution<int> nibble(0, 15);
    std::string id;
    // Each digit carries 4 random bits, so 32 of them make 128.
    for (int i = 0; i < 32; ++i)
        id += "0123456789abcdef"[nibble(rd)];
    std::error_code ec;
    fs::create_directories(data_dir, ec);
    fs::path tmp = file;
    tmp += ".tmp";
    {
        // The inner block closes the stream before the rename, so the complete text is in the file
        // that takes the final name.
        std::ofstream out(tmp, std::ios::trunc);
        out << id << '\n';
    }
    fs::rename(tmp, file, ec);
    return id;
}

std::string const& persistent_data_path() { return device().data_dir; }

void open_url(std::string const& url)
{
    std::function<void(std::string const&)> handler;
    {
        std::lock_guard lock(g_url_mutex);
        // Copied under the lock and called outside it, so a handler may open another URL or
        // install a new handler without deadlock.
        handler = g_open_url;
    }
    if (handler)
        handler(url);
    else
        record_opened_url(url);
}

void record_opened_url(std::string const& url)
{
    log_info("open url: " + url);
    if (!device().data_dir.empty()) {
        // Appends, so the file lists the URLs in the order they were opened, one per line.
        std::ofstream out(fs::path(device().data_dir) / "opened_urls.txt", std::ios::app);
        out << url << '\n';
    }
}

namespace {
std::atomic<unsigned long long> g_gc_requests{0};
}

// Only counts; a reader notices new requests by comparing the count with the one it saw last.
void request_garbage_collection() { ++g_gc_requests; }

unsigned long long garbage_collection_requests() { return g_gc_requests; }

void set_open_url_handler(std::function<void(std::string const&)> handler)
{
    std::lock_guard lock(g_url_mutex);
    g_open_url = std::move(handler);
}

void request_quit(int code)
{
    // The code is stored before the flag, so a thread that sees the request also reads the code
    // belonging to it.
    g_quit_code = code;
    g_quit = true;
}

bool quit_requested() { return g_quit; }
int quit_code() { return g_quit_code; }

} // namespace reef
