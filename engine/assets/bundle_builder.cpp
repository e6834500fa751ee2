/*
 * Turns a JSON plan into zip bundles plus one manifest bundle that records each one's size,
 * SHA-256 and dependencies. The whole plan is checked and every input read and tried before the
 * first bundle is written, so a mistake in the plan leaves the output folder untouched. Bundles
 * are then written one by one and read back to be measured, and the manifest comes last because it
 * needs those figures. Entry order, times and compression settings are fixed so that the same
 * inputs give the same bytes. Each step reports failure by returning false with the reason in
 * error.
 */
#include "engine/assets/bundle_builder.hpp"

#include "engine/assets/bundle_download.hpp"
#include "engine/assets/bundle_format.hpp"
#include "engine/assets/bundle_manifest.hpp"
#include "engine/assets/png_decode.hpp"
#include "engine/audio/sound_clip.hpp"

#include <nlohmann/json.hpp>
#include <zip.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace reef {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// 2020-01-01 00:00:00 in the local time zone.
constexpr std::time_t fixed_mtime = 1577836800;
// Checked before a file is read, so an oversized input is never pulled into memory.
constexpr std::uint64_t max_input_bytes = bundle_format::max_entry_bytes;

// One file inside a bundle. The bytes are the input file's own, not a decoded form, and deflate is
// off for formats that are compressed already.
struct Entry {
    std::string name;
    std::vector<std::uint8_t> bytes;
    bool deflate;
};

// A bundle as the plan describes it, held in memory with all its assets until it is written.
struct Bundle {
    std::string name;
    std::vector<std::string> dependencies;
    std::vector<Entry> entries;
};

