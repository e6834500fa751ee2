/*
 * Downloads the platform's manifest bundle, takes the manifest out of it and answers dependency
 * questions from it. LoadManifestFile() has to run to its end first; until then the queries return
 * null. The bundle stays open as a member, because unloading it in Dispose() destroys the manifest
 * as well.
 */
#include "assets/ab_manifest_loader.hpp"

#include "assets/ab_define.hpp"
#include "assets/ab_log.hpp"
#include "assets/path_tools.hpp"
#include "engine/assets/bundle_download.hpp"
#include "engine/net/download.hpp"
#include "engine/scene/engine.hpp"

namespace ABTools {
namespace {
constexpr char const* cls = "ABManifestLoader";
}

ABManifestLoader* ABManifestLoader::_Instance = nullptr;

ABManifestLoader::ABManifestLoader() : _StrManifestPath(PathTools::GetWWWPath() + "/" + PathTools::GetPlatformName()) {}

ABManifestLoader& ABManifestLoader::GetInstance()
{
    if (!_Instance)
        _Instance = new ABManifestLoader();
    return *_Instance;
}

void ABManifestLoader::ForgetInstanceForTests()
{
    // References from earlier GetInstance() calls dangle after this.
    delete _Instance;
    _Instance = nullptr;
}

reef::Routine ABManifestLoader::LoadManifestFile()
{
    auto www = reef::Download::get(_StrManifestPath);
    co_await www;
    // A download that stopped short without an error leaves the flag false and logs nothing.
    if (www->progress() < 1.0f && !www->has_error())
        co_return;
    std::string error;
    std::unique_ptr<reef::AssetBundle> bundle = reef::asset_bundle(*www, error);
    // A failed download also ends up here, with its reason in error. The flag stays false.
    if (!bundle) {
        ab_error(cls, "/LoadManifestFile()/WWW 下载出错，请检查 AssetBundle URL ：" + _StrManifestPath +
                          " 错误信息： " + error);
        co_return;
    }
    _ABReadManifest = std::move(bundle);
    std::string why;
    _ManifestObj = _ABReadManifest->load<reef::BundleManifest>(ABDefine::ASSETBUNDLE_MANIFEST, why);
    // A manifest that is there but refused (damaged, not a manifest) says
    // why; the front then loads bundles without their dependencies.
    if (!_ManifestObj && _ABReadManifest->contains(ABDefine::ASSETBUNDLE_MANIFEST))
        ab_error(cls, "/LoadManifestFile()/清单无法读取: " + _StrManifestPath + " : " + why);
    // Finished means that the bundle was opened; the manifest itself may still be absent.
    _IsLoadFinish = true;
}

std::shared_ptr<reef::BundleManifest> ABManifestLoader::GetABManifest()
{
    if (!_IsLoadFinish) {
        ab_info(cls, "/GetABManifest()/Manifest没有加载完毕，请检查原因！");
        return nullptr;
    }
    // A null test would not do: after Dispose() the pointer is still set, but its object has been
    // destroyed.
    if (!reef::is_alive(_ManifestObj)) {
        ab_info(cls, "/GetABManifest()/_ManifestObj==null  。请检查原因！");
        return nullptr;
    }
    return _ManifestObj;
}

std::optional<std::vector<std::string>> ABManifestLoader::RetrivalDependences(std::optional<std::string> const& abName)
{
    if (!reef::is_alive(_ManifestObj) || !abName || abName->empty())
        return std::nullopt;
    return _ManifestObj->all_dependencies(*abName);
}

void ABManifestLoader::Dispose()
{
    if (_ABReadManifest)
        _ABReadManifest->unload(reef::UnloadAssets::destroy);
}

} // namespace ABTools
