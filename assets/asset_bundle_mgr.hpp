#pragma once
// AssetBundleMgr: the scene front of the bundle tools, one component on the
// object "_AssetBundleMgr" made by GetInstance(). Its creation starts the
// manifest download; every load waits for the manifest, then loads a bundle
// with its dependencies into the scene's MultiABMgr. Its routines run on the
// caller's component and end if the front goes meanwhile. Main thread.
#include "assets/multi_ab_mgr.hpp"
#include "engine/assets/bundle_manifest.hpp"
#include "engine/scene/engine.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ABTools {

class AssetBundleMgr : public reef::Component {
public:
    static AssetBundleMgr& GetInstance();

    void on_created() override;

    reef::Routine LoadAssetBundlePackage(std::optional<std::string> sceneName, std::optional<std::string> abName,
                                         DelLoadComplete loadAllABCompleteHandle);
    std::shared_ptr<reef::Asset> LoadAsset(std::string const& scenesName, std::string const& abName,
                                           std::string const& assetName, bool isCache);
    void DisposeAllAssets(std::string const& scenesName);

    std::map<std::string, std::shared_ptr<MultiABMgr>> _DicAllScenes;
    std::shared_ptr<reef::BundleManifest> _ManifestObj;

private:
    void CreateScenesAB(std::string const& scensName, std::string const& abName, DelLoadComplete handle);
    static reef::WeakRef<AssetBundleMgr> _Instance;
};

} // namespace ABTools
