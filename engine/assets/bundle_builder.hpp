#pragma once
// Builds bundles and their manifest bundle from a description:
//   {"bundles": [
//     {"name": "hall/pictures.ab", "dependencies": ["common.ab"],
//      "assets": [{"name": "bg", "type": "texture", "file": "art/bg.png"}, ...]},
//     ...]}
// Types are texture (PNG), sound (.wav or .ogg), text and template (JSON);
// a relative file is found beside the description. Every input is checked
// before anything is written (a picture must decode, a clip must play, a
// template must be a JSON object with a name), dependencies must name listed
// bundles without a cycle. Writes OUT_DIR/<bundle name> for each bundle and
// the manifest bundle OUT_DIR/<name of OUT_DIR>.
//
// Reproducible: the same description and files give the same bytes. Entries
// are sorted, stamped with one fixed time (converted by the C library in the
// local time zone: the tool runs in UTC) and compressed with fixed settings.
#include <filesystem>
#include <string>
#include <vector>

namespace reef {

inline constexpr char const* manifest_asset_name = "AssetBundleManifest";

struct BuildReport {
    std::vector<std::filesystem::path> written; // the bundles, then the manifest bundle
};

bool build_bundles(std::filesystem::path const& plan_file, std::filesystem::path const& out_dir, BuildReport& report,
                   std::string& error);

} // namespace reef
