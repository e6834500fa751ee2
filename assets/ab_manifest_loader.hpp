#pragma once
// ABManifestLoader: one per process. Downloads the manifest bundle (named
// after the platform folder) once, keeps it loaded and answers which bundles
// a bundle depends on. The instance is made on first use and never freed;
// the bundle it holds is closed by the engine's asset store when that goes.
// Main thread only, so the instance is made without a lock.
#include "engine/assets/asset_bundle.hpp"
#include "engine/assets/bundle_manifest.hpp"
#include "engine/scene/routine.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ABTools {

class ABManifestLoader {
public:
    static ABManifestLoader& GetInstance();

    reef::Routine LoadManifestFile();
    bool IsLoadFinish() const { return _IsLoadFinish; }
    // Null, with an information line, before the download or without a manifest.
    std::shared_ptr<reef::BundleManifest> GetABManifest();
    // Null for a null or empty name or without a manifest; else direct and
    // indirect dependencies in dependency order (empty when there are none).
    std::optional<std::vector<std::string>> RetrivalDependences(std::optional<std::string> const& abName);
    void Dispose();

    // Tests only: the next GetInstance() makes a new instance.
    static void ForgetInstanceForTests();

    std::shared_ptr<reef::BundleManifest> _ManifestObj;
    std::string _StrManifestPath;
    std::unique_ptr<reef::AssetBundle> _ABReadManifest;
    bool _IsLoadFinish = false;

private:
    ABManifestLoader();
    static ABManifestLoader* _Instance;
};

} // namespace ABTools