bool read_input(fs::path const& file, std::vector<std::uint8_t>& out, std::string& error)
{
    std::error_code ec;
    auto size = fs::file_size(file, ec);
    // A path that exists but is not a regular file, such as a folder, gets the same message as a
    // missing one.
    if (ec || !fs::is_regular_file(file, ec)) {
        error = "cannot read " + file.string() + ": no such file";
        return false;
    }
    if (size > max_input_bytes) {
        error = file.string() + " has " + std::to_string(size) + " bytes (at most " + std::to_string(max_input_bytes) +
                " go into a bundle)";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    out.assign(std::istreambuf_iterator<char>(in), {});
    // A file that could not be opened leaves the stream failed without reaching its end, and is
    // caught here.
    if (!in.good() && !in.eof()) {
        error = "cannot read " + file.string();
        return false;
    }
    return true;
}

// Checks one asset of the plan and fills out with its bytes and entry name. base is the plan's
// folder and where begins each message. When it returns false, out may be partly filled and has to
// be dropped.
bool make_entry(json const& a, fs::path const& base, std::string const& where, Entry& out, std::string& error)
{
    if (!a.is_object() || !a.contains("name") || !a["name"].is_string() || !a.contains("type") ||
        !a["type"].is_string() || !a.contains("file") || !a["file"].is_string()) {
        error = where + ": each asset needs a \"name\", a \"type\" and a \"file\"";
        return false;
    }
    // Unknown fields are refused so that a misspelt one is reported instead of silently ignored.
    for (auto const& [key, value] : a.items())
        if (key != "name" && key != "type" && key != "file") {
            error = where + ": unknown field \"" + key + "\"";
            return false;
        }
    std::string const name = a["name"].get<std::string>();
    std::string const at = where + ", asset \"" + name + "\"";
    if (!bundle_format::is_valid_asset_name(name)) {
        error = at + ": not an asset name";
        return false;
    }
    auto type = asset_type_from_name(a["type"].get<std::string>());
    // The manifest type is refused because build_bundles() makes that asset itself.
    if (!type || *type == AssetType::bundle_manifest) {
        error = at + ": type \"" + a["type"].get<std::string>() + "\" (texture, sound, text or template)";
        return false;
    }
    fs::path file = a["file"].get<std::string>();
    // Relative paths start at the plan's folder, not the working directory, so a build does not
    // depend on where it is started.
    if (file.is_relative())
        file = base / file;
    if (!read_input(file, out.bytes, error)) {
        error = at + ": " + error;
        return false;
    }
    std::string ext = file.extension().string();
    // Lower case lets Shot.WAV pass the checks below as .wav, and the same form goes into the
    // entry name. The unsigned char parameter matters, as tolower() is undefined for negative
    // values.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    out.deflate = true;
    // Assets are decoded here only to prove that they can be, so a broken file stops the build
    // instead of failing in the game. The decoded result is thrown away. Texts fall to the default
    // case and are packed unchecked.
    switch (*type) {
    case AssetType::texture: {
        DecodedPicture pic;
        if (!try_decode_png(out.bytes, pic, error)) {
            error = at + ": " + file.string() + ": " + error;
            return false;
        }
        out.deflate = false; // already compressed
        break;
    }
    case AssetType::sound_clip: {
        if (ext != ".wav" && ext != ".ogg") {
            error = at + ": " + file.string() + " is neither .wav nor .ogg";
            return false;
        }
        // Decoded whole, as a streamed clip is only tried at its start when loaded.
        if (!decode_clip(out.bytes, name, error, ClipKeeping::decoded)) {
            error = at + ": " + file.string() + ": " + error;
            return false;
        }
        // WAV samples shrink when deflated, while Ogg data is compressed already and is stored as
        // it is.
        out.deflate = ext == ".wav";
        break;
    }
    case AssetType::object_template: {
        // With exceptions turned off, malformed JSON comes back as a discarded value, which the
        // next test catches.
        auto j = json::parse(out.bytes.begin(), out.bytes.end(), nullptr, false);
        if (j.is_discarded() || !j.is_object() || !j.contains("name") || !j["name"].is_string()) {
            error = at + ": " + file.string() + " is not a JSON object with a \"name\"";
            return false;
        }
        break;
    }
    default:
        break;
    }
    out.name = bundle_format::entry_name(*type, name, ext);
    return true;
}

// Writes one archive, adding the marker entry itself. It takes entries by value because it adds to
// them and sorts them, and because their bytes must outlive the zip handle.
bool write_bundle(fs::path const& file, std::vector<Entry> entries, std::string& error)
{
    std::error_code ec;
    // Bundle names may contain folders, as in Scenes_2/Prefabs_1.ab. An error here is not reported
    // on its own; the archive then cannot be written and that is reported instead.
    fs::create_directories(file.parent_path(), ec);
    std::string const marker = std::string("{\"format\": \"") + bundle_format::marker_format +
                               "\", \"version\": " + std::to_string(bundle_format::version) + "}\n";
    entries.push_back({bundle_format::marker_entry, std::vector<std::uint8_t>(marker.begin(), marker.end()), true});
    // Sorting makes the archive independent of the order in which the plan lists its assets.
    std::sort(entries.begin(), entries.end(), [](Entry const& a, Entry const& b) {
        // The marker first, then by entry name.
        bool am = a.name == bundle_format::marker_entry, bm = b.name == bundle_format::marker_entry;
        return am != bm ? am : a.name < b.name;
    });
    int code = 0;
    // libzip writes a temporary file beside it and renames it on close.
    zip_t* za = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        error = "cannot write " + file.string() + ": " + zip_error_strerror(&e);
        zip_error_fini(&e);
        return false;
    }
    for (auto const& e : entries) {
        // The last argument, 0, leaves the buffer with the caller. libzip reads it only in
        // zip_close(), so entries must not be changed or freed before then.
        zip_source_t* src = zip_source_buffer(za, e.bytes.data(), e.bytes.size(), 0);
        zip_int64_t idx = src ? zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (idx < 0) {
            // The archive takes over the source only when the add succeeds; after a failure it
            // still has to be freed here.
            if (src)
                zip_source_free(src);
            error = "cannot add " + e.name + " to " + file.string() + ": " + zip_strerror(za);
            zip_discard(za);
            return false;
        }
        auto i = static_cast<zip_uint64_t>(idx);
        if (zip_set_file_compression(za, i, e.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, e.deflate ? 9 : 0) != 0 ||
            zip_file_set_mtime(za, i, fixed_mtime, 0) != 0) {
            error = "cannot add " + e.name + " to " + file.string() + ": " + zip_strerror(za);
            zip_discard(za);
            return false;
        }
    }
    // A failed close leaves the archive open, so it is discarded, but only after zip_strerror()
    // has read the reason from it.
    if (zip_close(za) != 0) {
        error = "cannot write " + file.string() + ": " + zip_strerror(za);
        zip_discard(za);
        return false;
    }
    return true;
}

} // namespace

