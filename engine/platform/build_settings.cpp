/*
 * Holds the build's settings as text, starting from a compiled-in table and changed by a file or
 * by single assignments. Both ways end in set, which accepts only keys of that table. Numbers and
 * booleans are interpreted when read, so a malformed value shows up in get_int or get_bool and not
 * while loading.
 */
#include "engine/platform/build_settings.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <fstream>

namespace reef {
namespace {

// Key order is the documented order.
Dict const& defaults()
{
    // This table is also the list of permitted keys: a new setting has to be added here before set
    // accepts it.
    static Dict const d{
        {"backend_url", "https://127.0.0.1:8443"},
        {"upload_url", "https://127.0.0.1:8443"},
        {"ca_file", ""},
        {"server_ip", "127.0.0.1"},
        {"server_port", "3000"},
        {"user_id", "1"},
        {"session_id", ""},
        {"relay", "false"},
        {"udp_ip", ""},
        {"udp_port", ""},
        {"stats_host", "https://127.0.0.1:8443"},
        {"store_key", ""},
        {"store_url", "https://127.0.0.1:8443/store"},
        {"snippet_url", "https://127.0.0.1:8443/"},
        {"device_id", ""},
        {"device_model", ""},
        {"device_os", ""},
        {"screen_width", "720"},
        {"screen_height", "1280"},
    };
    return d;
}

} // namespace

BuildSettings::BuildSettings() : m_values(defaults()) {}

bool BuildSettings::known(std::string const& key) { return defaults().contains(key); }

bool BuildSettings::set(std::string const& key, std::string const& value, std::string& error)
{
    if (!known(key)) {
        error = "unknown setting \"" + key + "\"";
        return false;
    }
    m_values.set(key, value);
    return true;
}

// Stops at the first bad entry; entries handled before it stay set.
bool BuildSettings::load_file(std::string const& path, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot read settings file " + path;
        return false;
    }
    // Parsing without exceptions yields a discarded value on bad syntax. That is no object either,
    // so the check below covers broken files as well as arrays and plain values.
    auto j = nlohmann::json::parse(in, nullptr, false);
    if (!j.is_object()) {
        error = "settings file " + path + " is not one JSON object";
        return false;
    }
    for (auto const& [key, value] : j.items()) {
        std::string text;
        // Strings are taken without their quotes, while numbers and booleans use their JSON
        // spelling: 3000 becomes "3000" and true becomes "true".
        if (value.is_string())
            text = value.get<std::string>();
        else if (value.is_number() || value.is_boolean())
            text = value.dump();
        else {
            error = "setting \"" + key + "\" must be a string, number or boolean";
            return false;
        }
        if (!set(key, text, error))
            return false;
    }
    return true;
}

int BuildSettings::get_int(std::string const& key, int fallback) const
{
    auto const& s = get(key);
    int v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be a number that fits an int. "3000" gives 3000, while "30x", an empty
    // value and "99999999999" give the fallback.
    return r.ec == std::errc() && r.ptr == s.data() + s.size() ? v : fallback;
}

bool BuildSettings::get_bool(std::string const& key) const
{
    auto const& s = get(key);
    // The comparison is exact, so "True" or an empty value counts as false.
    return s == "true" || s == "1" || s == "on" || s == "yes";
}

BuildSettings& build_settings()
{
    // Built on first use, which spares other static objects any worry about initialisation order.
    static BuildSettings s;
    return s;
}

} // namespace reef
