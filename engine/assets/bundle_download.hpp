#pragma once
// The engine bundle a finished download object produced. A download of a
// local bundle (file://PATH, or jar:file://PATH without "!/") in a folder
// governed by a manifest bundle (bundle_format.hpp) is checked first: its
// size and SHA-256 must be those the manifest lists for it, else it is
// refused and never opened. The manifest bundle itself, bundles outside any
// governed folder and remote URLs are opened as they are. Main thread.
#include "engine/assets/asset_bundle.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace reef {

class Download;

// Null with the reason in error: the download's own error, or why its bytes
// are no bundle or were refused.
std::unique_ptr<AssetBundle> asset_bundle(Download const& download, AssetStore& store, std::string& error);
// The same into the asset store of the engine whose frame runs (main thread).
std::unique_ptr<AssetBundle> asset_bundle(Download const& download, std::string& error);

// The file a local URL names; nullopt for other URLs and archive entries.
std::optional<std::filesystem::path> local_bundle_path(std::string_view url);

// True when the bytes may be opened as the bundle at path; the reason when not.
bool check_against_manifest(std::filesystem::path const& path, std::span<std::uint8_t const> bytes, std::string& error);

std::string sha256_hex(std::span<std::uint8_t const> bytes);

} // namespace reef
