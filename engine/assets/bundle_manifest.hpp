#pragma once
// The bundle manifest: for every bundle of a folder its direct dependencies,
// its size in bytes and the SHA-256 of its bytes. The manifest bundle (named
// after the folder) holds it as the asset "AssetBundleManifest". Its text:
//   {"format": "reef-bundle-manifest", "version": 1,
//    "bundles": [{"name": "a.ab", "dependencies": ["b.ab"], "size": 123,
//                 "sha256": "<64 hex digits>"}, ...]}
// Every dependency is itself listed and there is no cycle, so the order
// "all dependencies" gives always exists. Main thread once it is an asset.
#include "engine/assets/asset.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace reef {

struct BundleRecord {
    std::string name;
    std::vector<std::string> dependencies; // direct ones, as listed
    std::uint64_t size = 0;
    std::string sha256; // lower-case hex
};

class BundleManifest : public Asset {
public:
    static constexpr AssetType asset_type = AssetType::bundle_manifest;
    inline static char const* const format = "reef-bundle-manifest";

    BundleManifest(std::string name, std::vector<BundleRecord> bundles);
    // Null with the first problem in error.
    static std::unique_ptr<BundleManifest> parse(std::string name, std::string_view text, std::string& error);
    // Stable text: records sorted by name, keys in a fixed order.
    std::string to_json() const;

    std::vector<BundleRecord> const& bundles() const { return m_bundles; }
    BundleRecord const* find(std::string_view bundle) const;
    // Empty for a bundle with none, and for one the manifest does not list.
    std::vector<std::string> direct_dependencies(std::string_view bundle) const;
    // Direct and indirect, each once, every bundle after its own
    // dependencies; depth first in listed order.
    std::vector<std::string> all_dependencies(std::string_view bundle) const;

private:
    void free_content() override;
    std::vector<BundleRecord> m_bundles;
};

} // namespace reef
