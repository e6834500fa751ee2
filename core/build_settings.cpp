#include "core/build_settings.hpp"

#include <arpa/inet.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <set>
#include <variant>

namespace reef {
namespace {

// What is wrong with a text value, or empty when nothing is.
using Check = std::string (*)(std::string_view);

std::string any_text(std::string_view) { return {}; }

bool whole_number(std::string_view v, int& out)
{
    auto r = std::from_chars(v.data(), v.data() + v.size(), out);
    return !v.empty() && r.ec == std::errc() && r.ptr == v.data() + v.size();
}

std::string url_problem(std::string_view v, bool http_too, bool slash_at_end)
{
    for (unsigned char c : v)
        if (c <= ' ' || c == 0x7f)
            return "holds a space or control character";
    std::string_view rest;
    if (v.starts_with("https://"))
        rest = v.substr(8);
    else if (http_too && v.starts_with("http://"))
        rest = v.substr(7);
    else
        return http_too ? "is not an http:// or https:// address" : "is not an https:// address";
    auto authority = rest.substr(0, rest.find_first_of("/?#"));
    auto colon = authority.rfind(':');
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        int port = 0;
        if (!whole_number(authority.substr(colon + 1), port) || port < 1 || port > 65535)
            return "has a port that is not a number from 1 to 65535";
        authority = authority.substr(0, colon);
    }
    if (authority.empty())
        return "has no host";
    if (!slash_at_end && v.ends_with("/"))
        return "ends with \"/\" (the paths added to it begin with one)";
    return {};
}

// Where the client sends its own requests: verified HTTPS, paths appended.
std::string https_base(std::string_view v) { return url_problem(v, false, false); }
// The statistics server's base: plain HTTP is its protocol, paths appended.
std::string web_base(std::string_view v) { return url_problem(v, true, false); }
// A link handed to the browser.
std::string web_link(std::string_view v) { return url_problem(v, true, true); }

std::string ip_address(std::string_view v)
{
    std::string text(v);
    unsigned char buf[16];
    if (inet_pton(AF_INET, text.c_str(), buf) == 1 || inet_pton(AF_INET6, text.c_str(), buf) == 1)
        return {};
    return "is not an IPv4 or IPv6 address";
}

std::string ip_address_or_empty(std::string_view v) { return v.empty() ? std::string() : ip_address(v); }

// The relay listens 100 above this port.
std::string relay_port(std::string_view v)
{
    int port = 0;
    if (v.empty() || (whole_number(v, port) && port >= 1 && port <= 65435))
        return {};
    return "is not a port number from 1 to 65435 (the relay listens 100 above it)";
}

struct Whole {
    int BuildSettings::*member;
    int min;
    int max;
    char const* what;
};

struct Text {
    std::string BuildSettings::*member;
    Check check;
};

struct Field {
    std::string_view key;
    std::variant<Text, Whole, bool BuildSettings::*> kind;
};

// The documented order.
Field const fields[] = {
    {"backend_url", Text{&BuildSettings::backend_url, https_base}},
    {"upload_url", Text{&BuildSettings::upload_url, https_base}},
    {"ca_file", Text{&BuildSettings::ca_file, any_text}},
    {"server_ip", Text{&BuildSettings::server_ip, ip_address}},
    {"server_port", Whole{&BuildSettings::server_port, 1, 65535, "port number"}},
    {"user_id", Text{&BuildSettings::user_id, any_text}},
    {"session_id", Text{&BuildSettings::session_id, any_text}},
    {"relay", &BuildSettings::relay},
    {"udp_ip", Text{&BuildSettings::udp_ip, ip_address_or_empty}},
    {"udp_port", Text{&BuildSettings::udp_port, relay_port}},
    {"stats_host", Text{&BuildSettings::stats_host, web_base}},
    {"store_key", Text{&BuildSettings::store_key, any_text}},
    {"store_url", Text{&BuildSettings::store_url, web_link}},
    {"snippet_url", Text{&BuildSettings::snippet_url, web_link}},
    {"device_id", Text{&BuildSettings::device_id, any_text}},
    {"device_model", Text{&BuildSettings::device_model, any_text}},
    {"device_os", Text{&BuildSettings::device_os, any_text}},
    // Bounded so a frame buffer of that size stays allocatable.
    {"screen_width", Whole{&BuildSettings::screen_width, 1, 16384, "width in pixels"}},
    {"screen_height", Whole{&BuildSettings::screen_height, 1, 16384, "height in pixels"}},
    {"store_timeout", Whole{&BuildSettings::store_timeout, 1, 3600, "number of seconds"}},
};

// Why the value does not fit, or empty after storing it.
std::string apply(BuildSettings& s, Field const& f, std::string_view v)
{
    if (auto const* t = std::get_if<Text>(&f.kind)) {
        auto why = t->check(v);
        if (why.empty())
            s.*(t->member) = std::string(v);
        return why;
    }
    if (auto const* w = std::get_if<Whole>(&f.kind)) {
        int n = 0;
        if (!whole_number(v, n) || n < w->min || n > w->max)
            return "is not a " + std::string(w->what) + " from " + std::to_string(w->min) + " to " +
                   std::to_string(w->max);
        s.*(w->member) = n;
        return {};
    }
    if (v != "true" && v != "false")
        return "is neither true nor false";
    s.*std::get<bool BuildSettings::*>(f.kind) = v == "true";
    return {};
}

BuildSettings& installed()
{
    static BuildSettings s;
    return s;
}

} // namespace

