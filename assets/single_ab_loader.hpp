#pragma once
// SingleABLoader: loads one bundle from PathTools::GetWWWPath() + "/" + its
// name through the engine's download object, and forwards reads and releases
// to the AssetLoader it then owns. The loading routine runs on a component
// the caller chooses; the loader must outlive it. Main thread.
#include "assets/asset_loader.hpp"
#include "engine/scene/routine.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ABTools {

// Called with the name of the bundle that finished loading.
using DelLoadComplete = std::function<void(std::string const& abName)>;

class SingleABLoader {
public:
    SingleABLoader(std::string abName, DelLoadComplete loadComplete);

    // A fresh routine on every call; the completion callback runs once per
    // successful load.
    reef::Routine LoadAssetBundle();

    std::shared_ptr<reef::Asset> LoadAsset(std::string const& assetName, bool isCache);
    void UnLoadAsset(std::shared_ptr<reef::Asset> const& asset);
    void Dispose();
    void DisposeALL();
    std::optional<std::vector<std::string>> RetrivalALLAssetName();

    std::unique_ptr<AssetLoader> _AssetLoader;
    DelLoadComplete _LoadCompleteHandle;
    std::string _ABName;
    std::string _ABDownloadPath;
};

} // namespace ABTools
