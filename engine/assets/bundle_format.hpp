#pragma once
// The bundle file: a ZIP archive (read and written through libzip) whose
// central directory is the index, so one asset is found and read without
// reading the others. Entries:
//   bundle.json                 {"format": "reef-bundle", "version": 1}
//   textures/NAME.png           a PNG picture
//   sounds/NAME.wav|.ogg        a sound clip (WAV or OGG Vorbis)
//   texts/NAME.txt              UTF-8 text
//   templates/NAME.json         an object template (object_template.hpp)
//   manifest/NAME.json          a bundle manifest (bundle_manifest.hpp)
// Pictures and OGG clips are stored, the rest deflated. A name may hold "/"
// between non-empty parts but no "." or ".." part, no "\", no control
// character, at most 200 bytes.
//
// A folder of bundles is governed by its manifest bundle, named after the
// folder: the bundles of ".../Android" are listed, with their sizes and
// SHA-256 digests, in ".../Android/Android".
#include "engine/assets/asset.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace reef::bundle_format {

inline constexpr char const* marker_entry = "bundle.json";
inline constexpr char const* marker_format = "reef-bundle";
inline constexpr int version = 1;
inline constexpr std::size_t max_name_bytes = 200;
// What one asset may unpack to; a larger entry is refused, not read.
inline constexpr std::uint64_t max_entry_bytes = 256ull << 20;

bool is_valid_asset_name(std::string_view name);

// The entry of an asset; ext is ".wav" or ".ogg" for sounds, ignored otherwise.
std::string entry_name(AssetType type, std::string_view name, std::string_view ext = {});

struct EntryAsset {
    AssetType type;
    std::string name;
};
// The asset an entry holds; nullopt for the marker and anything unknown.
std::optional<EntryAsset> asset_of_entry(std::string_view entry);

} // namespace reef::bundle_format
