/*
 * Keeps typed key/value pairs in one JSON object that is loaded on first use and written out whole
 * after a change. Getters go through read, which checks the stored type tag; setters change
 * values() and then call save. The path is worked out anew on each load and save, so reload must
 * follow a change of data_dir, or the old directory's values would be saved into the new one.
 */
#include "engine/platform/prefs.hpp"

#include "engine/platform/device.hpp"
#include "engine/base/log.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;

namespace reef::prefs {
namespace {

std::optional<nlohmann::json> g_values;

fs::path file() { return fs::path(device().data_dir.empty() ? default_data_dir() : device().data_dir) / "prefs.json"; }

nlohmann::json& values()
{
    // The empty object comes first, so a missing file leaves an empty set. With exceptions off,
    // parse returns a discarded value for bad JSON; that is no object, so it is ignored too.
    if (!g_values) {
        g_values = nlohmann::json::object();
        std::ifstream in(file());
        if (in) {
            auto parsed = nlohmann::json::parse(in, nullptr, false);
            if (parsed.is_object())
                g_values = std::move(parsed);
        }
    }
    return *g_values;
}

void save()
{
    fs::path target = file();
    fs::path tmp = target;
    // Appends to the name (prefs.json.tmp), which keeps both files in one directory so the rename
    // can replace the target.
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc | std::ios::binary);
        out << values().dump();
        if (!out) {
            log_error("prefs: cannot write " + tmp.string());
            return;
        }
    }
    std::error_code ec;
    fs::rename(tmp, target, ec);
    if (ec)
        log_error("prefs: cannot replace " + target.string() + ": " + ec.message());
}

// Stored as {"t": "int"|"float"|"string", "v": value} so a read with the
// wrong type falls back like a missing key.
template <class T> std::optional<T> read(std::string const& key, char const* type)
{
    auto& v = values();
    // find, unlike operator[], does not insert the key that is missing.
    auto it = v.find(key);
    if (it == v.end() || !it->is_object() || it->value("t", "") != type)
        return std::nullopt;
    // Catches an absent "v" or one whose JSON type does not convert to T.
    try {
        return it->at("v").get<T>();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

void set_int(std::string const& key, int value)
{
    // The list of pairs becomes a JSON object and replaces the key's former entry, whatever its
    // type was.
    values()[key] = {{"t", "int"}, {"v", value}};
    save();
}
void set_float(std::string const& key, float value)
{
    values()[key] = {{"t", "float"}, {"v", value}};
    save();
}
void set_string(std::string const& key, std::string const& value)
{
    values()[key] = {{"t", "string"}, {"v", value}};
    save();
}
int get_int(std::string const& key, int fallback) { return read<int>(key, "int").value_or(fallback); }
float get_float(std::string const& key, float fallback) { return read<float>(key, "float").value_or(fallback); }
std::string get_string(std::string const& key, std::string const& fallback)
{
    return read<std::string>(key, "string").value_or(fallback);
}
bool has_key(std::string const& key) { return values().contains(key); }
void delete_key(std::string const& key)
{
    // erase returns the number removed, so an unknown key causes no write.
    if (values().erase(key))
        save();
}
void delete_all()
{
    values() = nlohmann::json::object();
    save();
}
void reload() { g_values.reset(); }

} // namespace reef::prefs