// If writing fails part way, the bundles finished before that stay on disk and in report.written.
bool build_bundles(fs::path const& plan_file, fs::path const& out_dir, BuildReport& report, std::string& error)
{
    std::vector<std::uint8_t> text;
    if (!read_input(plan_file, text, error))
        return false;
    json plan = json::parse(text.begin(), text.end(), nullptr, false);
    if (plan.is_discarded() || !plan.is_object() || !plan.contains("bundles") || !plan["bundles"].is_array()) {
        error = plan_file.string() + ": not a JSON object with a \"bundles\" list";
        return false;
    }
    std::error_code ec;
    fs::path const out = fs::absolute(out_dir, ec).lexically_normal();
    // A trailing slash leaves the path without a file name, so the parent is used: out/Android and
    // out/Android/ both give Android. A root folder gives an empty name and is refused.
    std::string const manifest_name = (out.has_filename() ? out : out.parent_path()).filename().string();
    if (manifest_name.empty()) {
        error = "the output folder " + out_dir.string() + " has no name to give its manifest bundle";
        return false;
    }
    fs::path const base = plan_file.parent_path();

    std::vector<Bundle> bundles;
    std::set<std::string> names;
    for (auto const& b : plan["bundles"]) {
        if (!b.is_object() || !b.contains("name") || !b["name"].is_string()) {
            error = plan_file.string() + ": each bundle needs a \"name\"";
            return false;
        }
        Bundle bundle;
        bundle.name = b["name"].get<std::string>();
        std::string const where = plan_file.string() + ": bundle \"" + bundle.name + "\"";
        // A bundle named like the manifest would be overwritten by it, as both go into the same
        // folder.
        if (!bundle_format::is_valid_asset_name(bundle.name) || bundle.name == manifest_name) {
            error = where + ": not a bundle name (or the manifest bundle's own)";
            return false;
        }
        if (!names.insert(bundle.name).second) {
            error = where + ": listed twice";
            return false;
        }
        for (auto const& [key, value] : b.items())
            if (key != "name" && key != "dependencies" && key != "assets") {
                error = where + ": unknown field \"" + key + "\"";
                return false;
            }
        if (auto d = b.find("dependencies"); d != b.end()) {
            if (!d->is_array()) {
                error = where + ": \"dependencies\" must be a list";
                return false;
            }
            for (auto const& x : *d)
                if (!x.is_string()) {
                    error = where + ": \"dependencies\" must be a list of bundle names";
                    return false;
                } else {
                    bundle.dependencies.push_back(x.get<std::string>());
                }
        }
        std::set<std::string> entry_names;
        std::set<std::pair<AssetType, std::string>> assets;
        // A bundle without an assets list is accepted and holds just the marker.
        for (auto const& a : b.value("assets", json::array())) {
            Entry e;
            if (!make_entry(a, base, where, e, error))
                return false;
            // Compares the type and name read back from the entry name, not the entry name itself.
            // Two sounds called shot therefore clash even if one is .wav and the other .ogg, while
            // a text and a template may share a name.
            auto held = bundle_format::asset_of_entry(e.name);
            if (!held || !assets.emplace(held->type, held->name).second) {
                error = where + ": two " + std::string(held ? asset_type_name(held->type) : "?") + " assets named \"" +
                        (held ? held->name : e.name) + "\"";
                return false;
            }
            bundle.entries.push_back(std::move(e));
        }
        bundles.push_back(std::move(bundle));
    }

    // The manifest's own reading checks names and cycles; sizes come later.
    std::vector<BundleRecord> records;
    // Sizes and digests cannot be known until the files exist; the write loop fills them in.
    // Records keep the order of bundles, so one index serves both.
    for (auto const& b : bundles)
        records.push_back({b.name, b.dependencies, 0, std::string(64, '0')});
    // Passing the description through the same parser that reads it later refuses cycles and
    // unlisted dependencies before anything is written.
    if (!BundleManifest::parse(manifest_name, BundleManifest(manifest_name, records).to_json(), error)) {
        error = plan_file.string() + ": " + error;
        return false;
    }

    for (std::size_t i = 0; i < bundles.size(); ++i) {
        fs::path const file = out / bundles[i].name;
        if (!write_bundle(file, std::move(bundles[i].entries), error))
            return false;
        std::vector<std::uint8_t> built;
        // The file is read back because the digest must cover the finished archive. This also
        // applies the input size limit to the bundle as a whole, so many smaller assets can add up
        // to a failure here.
        if (!read_input(file, built, error))
            return false;
        records[i].size = built.size();
        records[i].sha256 = sha256_hex(built);
        report.written.push_back(file);
    }
    // Built again from the records, which now carry the real sizes and digests.
    std::string const manifest = BundleManifest(manifest_name, records).to_json();
    Entry m{bundle_format::entry_name(AssetType::bundle_manifest, manifest_asset_name),
            std::vector<std::uint8_t>(manifest.begin(), manifest.end()), true};
    fs::path const manifest_file = out / manifest_name;
    if (!write_bundle(manifest_file, {std::move(m)}, error))
        return false;
    report.written.push_back(manifest_file);
    return true;
}

} // namespace reef
