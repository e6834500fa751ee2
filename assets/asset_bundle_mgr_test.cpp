#include "assets/asset_bundle_mgr.hpp"

#include "assets/ab_test_components.hpp"
#include "assets/ab_tools_fixture_for_tests.hpp"
#include "engine/platform/device.hpp"
#include "engine/scene/scene_object.hpp"

using namespace ABTools;
using namespace ABTools::test;

namespace {

using Names = std::vector<std::string>;

class Front : public ABToolsTest {
protected:
    AssetBundleMgr& front() { return AssetBundleMgr::GetInstance(); }
    // at() throws for a scene that was not requested, so a wrong name fails the test instead of
    // adding an empty entry.
    MultiABMgr& scene(std::string const& name) { return *front()._DicAllScenes.at(name); }
    // A loader enters the table before its download starts, so the entry alone proves nothing; a
    // set _AssetLoader shows that the bundle arrived. The scene must not be released yet, because
    // the table is dereferenced unchecked.
    bool loaded(std::string const& scene_name, std::string const& bundle)
    {
        auto& cache = *scene(scene_name)._DicSingleABLoaderCache;
        return cache.count(bundle) && cache.at(bundle)->_AssetLoader;
    }
};

TEST_F(Front, LoadsDependenciesFirstAndCallsBackOnce)
{
    EXPECT_EQ(front().object().name(), "_AssetBundleMgr");
    EXPECT_EQ(&front(), &AssetBundleMgr::GetInstance());
    Names calls;
    bool deps_loaded_at_call = false;
    ASSERT_TRUE(run(front().LoadAssetBundlePackage("S", "M.ab", [&](std::string const& n) {
        calls.push_back(n);
        deps_loaded_at_call = loaded("S", "D1.ab") && loaded("S", "D2.ab");
    })));
    EXPECT_EQ(calls, Names{"M.ab"});
    EXPECT_TRUE(deps_loaded_at_call);
    EXPECT_TRUE(front()._ManifestObj);

    auto& relations = *scene("S")._DicABRelation;
    EXPECT_EQ(relations.at("M.ab")._LisAllDependenceAB, (Names{"D1.ab", "D2.ab"}));
    EXPECT_EQ(relations.at("D2.ab")._LisAllDependenceAB, Names{"D1.ab"});
    EXPECT_EQ(relations.at("D1.ab")._LisALLReferenceAB, (Names{"M.ab", "D2.ab"}));
    EXPECT_EQ(relations.at("D2.ab")._LisALLReferenceAB, Names{"M.ab"});
    EXPECT_TRUE(relations.at("M.ab")._LisALLReferenceAB.empty());
    EXPECT_EQ(scene("S")._CurrentSingleABLoader->_ABName, "M.ab");

    auto red = front().LoadAsset("S", "D1.ab", "red", true);
    EXPECT_TRUE(std::dynamic_pointer_cast<reef::TextureAsset>(red));

    // Asking again downloads M again and calls back again; the records stay.
    auto before = relations.at("D1.ab")._LisALLReferenceAB;
    ASSERT_TRUE(run(front().LoadAssetBundlePackage("S", "M.ab", nullptr)));
    EXPECT_EQ(calls, (Names{"M.ab", "M.ab"}));
    EXPECT_EQ(relations.at("D1.ab")._LisALLReferenceAB, before);

    // A second bundle for the same scene joins its manager; no call for it.
    bool second_called = false;
    ASSERT_TRUE(run(front().LoadAssetBundlePackage("S", "solo.ab", [&](std::string const&) { second_called = true; })));
    EXPECT_TRUE(loaded("S", "solo.ab"));
    EXPECT_FALSE(second_called);
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_TRUE(errors().empty()) << errors().front();

    // Releasing the scene destroys its assets, spends its manager and asks
    // for a full collection.
    auto const collections = reef::garbage_collection_requests();
    front().DisposeAllAssets("S");
    EXPECT_EQ(reef::garbage_collection_requests(), collections + 1);
    EXPECT_FALSE(reef::is_alive(red));
    EXPECT_FALSE(scene("S")._DicSingleABLoaderCache);
    EXPECT_FALSE(scene("S")._DicABRelation);
    EXPECT_FALSE(scene("S")._CurrentABName);
    EXPECT_TRUE(scene("S")._CurrentSingleABLoader);
}

TEST_F(Front, FailuresAndUnknownScenesAreErrorLines)
{
    std::filesystem::remove(folder() / "solo.ab");
    int calls = 0;
    ASSERT_TRUE(run(front().LoadAssetBundlePackage("S", "solo.ab", [&](std::string const&) { ++calls; })));
    EXPECT_EQ(calls, 0) << "the main bundle failed";
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_TRUE(errors()[0].starts_with("ABTools.SingleABLoader/LoadAssetBundle()/")) << errors()[0];
    EXPECT_FALSE(front().LoadAsset("S", "solo.ab", "solo", true));
    EXPECT_EQ(errors().back(), "ABTools.SingleABLoader/LoadAsset()/参数 _AssetLoader ==null!,请检查！");

    m_errors.clear();
    EXPECT_FALSE(front().LoadAsset("S", "M.ab", "green", true));
    EXPECT_FALSE(front().LoadAsset("nowhere", "M.ab", "green", true));
    front().DisposeAllAssets("nowhere");
    ASSERT_TRUE(run(front().LoadAssetBundlePackage("", "M.ab", nullptr)));
    EXPECT_EQ(errors(), (Names{
                          "ABTools.MultiABMgr/LoadAsset()/找不到Assetbundle 包，无法加载资源，请检查!   abName= M.ab  "
                          "assetName=green",
                          "ABTools.AssetBundleMgr/LoadAsset()/找不到场景： nowhere ,无法加载AssetBundle 资源，请检查！",
                          "ABTools.AssetBundleMgr/DisposeAllAsset()/找不到场景： nowhere ,无法释放资源，请检查！",
                          "ABTools.AssetBundleMgr/LoadAssetBundlePackage()/scenenName Or abName is Null ,请检查！",
                      }));
    EXPECT_EQ(front()._DicAllScenes.size(), 1u);
}

TEST_F(Front, TheTestComponentsPlaceTheirTemplatesAndReleaseOnKeyA)
{
    runner->object().add_component<AssetBundleMgr_TestClass>();
    auto& single = runner->object().add_component<SingleABLoader_TestClass>();
    ASSERT_TRUE(run_until([&] { return m_engine.find("Cube(Clone)") && m_engine.find("Cylinder(Clone)"); }));
    auto info_lines = infos();
    EXPECT_TRUE(std::count(info_lines.begin(), info_lines.end(),
                           "所有基于AB包的引用与依赖关系包集合，已经全部加载完毕。 abName=Scenes_2/Prefabs_1.ab"));
    auto listed = std::find(info_lines.begin(), info_lines.end(), "包内所有资源");
    ASSERT_NE(listed, info_lines.end());
    EXPECT_EQ(Names(listed + 1, listed + 3), (Names{"Cylinder", "notes"}));
    EXPECT_TRUE(errors().empty()) << errors().front();

    auto cube = front().LoadAsset("Scenes_2", "Scenes_2/Prefabs_1.ab", "Cube_Darkfloor", true);
    m_engine.input().feed_key_tap("a");
    m_engine.run_frames(2);
    EXPECT_FALSE(reef::is_alive(cube));
    EXPECT_FALSE(single.loaderObj->_AssetLoader);
    info_lines = infos();
    EXPECT_EQ(std::count(info_lines.begin(), info_lines.end(), "释放AB包"), 1);
}

} // namespace
