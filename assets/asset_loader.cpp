/*
 * Reads assets out of one bundle through a cache keyed by name. Typed and untyped reads both end
 * in load(), which tries the cache, then the bundle, and stores a result only when asked to.
 * Release unloads the bundle either alone or together with its assets, and neither way empties the
 * cache.
 */
#include "assets/asset_loader.hpp"

#include "assets/ab_log.hpp"
#include "engine/scene/engine.hpp"

namespace ABTools {
namespace {
constexpr char const* cls = "AssetLoader";
}

AssetLoader::AssetLoader(std::unique_ptr<reef::AssetBundle> abObj)
{
    if (!abObj) {
        ab_error(cls, "/构造函数AssetLoader()/参数abObj==null!,请检查！");
        return;
    }
    _CurrentAssetBundle = std::move(abObj);
    _Ht.emplace();
}

AssetLoader::~AssetLoader() = default;

std::shared_ptr<reef::Asset> AssetLoader::LoadAsset(std::string const& assetName, bool isCache)
{
    return LoadResource<reef::Asset>(assetName, isCache);
}

// A cached name decides the answer whatever type is asked for. With the template "Cube_Darkfloor"
// of M.ab cached, a text request for that name returns null without a look in the bundle and
// without an error line.
std::shared_ptr<reef::Asset> AssetLoader::load(std::string const& assetName, std::optional<reef::AssetType> type,
                                               bool isCache)
{
    if (_Ht) {
        if (auto it = _Ht->find(assetName); it != _Ht->end()) {
            if (!type || it->second->type() == *type)
                return it->second;
            return nullptr;
        }
    }
    std::shared_ptr<reef::Asset> tmpTResource;
    if (_CurrentAssetBundle) {
        std::string why;
        tmpTResource = _CurrentAssetBundle->load(assetName, type, why);
        // An asset that is there but cannot be read says why before the fixed line.
        if (!tmpTResource && _CurrentAssetBundle->contains(assetName, type))
            reef::log_error(why);
    }
    if (tmpTResource && isCache && _Ht)
        _Ht->emplace(assetName, tmpTResource);
    if (!tmpTResource)
        ab_error(cls, "/LoadResource<T>()/参数tmpTResource==null!,请检查！");
    return tmpTResource;
}

bool AssetLoader::UnLoadAsset(std::shared_ptr<reef::Asset> const& asset)
{
    if (!asset) {
        ab_error(cls, "/UnLoadAsset()/参数asset==null!,请检查！");
        return false;
    }
    if (auto* store = reef::AssetStore::of(reef::Engine::current()))
        store->destroy(*asset);
    return true;
}

void AssetLoader::Dispose()
{
    // Assets already read stay usable for whoever holds them; DisposeALL() destroys them too.
    if (_CurrentAssetBundle)
        _CurrentAssetBundle->unload(reef::UnloadAssets::keep);
}

void AssetLoader::DisposeALL()
{
    if (_CurrentAssetBundle)
        _CurrentAssetBundle->unload(reef::UnloadAssets::destroy);
}

std::optional<std::vector<std::string>> AssetLoader::RetrivalALLAssetName()
{
    // Null means there is no bundle, which a caller can tell apart from a bundle that lists no
    // assets.
    if (!_CurrentAssetBundle)
        return std::nullopt;
    return _CurrentAssetBundle->asset_names();
}

} // namespace ABTools
