/*
 * Downloads one bundle and hands it to an AssetLoader, which then serves the asset calls. Until a
 * load has succeeded, and again after either release, there is no reader, and those calls log an
 * error instead. The loader can be run again after a release, since its path and callback are
 * kept.
 */
#include "assets/single_ab_loader.hpp"

#include "assets/ab_log.hpp"
#include "assets/path_tools.hpp"
#include "engine/assets/bundle_download.hpp"
#include "engine/net/download.hpp"
#include "engine/scene/engine.hpp"

namespace ABTools {
namespace {
constexpr char const* cls = "SingleABLoader";
}

// The path is built from the member _ABName because the parameter has been moved from, so _ABName
// must be declared before _ABDownloadPath. It is fixed here; a later platform change does not
// alter it.
SingleABLoader::SingleABLoader(std::string abName, DelLoadComplete loadComplete)
    : _LoadCompleteHandle(std::move(loadComplete)), _ABName(std::move(abName)),
      _ABDownloadPath(PathTools::GetWWWPath() + "/" + _ABName)
{
}

reef::Routine SingleABLoader::LoadAssetBundle()
{
    // Held by this frame: released when the routine ends, is stopped or throws.
    auto www = reef::Download::get(_ABDownloadPath);
    co_await www;
    // A download cut short ends silently; one that failed says why below.
    if (www->progress() < 1.0f && !www->has_error())
        co_return;
    std::string error;
    std::unique_ptr<reef::AssetBundle> bundle = reef::asset_bundle(*www, error);
    if (bundle) {
        // Set before the callback runs, so the callback can already read assets. A repeated load
        // replaces the previous reader together with its cache.
        _AssetLoader = std::make_unique<AssetLoader>(std::move(bundle));
        if (_LoadCompleteHandle)
            _LoadCompleteHandle(_ABName);
    } else {
        ab_error(cls, "/LoadAssetBundle()/WWW 下载出错，请检查 AssetBundle URL ：" + _ABDownloadPath + " 错误信息： " +
                          error);
    }
}

std::shared_ptr<reef::Asset> SingleABLoader::LoadAsset(std::string const& assetName, bool isCache)
{
    if (!_AssetLoader) {
        ab_error(cls, "/LoadAsset()/参数 _AssetLoader ==null!,请检查！");
        return nullptr;
    }
    return _AssetLoader->LoadAsset(assetName, isCache);
}

void SingleABLoader::UnLoadAsset(std::shared_ptr<reef::Asset> const& asset)
{
    if (!_AssetLoader) {
        ab_error(cls, "/UnLoadAsset()/参数 _AssetLoader ==null!,请检查！");
        return;
    }
    _AssetLoader->UnLoadAsset(asset);
}

void SingleABLoader::Dispose()
{
    if (!_AssetLoader) {
        ab_error(cls, "/Dispose()/参数 _AssetLoader ==null!,请检查！");
        return;
    }
    _AssetLoader->Dispose();
    // Dropping the reader also drops its cache and makes a second release an error line; the
    // assets themselves were kept by the unload.
    _AssetLoader = nullptr;
}

void SingleABLoader::DisposeALL()
{
    if (!_AssetLoader) {
        ab_error(cls, "/DisposeALL()/参数 _AssetLoader ==null!,请检查！");
        return;
    }
    // Unlike Dispose(), this destroys the assets read from the bundle, so handles still held
    // elsewhere refer to dead assets.
    _AssetLoader->DisposeALL();
    _AssetLoader = nullptr;
}

std::optional<std::vector<std::string>> SingleABLoader::RetrivalALLAssetName()
{
    if (!_AssetLoader) {
        ab_error(cls, "/RetrivalALLAssetName()/参数 _AssetLoader ==null!,请检查！");
        return std::nullopt;
    }
    return _AssetLoader->RetrivalALLAssetName();
}

} // namespace ABTools
