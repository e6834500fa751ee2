#pragma once
// Device and application values as the client sees them on its "phone". The
// host fills them from the settings of the build before the first frame; they
// are read on any thread after that but set on the main thread only.
#include <functional>
#include <string>
#include <vector>

namespace reef {

struct DeviceProfile {
    std::string data_dir;          // persistent data path (no trailing "/")
    std::string streaming_assets_dir;
    std::string app_data_dir;      // the "data path" of the application
    std::string unique_identifier; // generated once per data directory when empty
    std::string model = "Reef Virtual Device";
    std::string os = "Android OS 13 / API-33 (Reef desktop host)";
    std::string package_identifier = "com.reef.client";
    int screen_width = 720;
    int screen_height = 1280;
    int target_frame_rate = 60;
    std::vector<std::string> launch_args; // argv the host was started with
};

// The platform the client believes it runs on.
constexpr char const* platform_name = "Android";

DeviceProfile& device();

// Defaults to $XDG_DATA_HOME/reef (or ~/.local/share/reef) and creates it.
std::string default_data_dir();

// Reads or creates "<data_dir>/device_id", a random 32-hex-digit identifier.
std::string load_or_create_device_id(std::string const& data_dir);

std::string const& persistent_data_path();

// Opening a URL: recorded in the engine log and in "<data_dir>/opened_urls.txt";
// a desktop host opens nothing on its own. Tests may replace the handler.
void open_url(std::string const& url);
void set_open_url_handler(std::function<void(std::string const&)> handler);

// Asks the host to end the frame loop with this exit code after the frame.
void request_quit(int code = 0);
bool quit_requested();
int quit_code();

} // namespace reef
