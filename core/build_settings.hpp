#pragma once
// The settings of the build as one typed record. Defaults are compiled in;
// the host overrides them at start from a JSON file (one flat object) and then
// from --set key=value, checking each value as it comes, so a bad value or an
// unknown key is refused naming the key, and the process never runs with it.
// Code reads the fields; the key names exist only for the file and the command
// line. Main thread only.
#include <string>
#include <string_view>
#include <vector>

namespace reef {

struct BuildSettings {
    std::string backend_url = "https://127.0.0.1:8443";
    std::string upload_url = "https://127.0.0.1:8443";
    std::string ca_file;
    std::string server_ip = "127.0.0.1";
    int server_port = 3000;
    std::string user_id = "1";
    std::string session_id;
    bool relay = false;
    std::string udp_ip;
    // Text, as the relay route reads it; empty or a port number.
    std::string udp_port;
    std::string stats_host = "https://127.0.0.1:8443";
    std::string store_key;
    std::string store_url = "https://127.0.0.1:8443/store";
    std::string snippet_url = "https://127.0.0.1:8443/";
    std::string device_id;
    std::string device_model;
    std::string device_os;
    int screen_width = 720;
    int screen_height = 1280;
    int store_timeout = 60; // seconds the store panel waits for a plugin's answer

    // false with the reason, naming the key, in error; the record keeps its
    // old value then.
    bool try_set(std::string_view key, std::string_view value, std::string& error);
    // Every key of the file through try_set, in the file's order; a string,
    // number or boolean value each. A relative ca_file is taken from the
    // file's folder. A file past max_file_bytes, a key given twice or text
    // that is not JSON (with the parser's reason) is refused.
    static constexpr std::size_t max_file_bytes = 64u << 10;
    bool try_load_file(std::string const& path, std::string& error);

    // The keys in their documented order.
    static std::vector<std::string_view> keys();
};

// The process's settings. The client installs them through
// apply_build_settings (scenes/settings_handoff.hpp), which also hands them to
// the layers below; the device's launcher, which only checks them, installs
// them here.
BuildSettings const& build_settings();
void install_build_settings(BuildSettings settings);

} // namespace reef
