#pragma once
// The two components that drive the bundle tools from test scenes: the front
// with one scene's bundles, and a single loader. Key "a" releases what they
// loaded. Main thread.
#include "assets/single_ab_loader.hpp"
#include "engine/scene/engine.hpp"

#include <memory>
#include <string>

namespace ABTools {

class AssetBundleMgr_TestClass : public reef::Component {
public:
    void on_start() override;
    void on_frame() override;
    void LoadAllAssetBundleComplete(std::string const& abName);

    std::string _ScenesName_1 = "Scenes_1";
    std::string _AssetBundleName_1 = "Scenes_1/Prefabs_1.ab";
    std::string _AssetName_1 = "GameStart";
    std::string _ScenesName_2 = "Scenes_2";
    std::string _AssetBundleName_2 = "Scenes_2/Prefabs_1.ab";
    std::string _AssetName_2 = "Cube_Darkfloor";
};

class SingleABLoader_TestClass : public reef::Component {
public:
    void on_start() override;
    void on_frame() override;
    void LoadCompleate(std::string const& abName);

    std::unique_ptr<SingleABLoader> loaderObj;
    std::string _ABName1 = "commonscenes/prefabs_1.ab";
    std::string _AssetName = "Cylinder";
};

} // namespace ABTools
