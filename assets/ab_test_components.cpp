#include "assets/ab_test_components.hpp"

#include "assets/asset_bundle_mgr.hpp"
#include "engine/base/log.hpp"
#include "engine/scene/object_template.hpp"

namespace ABTools {
namespace {

// Places a copy of a template asset; anything else places nothing.
void place(std::shared_ptr<reef::Asset> const& asset)
{
    // The cast gives null for a null asset or one of another kind, and the next test then skips
    // it.
    auto tree = std::dynamic_pointer_cast<reef::TemplateAsset>(asset);
    if (reef::is_alive(tree) && tree->object_template())
        tree->object_template()->instantiate();
}

} // namespace

void AssetBundleMgr_TestClass::on_start()
{
    reef::log_info("基于事件的机制,开始测试");
    reef::WeakRef<AssetBundleMgr_TestClass> const self(this);
    start_routine(AssetBundleMgr::GetInstance().LoadAssetBundlePackage(_ScenesName_2, _AssetBundleName_2,
                                                                       [self](std::string const& abName) {
                                                                           if (auto* me = self.get())
                                                                               me->LoadAllAssetBundleComplete(abName);
                                                                       }));
}

void AssetBundleMgr_TestClass::LoadAllAssetBundleComplete(std::string const& abName)
{
    reef::log_info("所有基于AB包的引用与依赖关系包集合，已经全部加载完毕。 abName=" + abName);
    place(AssetBundleMgr::GetInstance().LoadAsset(_ScenesName_2, _AssetBundleName_2, _AssetName_2, true));
}

void AssetBundleMgr_TestClass::on_frame()
{
    if (engine().input().key_down("a"))
        AssetBundleMgr::GetInstance().DisposeAllAssets(_ScenesName_2);
}

void SingleABLoader_TestClass::on_start()
{
    reef::WeakRef<SingleABLoader_TestClass> const self(this);
    loaderObj = std::make_unique<SingleABLoader>(_ABName1, [self](std::string const& abName) {
        if (auto* me = self.get())
            me->LoadCompleate(abName);
    });
    start_routine(loaderObj->LoadAssetBundle());
}

void SingleABLoader_TestClass::LoadCompleate(std::string const& abName)
{
    reef::log_info("abName= " + abName + " 调用完毕！");
    place(loaderObj->LoadAsset(_AssetName, false));
    reef::log_info("包内所有资源");
    // A null name list is replaced by an empty one, so nothing is logged for it.
    for (auto const& name : loaderObj->RetrivalALLAssetName().value_or(std::vector<std::string>{}))
        reef::log_info(name);
}

void SingleABLoader_TestClass::on_frame()
{
    if (engine().input().key_down("a")) {
        reef::log_info("释放AB包");
        // The loader object stays after Dispose, so the pointer remains valid for another key
        // press.
        loaderObj->Dispose();
    }
}

} // namespace ABTools
