#include "assets/multi_ab_mgr.hpp"

#include "assets/ab_log.hpp"
#include "assets/ab_manifest_loader.hpp"
#include "engine/assets/asset_store.hpp"
#include "engine/platform/device.hpp"
#include "engine/scene/engine.hpp"

namespace ABTools {
namespace {
constexpr char const* cls = "MultiABMgr";
}

MultiABMgr::MultiABMgr(std::string scenesName, std::string abName, DelLoadComplete loadAllABPackageCompletteHandle)
    : _DicSingleABLoaderCache(std::in_place), _CurrentScenesName(std::move(scenesName)),
      _CurrentABName(std::move(abName)), _DicABRelation(std::in_place),
      _LoadAllABPackageCompleteHandle(std::move(loadAllABPackageCompletteHandle))
{
}

void MultiABMgr::CompletLoadAB(std::string const& abName)
{
    // The stored name is tested first because a release resets it while a download may still be
    // finishing. Dependencies complete through here too, and the name comparison keeps them from
    // reaching the scene's callback.
    if (_CurrentABName && abName == *_CurrentABName && _LoadAllABPackageCompleteHandle)
        _LoadAllABPackageCompleteHandle(abName);
}

reef::Routine MultiABMgr::LoadAssetBundles(std::string abName)
{
    // After each wait the tables are looked up again: a release may have
    // dropped them meanwhile, and then this load ends.
    if (!_DicABRelation)
        co_return;
    if (!_DicABRelation->count(abName))
        _DicABRelation->emplace(abName, ABRelation(abName));
    auto dependences = ABManifestLoader::GetInstance().RetrivalDependences(abName);
    for (auto const& dependence : dependences.value_or(std::vector<std::string>{})) {
        if (!_DicABRelation)
            co_return;
        // at() finds the record because it was added above and the table is only dropped as a
        // whole, which the check before this has ruled out.
        _DicABRelation->at(abName).AddDependence(dependence);
        co_await LoadReference(dependence, abName);
    }
    if (!_DicSingleABLoaderCache)
        co_return;
    std::shared_ptr<SingleABLoader> loader;
    if (auto it = _DicSingleABLoaderCache->find(abName); it != _DicSingleABLoaderCache->end()) {
        loader = it->second;
    } else {
        // The callback holds a bare pointer to this manager, so the manager must outlive the
        // download.
        loader = std::make_shared<SingleABLoader>(abName, [this](std::string const& name) { CompletLoadAB(name); });
        _CurrentSingleABLoader = loader;
        _DicSingleABLoaderCache->emplace(abName, loader);
    }
    // The local handle keeps the loader alive while its routine runs.
    co_await loader->LoadAssetBundle();
}

reef::Routine MultiABMgr::LoadReference(std::string abName, std::string refABName)
{
    if (!_DicABRelation)
        co_return;
    // For M.ab, D1.ab is loaded first. When D2.ab then names D1.ab as its dependency, the record
    // exists, so only the reference is added. The same test ends the recursion if bundles depend
    // on each other in a circle.
    if (auto it = _DicABRelation->find(abName); it != _DicABRelation->end()) {
        it->second.AddReference(refABName);
        co_return;
    }
    // The record goes in before the load starts, so that a nested request for the same bundle
    // finds it.
    _DicABRelation->emplace(abName, ABRelation(abName)).first->second.AddReference(refABName);
    co_await LoadAssetBundles(abName);
}

std::shared_ptr<reef::Asset> MultiABMgr::LoadAsset(std::string const& abName, std::string const& assetName,
                                                   bool isCache)
{
    if (_DicSingleABLoaderCache)
        if (auto it = _DicSingleABLoaderCache->find(abName); it != _DicSingleABLoaderCache->end())
            return it->second->LoadAsset(assetName, isCache);
    ab_error(cls, "/LoadAsset()/找不到Assetbundle 包，无法加载资源，请检查!   abName= " + abName +
                      "  assetName=" + assetName);
    return nullptr;
}

void MultiABMgr::DisposeAllAsset()
{
    struct Release {
        MultiABMgr& m;
        ~Release()
        {
            if (m._DicSingleABLoaderCache)
                m._DicSingleABLoaderCache->clear();
            m._DicSingleABLoaderCache.reset();
            if (m._DicABRelation)
                m._DicABRelation->clear();
            m._CurrentScenesName.reset();
            m._CurrentABName.reset();
            m._DicABRelation.reset();
            m._LoadAllABPackageCompleteHandle = nullptr;
            // Not awaited: the store frees what nothing holds at the end of
            // the frame.
            if (auto* e = reef::Engine::current_or_null())
                if (auto* store = reef::AssetStore::of(*e))
                    store->request_unload_unused();
            reef::request_garbage_collection();
        }
    } release{*this};
    if (_DicSingleABLoaderCache)
        for (auto& [name, loader] : *_DicSingleABLoaderCache)
            loader->DisposeALL();
}

} // namespace ABTools
