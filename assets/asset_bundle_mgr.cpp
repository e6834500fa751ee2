#include "assets/asset_bundle_mgr.hpp"

#include "assets/ab_log.hpp"
#include "assets/ab_manifest_loader.hpp"
#include "engine/scene/scene_object.hpp"

namespace ABTools {
namespace {
constexpr char const* cls = "AssetBundleMgr";
}

reef::WeakRef<AssetBundleMgr> AssetBundleMgr::_Instance;

AssetBundleMgr& AssetBundleMgr::GetInstance()
{
    if (!_Instance)
        _Instance = &reef::Engine::current().create_object("_AssetBundleMgr").add_component<AssetBundleMgr>();
    return *_Instance.get();
}

void AssetBundleMgr::on_created() { start_routine(ABManifestLoader::GetInstance().LoadManifestFile()); }

void AssetBundleMgr::CreateScenesAB(std::string const& scensName, std::string const& abName, DelLoadComplete handle)
{
    _DicAllScenes.emplace(scensName, std::make_shared<MultiABMgr>(scensName, abName, std::move(handle)));
}

reef::Routine AssetBundleMgr::LoadAssetBundlePackage(std::optional<std::string> sceneName,
                                                     std::optional<std::string> abName,
                                                     DelLoadComplete loadAllABCompleteHandle)
{
    // The routine runs on the caller's component, so this front can go during a wait. The token is
    // tested after a wait, before members are touched again.
    auto const front = life();
    if (!sceneName || sceneName->empty() || !abName || abName->empty()) {
        ab_error(cls, "/LoadAssetBundlePackage()/scenenName Or abName is Null ,请检查！");
        co_await reef::next_frame();
        // A scene without a name cannot key the scene table: the load ends.
        co_return;
    }
    while (!ABManifestLoader::GetInstance().IsLoadFinish()) {
        co_await reef::next_frame();
        if (front.expired())
            co_return;
    }
    _ManifestObj = ABManifestLoader::GetInstance().GetABManifest();
    if (!_ManifestObj) {
        ab_error(cls, "/LoadAssetBundlePackage()/_ManifestObj==null,请先确保加载Manifest清单文件！");
        co_await reef::next_frame();
        if (front.expired())
            co_return;
        // Without a manifest the bundle loads as one without dependencies.
    }
    // A scene already in the table keeps the callback it was made with; the handle passed here is
    // then dropped.
    if (!_DicAllScenes.count(*sceneName))
        CreateScenesAB(*sceneName, *abName, std::move(loadAllABCompleteHandle));
    // Held as a shared copy, so the manager survives the await below even if the front and its
    // table go.
    std::shared_ptr<MultiABMgr> tmpMultiABMgrObj = _DicAllScenes[*sceneName];
    if (!tmpMultiABMgrObj) {
        ab_error(cls, "/LoadAssetBundlePackage()/tmpMultiABMgrObj==null , 请检查！");
        co_return;
    }
    co_await tmpMultiABMgrObj->LoadAssetBundles(*abName);
}

std::shared_ptr<reef::Asset> AssetBundleMgr::LoadAsset(std::string const& scenesName, std::string const& abName,
                                                       std::string const& assetName, bool isCache)
{
    if (auto it = _DicAllScenes.find(scenesName); it != _DicAllScenes.end())
        return it->second->LoadAsset(abName, assetName, isCache);
    ab_error(cls, "/LoadAsset()/找不到场景： " + scenesName + " ,无法加载AssetBundle 资源，请检查！");
    return nullptr;
}

// The scene's entry stays in the table, so a later load under the same name finds the spent
// manager and ends without loading.
void AssetBundleMgr::DisposeAllAssets(std::string const& scenesName)
{
    if (auto it = _DicAllScenes.find(scenesName); it != _DicAllScenes.end()) {
        it->second->DisposeAllAsset();
        return;
    }
    ab_error(cls, "/DisposeAllAsset()/找不到场景： " + scenesName + " ,无法释放资源，请检查！");
}

} // namespace ABTools
