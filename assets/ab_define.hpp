#pragma once
// Constants of the asset-bundle tools.
namespace ABTools {

struct ABDefine {
    // The asset under which the manifest bundle stores the bundle manifest.
    static constexpr char const* ASSETBUNDLE_MANIFEST = "AssetBundleManifest";
};

} // namespace ABTools
