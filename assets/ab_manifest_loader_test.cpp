/*
 * Runs the manifest loader against bundles in a test folder and checks its answers together with
 * the log lines it leaves. The cases go from a good manifest through a missing, an empty and a
 * damaged one. The last test covers the dependency and reference lists of ABRelation, which need
 * no bundles.
 */
#include "assets/ab_manifest_loader.hpp"

#include "assets/ab_relation.hpp"
#include "assets/ab_tools_fixture_for_tests.hpp"

using namespace ABTools;
using namespace ABTools::test;

namespace {

using Names = std::vector<std::string>;

TEST_F(ABToolsTest, ManifestQuestionsBeforeAndAfterItsDownload)
{
    auto& loader = ABManifestLoader::GetInstance();
    EXPECT_EQ(&loader, &ABManifestLoader::GetInstance());
    EXPECT_FALSE(loader.IsLoadFinish());
    EXPECT_EQ(loader._StrManifestPath, "jar:file://" + folder().string() + "/Android");
    // Asking too early gives null and an information line, while the dependency query below
    // returns null without logging.
    EXPECT_FALSE(loader.GetABManifest());
    EXPECT_EQ(infos(), Names{"ABTools.ABManifestLoader/GetABManifest()/Manifest没有加载完毕，请检查原因！"});
    EXPECT_FALSE(loader.RetrivalDependences("M.ab"));

    ASSERT_TRUE(run(loader.LoadManifestFile()));
    ASSERT_TRUE(loader.IsLoadFinish());
    EXPECT_TRUE(loader.GetABManifest());
    // The optional compares equal only when it holds a value, so this also rules out null.
    EXPECT_EQ(loader.RetrivalDependences("M.ab"), (Names{"D1.ab", "D2.ab"}));
    EXPECT_EQ(loader.RetrivalDependences("Scenes_2/Prefabs_1.ab"), (Names{"D1.ab", "D2.ab"}));
    auto none = loader.RetrivalDependences("solo.ab");
    ASSERT_TRUE(none) << "no dependencies is an empty array, not null";
    EXPECT_TRUE(none->empty());
    EXPECT_FALSE(loader.RetrivalDependences(""));
    EXPECT_FALSE(loader.RetrivalDependences(std::nullopt));
    EXPECT_TRUE(errors().empty());

    // Dispose destroys the manifest with its bundle; later questions find none.
    m_infos.clear();
    loader.Dispose();
    // The finished flag is still true after Dispose(), so the answer comes from the check on the
    // destroyed manifest, as the different log text shows.
    EXPECT_FALSE(loader.GetABManifest());
    EXPECT_EQ(infos(), Names{"ABTools.ABManifestLoader/GetABManifest()/_ManifestObj==null  。请检查原因！"});
    EXPECT_FALSE(loader.RetrivalDependences("M.ab"));
}

TEST_F(ABToolsTest, AManifestThatCannotBeReadLeavesTheLoadUnfinishedOrEmpty)
{
    // No manifest bundle: an error line, and the flag stays false.
    std::filesystem::rename(folder() / "Android", folder() / "Android.away");
    // The routine itself runs to its end; the failure shows only in the flag and the log.
    ASSERT_TRUE(run(ABManifestLoader::GetInstance().LoadManifestFile()));
    EXPECT_FALSE(ABManifestLoader::GetInstance().IsLoadFinish());
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_TRUE(errors()[0].starts_with(
        "ABTools.ABManifestLoader/LoadManifestFile()/WWW 下载出错，请检查 AssetBundle URL ：jar:file://" +
        folder().string() + "/Android 错误信息： cannot open file"))
        << errors()[0];

    // A manifest bundle without the manifest asset: finished, but no manifest.
    std::filesystem::copy_file(folder() / "solo.ab", folder() / "Android");
    // Starts the second half with an unloaded loader, so the flag checked below can only come from
    // the new download.
    ABManifestLoader::ForgetInstanceForTests();
    ASSERT_TRUE(run(ABManifestLoader::GetInstance().LoadManifestFile()));
    EXPECT_TRUE(ABManifestLoader::GetInstance().IsLoadFinish());
    // solo.ab opens as a bundle but holds no manifest asset, which is why the load counts as
    // finished here.
    EXPECT_FALSE(ABManifestLoader::GetInstance().GetABManifest());
    EXPECT_EQ(infos().back(), "ABTools.ABManifestLoader/GetABManifest()/_ManifestObj==null  。请检查原因！");
    EXPECT_FALSE(ABManifestLoader::GetInstance().RetrivalDependences("M.ab"));
}

TEST_F(ABToolsTest, ADamagedManifestSaysWhyItWasRefused)
{
    ASSERT_TRUE(reef::test::damage_manifest_digest(folder() / "Android", "M.ab"));
    ASSERT_TRUE(run(ABManifestLoader::GetInstance().LoadManifestFile()));
    EXPECT_FALSE(ABManifestLoader::GetInstance().GetABManifest());
    // The manifest asset is present but refused, so the loader logs one error that ends in the
    // reason. With the asset absent it would stay silent.
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_TRUE(errors()[0].starts_with("ABTools.ABManifestLoader/LoadManifestFile()/清单无法读取: jar:file://" +
                                      folder().string() + "/Android : "))
        << errors()[0];
    EXPECT_NE(errors()[0].find("CRC"), std::string::npos) << errors()[0];
}

// Adding a name twice keeps one entry, in the order of first adding. Removing returns whether the
// list is empty afterwards, not whether the name was found: with D2 left, removing an absent name
// gives false, and on the empty list the same call gives true.
TEST(ABRelation, AddAndRemoveResults)
{
    ABRelation r("M");
    r.AddDependence("D1");
    r.AddDependence("D1");
    r.AddDependence("D2");
    EXPECT_EQ(r.GetAllDependences(), (Names{"D1", "D2"}));
    EXPECT_FALSE(r.RemoveDependence("D1"));
    EXPECT_FALSE(r.RemoveDependence("absent")) << "one entry left";
    EXPECT_TRUE(r.RemoveDependence("D2")) << "the last one";
    EXPECT_TRUE(r.RemoveDependence("absent")) << "empty already";

    r.AddReference("X");
    r.AddReference("Y");
    r.AddReference("X");
    EXPECT_EQ(r.GetAllReference(), (Names{"X", "Y"}));
    EXPECT_FALSE(r.RemoveReference("X"));
    EXPECT_TRUE(r.RemoveReference("Y"));
    // The lists handed out are the live ones.
    r.GetAllReference().push_back("Z");
    // Both names were removed above, so Z, added through the returned list, is the member's only
    // entry.
    EXPECT_EQ(r._LisALLReferenceAB, Names{"Z"});
}

} // namespace
