#include "scenes/scene_bundles.hpp"

#include <algorithm>

#include "assets/ab_manifest_loader.hpp"
#include "assets/asset_bundle_mgr.hpp"
#include "engine/assets/asset_store.hpp"
#include "engine/base/log.hpp"
#include "engine/scene/object_template.hpp"

namespace reef {

void SceneBundles::on_start() { start_routine(load()); }

Routine SceneBundles::load()
{
    WeakRef<SceneBundles> self(this);
    // Made apart from the co_await: GCC 12 destroyed the callback, a
    // temporary of the co_await expression, twice (and its copy of self
    // with it, freeing this component's liveness token early).
    Routine package =
        ABTools::AssetBundleMgr::GetInstance().LoadAssetBundlePackage(scene, bundle, [self](std::string const& abName) {
            if (auto* me = self.get())
                me->loaded(abName);
        });
    co_await std::move(package);
    m_settled = true;
}

void SceneBundles::loaded(std::string const& abName)
{
    auto& front = ABTools::AssetBundleMgr::GetInstance();
    auto names =
        ABTools::ABManifestLoader::GetInstance().RetrivalDependences(abName).value_or(std::vector<std::string>{});
    names.push_back(abName);
    int assets = 0;
    auto const& manager = front._DicAllScenes.at(scene);
    for (auto const& b : names) {
        auto& cache = *manager->_DicSingleABLoaderCache;
        auto it = cache.find(b);
        if (it == cache.end() || !it->second->_AssetLoader)
            continue;
        for (auto const& name : it->second->RetrivalALLAssetName().value_or(std::vector<std::string>{}))
            if (std::find(skip.begin(), skip.end(), name) == skip.end())
                assets += front.LoadAsset(scene, b, name, true) != nullptr;
    }
    int placed = 0;
    for (auto const& t : templates) {
        auto tree = std::dynamic_pointer_cast<TemplateAsset>(front.LoadAsset(scene, abName, t, true));
        if (is_alive(tree) && tree->object_template()) {
            tree->object_template()->instantiate(&object());
            ++placed;
        }
    }
    log_info("scene " + scene + ": " + std::to_string(assets) + " assets from " + abName + " and " +
             std::to_string(names.size() - 1) + " bundles it depends on, " + std::to_string(placed) +
             " templates placed");
}

void SceneBundles::on_destroyed()
{
    // The front goes with the scene too; what its loaders held is freed once
    // nothing refers to it any more.
    if (auto* store = AssetStore::of(engine()))
        store->request_unload_unused();
}

} // namespace reef
