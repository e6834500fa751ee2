#pragma once
// AssetLoader: the reader of one loaded bundle, with a cache of the assets
// read with caching on, keyed by the asset's name alone. The cache only
// grows; an asset unloaded or destroyed stays in it as the reference it was.
// The loader holds the engine's bundle; the assets belong to the engine's
// asset store. Main thread.
#include "engine/assets/asset_bundle.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace ABTools {

class AssetLoader {
public:
    explicit AssetLoader(std::unique_ptr<reef::AssetBundle> abObj);
    ~AssetLoader();
    AssetLoader(AssetLoader const&) = delete;
    AssetLoader& operator=(AssetLoader const&) = delete;

    std::shared_ptr<reef::Asset> LoadAsset(std::string const& assetName, bool isCache);

    // T is reef::Asset (any type) or one of its kinds (TextureAsset, ...).
    template <class T> std::shared_ptr<T> LoadResource(std::string const& assetName, bool isCache)
    {
        if constexpr (std::is_same_v<T, reef::Asset>)
            return load(assetName, std::nullopt, isCache);
        else
            return std::dynamic_pointer_cast<T>(load(assetName, T::asset_type, isCache));
    }

    bool UnLoadAsset(std::shared_ptr<reef::Asset> const& asset);
    void Dispose();
    void DisposeALL();
    // Null for a reader made without a bundle.
    std::optional<std::vector<std::string>> RetrivalALLAssetName();

    std::unique_ptr<reef::AssetBundle> _CurrentAssetBundle;
    // Absent for a reader made without a bundle.
    std::optional<std::map<std::string, std::shared_ptr<reef::Asset>>> _Ht;

private:
    std::shared_ptr<reef::Asset> load(std::string const& assetName, std::optional<reef::AssetType> type, bool isCache);
};

} // namespace ABTools
