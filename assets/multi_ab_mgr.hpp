#pragma once
// MultiABMgr: the bundles of one scene. Loads a bundle after every bundle it
// depends on (depth first, in the manifest's order, each once per manager),
// records who depends on whom, reads assets from the loaded bundles and
// releases them all at once, after which the manager is spent. Main thread;
// its routines need the manager alive (the front holds it while they run).
#include "assets/ab_relation.hpp"
#include "assets/single_ab_loader.hpp"
#include "engine/scene/routine.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ABTools {

class MultiABMgr {
public:
    MultiABMgr(std::string scenesName, std::string abName, DelLoadComplete loadAllABPackageCompletteHandle);

    reef::Routine LoadAssetBundles(std::string abName);
    std::shared_ptr<reef::Asset> LoadAsset(std::string const& abName, std::string const& assetName, bool isCache);
    // Every bundle unloaded with its assets; the tables go even when that fails.
    void DisposeAllAsset();

    std::shared_ptr<SingleABLoader> _CurrentSingleABLoader;
    std::optional<std::map<std::string, std::shared_ptr<SingleABLoader>>> _DicSingleABLoaderCache;
    std::optional<std::string> _CurrentScenesName;
    std::optional<std::string> _CurrentABName;
    std::optional<std::map<std::string, ABRelation>> _DicABRelation;
    DelLoadComplete _LoadAllABPackageCompleteHandle;

private:
    reef::Routine LoadReference(std::string abName, std::string refABName);
    void CompletLoadAB(std::string const& abName);
};

} // namespace ABTools