bool BuildSettings::try_set(std::string_view key, std::string_view value, std::string& error)
{
    for (auto const& f : fields) {
        if (f.key != key)
            continue;
        auto why = apply(*this, f, value);
        if (why.empty())
            return true;
        error = "setting \"" + std::string(key) + "\": \"" + std::string(value) + "\" " + why;
        return false;
    }
    std::string known;
    for (auto const& f : fields)
        known += (known.empty() ? "" : ", ") + std::string(f.key);
    error = "unknown setting \"" + std::string(key) + "\" (the settings are " + known + ")";
    return false;
}

bool BuildSettings::try_load_file(std::string const& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read settings file " + path;
        return false;
    }
    std::string text(max_file_bytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > max_file_bytes) {
        error = "settings file " + path + " is larger than " + std::to_string(max_file_bytes) + " bytes";
        return false;
    }
    std::set<std::string> seen;
    std::string duplicate;
    auto on_event = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        if (depth == 1 && event == nlohmann::json::parse_event_t::key && duplicate.empty() &&
            !seen.insert(parsed.get<std::string>()).second)
            duplicate = parsed.get<std::string>();
        return true;
    };
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text, on_event);
    } catch (nlohmann::json::exception const& e) {
        // Without the library's "[json.exception.…] " prefix.
        std::string why = e.what();
        if (auto close = why.find("] "); why.starts_with("[json.exception.") && close != std::string::npos)
            why.erase(0, close + 2);
        error = "settings file " + path + " is not one JSON object: " + why;
        return false;
    }
    if (!j.is_object()) {
        error = "settings file " + path + " is not one JSON object";
        return false;
    }
    if (!duplicate.empty()) {
        error = "settings file " + path + ": setting \"" + duplicate + "\" is given more than once";
        return false;
    }
    for (auto const& [key, value] : j.items()) {
        std::string value_text;
        if (value.is_string())
            value_text = value.get<std::string>();
        else if (value.is_number() || value.is_boolean())
            value_text = value.dump();
        else {
            error = "settings file " + path + ": setting \"" + key + "\" must be a string, number or boolean";
            return false;
        }
        if (!try_set(key, value_text, error)) {
            error = "settings file " + path + ": " + error;
            return false;
        }
        // Written beside the file, a CA file is found from anywhere.
        if (key == "ca_file" && !ca_file.empty() && std::filesystem::path(ca_file).is_relative())
            ca_file = (std::filesystem::absolute(path).parent_path() / ca_file).lexically_normal().string();
    }
    return true;
}

std::vector<std::string_view> BuildSettings::keys()
{
    std::vector<std::string_view> out;
    for (auto const& f : fields)
        out.push_back(f.key);
    return out;
}

BuildSettings const& build_settings() { return installed(); }

void install_build_settings(BuildSettings settings) { installed() = std::move(settings); }

} // namespace reef
