#pragma once
// Device and application values as the client sees them on its "phone". The
// host fills them from the settings of the build before the first frame; they
// are read on any thread after that but set on the main thread only.
#include <functional>
#include <string>
#include <vector>

namespace reef {

enum class ScreenOrientation { auto_rotation, portrait, landscape };

struct DeviceProfile {
    std::string data_dir; // persistent data path (no trailing "/")
    std::string streaming_assets_dir;
    std::string app_data_dir;      // the "data path" of the application
    std::string unique_identifier; // generated once per data directory when empty
    std::string model = "Reef Virtual Device";
    std::string os = "Android OS 13 / API-33 (Reef desktop host)";
    std::string package_identifier = "com.reef.client";
    int screen_width = 720;
    int screen_height = 1280;
    int target_frame_rate = 60;
    int vsync_count = 1;        // vertical blanks per frame; 0: not synced
    int sleep_timeout = -2;     // -1: the screen never sleeps; -2: the system's setting
    bool cursor_locked = false; // held at the window's centre
    bool cursor_visible = true; // a window shows the pointer
    ScreenOrientation orientation = ScreenOrientation::auto_rotation;
    // The scenes run inside the engine's editor rather than on a phone; the
    // host is always a phone, tools and tests that stand in for the editor
    // set it.
    bool in_editor = false;
    std::vector<std::string> launch_args; // argv the host was started with
};

// The platform the client believes it runs on.
constexpr char const* platform_name = "Android";

DeviceProfile& device();

// The phone's layout under the device's storage root $XDG_DATA_HOME/reef (or
// ~/.local/share/reef): "<root>/Android/data/<package>/files". Created.
std::string default_data_dir();

// Recorded in the profile and the engine log; the screen keeps its size.
void set_screen_orientation(ScreenOrientation orientation);

// Reads or creates "<data_dir>/device_id", a random 32-hex-digit identifier.
std::string load_or_create_device_id(std::string const& data_dir);

std::string const& persistent_data_path();

// Opening a URL: recorded in the engine log and in "<data_dir>/opened_urls.txt";
// a desktop host opens nothing on its own. A window session and tests may
// replace the handler (record_opened_url is the default one).
void open_url(std::string const& url);
void set_open_url_handler(std::function<void(std::string const&)> handler);
void record_opened_url(std::string const& url);

// A garbage collection asked of the runtime. C++ frees as it goes, so there
// is nothing to collect; the requests are counted for those who ask.
void request_garbage_collection();
unsigned long long garbage_collection_requests();

// Asks the host to end the frame loop with this exit code after the frame.
void request_quit(int code = 0);
bool quit_requested();
int quit_code();

} // namespace reef
