#pragma once
// One loaded bundle (bundle_format.hpp): its index is read when it opens and
// each asset is read and decoded only when it is loaded. Loading a name
// again gives the same object while it lives. Assets loaded from it belong
// to the asset store; unload() closes the bundle and either keeps them (loose
// in the store) or destroys them all. A bundle dropped without unload() keeps
// its assets. Main thread.
#include "engine/archive/zip_archive.hpp"
#include "engine/assets/asset.hpp"
#include "engine/assets/asset_store.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace reef {

enum class UnloadAssets { keep, destroy };

class AssetBundle {
    struct Passkey {};

public:
    // Null with the reason in error when the file is missing or is not a
    // bundle. From a file, the index is read now and entries on load.
    static std::unique_ptr<AssetBundle> open_file(AssetStore& store, std::filesystem::path const& path,
                                                  std::string& error);
    // label names the bundle in messages (its URL or path).
    static std::unique_ptr<AssetBundle> open_bytes(AssetStore& store, std::vector<std::uint8_t> bytes,
                                                   std::string label, std::string& error);

    AssetBundle(Passkey, AssetStore& store, std::string label);
    ~AssetBundle();
    AssetBundle(AssetBundle const&) = delete;
    AssetBundle& operator=(AssetBundle const&) = delete;

    std::string const& label() const { return m_label; }
    bool is_loaded() const { return static_cast<bool>(m_zip); }

    // Every asset's name, in the bundle's order (a name held by two types
    // comes twice); empty once unloaded.
    std::vector<std::string> asset_names() const;
    bool contains(std::string_view name, std::optional<AssetType> type = std::nullopt) const;

    // The asset of that name and type (any type: the first the bundle
    // holds); null with the reason in error when there is none, it cannot be
    // decoded or the bundle is unloaded.
    std::shared_ptr<Asset> load(std::string_view name, std::optional<AssetType> type, std::string& error);
    template <class T> std::shared_ptr<T> load(std::string_view name, std::string& error)
    {
        return std::static_pointer_cast<T>(load(name, T::asset_type, error));
    }

    void unload(UnloadAssets what);

private:
    friend class AssetStore;
    // The store goes first: closed, with its assets destroyed by the store.
    void detach();

    struct Index {
        AssetType type;
        std::string name;
        std::uint64_t entry;
        std::string entry_name;
    };
    bool read_index(std::string& error);
    bool read_entry(Index const& at, std::vector<std::uint8_t>& out, std::string& error);
    std::unique_ptr<Asset> decode(Index const& at, std::vector<std::uint8_t> bytes, std::string& error);

    AssetStore* m_store;
    std::string m_label;
    BundleId m_id;
    ZipArchive m_zip;
    std::vector<std::uint8_t> m_bytes; // the archive, when opened from memory
    std::vector<Index> m_index;
    std::map<std::pair<AssetType, std::string>, std::weak_ptr<Asset>, std::less<>> m_loaded;
};

} // namespace reef
