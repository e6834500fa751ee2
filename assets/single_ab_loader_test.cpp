/*
 * Checks the path rules, the bundle loader and the reader it creates against bundle files in the
 * fixture's folder, comparing both results and exact error text. A loader computes its download
 * path when constructed; LoadAssetBundle then fetches the bundle and, on success, leaves a reader
 * in _AssetLoader and calls the completion callback. Later calls go through that reader until
 * Dispose or DisposeALL drops it. Failures show up as empty results and log entries, and errors()
 * accumulates within a test, so later checks include earlier entries.
 */
#include "assets/single_ab_loader.hpp"

#include "assets/ab_tools_fixture_for_tests.hpp"
#include "assets/path_tools.hpp"

using namespace ABTools;
using namespace ABTools::test;
using reef::RuntimePlatform;

namespace {

TEST_F(ABToolsTest, PathRulesPerPlatform)
{
    reef::device().streaming_assets_dir = "/apk/StreamingAssets";
    std::string const data = m_dir.path().string();
    struct Case {
        RuntimePlatform platform;
        std::string platform_path, name, out_path, www, loader_url;
    } const cases[] = {
        {RuntimePlatform::windows_player, "/apk/StreamingAssets", "Win", "/apk/StreamingAssets/Win",
         "file:///apk/StreamingAssets/Win", "file:///apk/StreamingAssets/Win/a/b.ab"},
        {RuntimePlatform::windows_editor, "/apk/StreamingAssets", "Win", "/apk/StreamingAssets/Win",
         "file:///apk/StreamingAssets/Win", "file:///apk/StreamingAssets/Win/a/b.ab"},
        {RuntimePlatform::iphone_player, data, "Iphone", data + "/Iphone", "", "/a/b.ab"},
        {RuntimePlatform::android, data, "Android", data + "/Android", "jar:file://" + data + "/Android",
         "jar:file://" + data + "/Android/a/b.ab"},
        {RuntimePlatform::linux_player, "", "", "/", "", "/a/b.ab"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(reef::runtime_platform_name(c.platform)));
        // The platform is global state, so it must be set before the loader below is constructed.
        reef::set_runtime_platform(c.platform);
        EXPECT_EQ(PathTools::GetPlatformPath(), c.platform_path);
        EXPECT_EQ(PathTools::GetPlatformName(), c.name);
        EXPECT_EQ(PathTools::GetABOutPath(), c.out_path);
        EXPECT_EQ(PathTools::GetWWWPath(), c.www);
        EXPECT_EQ(SingleABLoader("a/b.ab", nullptr)._ABDownloadPath, c.loader_url);
    }
    // The platform is still linux_player, the last row, whose platform path is empty; the expected
    // result comes from app_data_dir instead.
    reef::device().app_data_dir = "/apk/data";
    EXPECT_EQ(PathTools::GetABResourcesPath(), "/apk/data/AB_Res");
}

TEST_F(ABToolsTest, EveryOperationBeforeTheLoadSaysTheReaderIsMissing)
{
    SingleABLoader loader("M.ab", nullptr);
    EXPECT_FALSE(loader.LoadAsset("green", true));
    loader.UnLoadAsset(nullptr);
    loader.Dispose();
    loader.DisposeALL();
    EXPECT_FALSE(loader.RetrivalALLAssetName());
    std::string const tail = " _AssetLoader ==null!,请检查！";
    // Comparing the whole list pins order and count: each of the five calls logs exactly one entry
    // under its own name.
    EXPECT_EQ(errors(), (std::vector<std::string>{
                          "ABTools.SingleABLoader/LoadAsset()/参数" + tail,
                          "ABTools.SingleABLoader/UnLoadAsset()/参数" + tail,
                          "ABTools.SingleABLoader/Dispose()/参数" + tail,
                          "ABTools.SingleABLoader/DisposeALL()/参数" + tail,
                          "ABTools.SingleABLoader/RetrivalALLAssetName()/参数" + tail,
                      }));
}

TEST_F(ABToolsTest, LoadedBundleReadsWithAndWithoutTheCache)
{
    std::vector<std::string> completed;
    SingleABLoader loader("M.ab", [&](std::string const& n) { completed.push_back(n); });
    ASSERT_TRUE(run(loader.LoadAssetBundle()));
    ASSERT_EQ(completed, std::vector<std::string>{"M.ab"});
    ASSERT_TRUE(loader._AssetLoader);
    // One name is listed twice because two assets share it, read further down as text and as a
    // template.
    EXPECT_EQ(loader.RetrivalALLAssetName(), (std::vector<std::string>{"Cube_Darkfloor", "Cube_Darkfloor", "green"}));

    // Cache on: the second request is the cached reference, even after the
    // asset was unloaded (the bundle is not asked again).
    auto green = loader.LoadAsset("green", true);
    ASSERT_TRUE(reef::is_alive(green));
    loader.UnLoadAsset(green);
    EXPECT_FALSE(reef::is_alive(green));
    // A cache hit can therefore return a dead reference, and a caller that unloads has to test it
    // with is_alive.
    EXPECT_EQ(loader.LoadAsset("green", true), green);

    // Cache off: every request asks the bundle, nothing is cached.
    auto text = loader._AssetLoader->LoadResource<reef::TextAsset>("Cube_Darkfloor", false);
    ASSERT_TRUE(text);
    loader.UnLoadAsset(text);
    auto again = loader._AssetLoader->LoadResource<reef::TextAsset>("Cube_Darkfloor", false);
    EXPECT_TRUE(reef::is_alive(again));
    EXPECT_NE(again, text);
    // The one entry is green; the two uncached text loads added none.
    EXPECT_EQ(loader._AssetLoader->_Ht->size(), 1u);

    // A name cached as a template is no text, though the bundle holds one.
    ASSERT_TRUE(loader._AssetLoader->LoadResource<reef::TemplateAsset>("Cube_Darkfloor", true));
    EXPECT_FALSE(loader._AssetLoader->LoadResource<reef::TextAsset>("Cube_Darkfloor", true));
    // A type mismatch in the cache gives an empty result without a log entry, unlike the absent
    // name below.
    EXPECT_TRUE(errors().empty()) << errors().front();

    EXPECT_FALSE(loader.LoadAsset("absent", true));
    EXPECT_EQ(errors(),
              std::vector<std::string>{"ABTools.AssetLoader/LoadResource<T>()/参数tmpTResource==null!,请检查！"});

    // Dispose keeps what was loaded; a second Dispose finds no reader.
    loader.Dispose();
    EXPECT_TRUE(reef::is_alive(again));
    loader.Dispose();
    EXPECT_EQ(errors().back(), "ABTools.SingleABLoader/Dispose()/参数 _AssetLoader ==null!,请检查！");

    // Loaded again, then DisposeALL destroys what came from it.
    ASSERT_TRUE(run(loader.LoadAssetBundle()));
    EXPECT_EQ(completed.size(), 2u);
    // Requested uncached, so its destruction shows that DisposeALL does not depend on the cache.
    auto tree = loader.LoadAsset("Cube_Darkfloor", false);
    loader.DisposeALL();
    EXPECT_FALSE(reef::is_alive(tree));
    EXPECT_FALSE(loader._AssetLoader);
}

TEST_F(ABToolsTest, AFailedOrRefusedDownloadLogsAndCallsNothing)
{
    int completed = 0;
    std::filesystem::rename(folder() / "D2.ab", folder() / "away");
    SingleABLoader missing("D2.ab", [&](std::string const&) { ++completed; });
    // run() returns true although the download fails, so the outcome has to be read from the
    // callback count and the log.
    ASSERT_TRUE(run(missing.LoadAssetBundle()));
    EXPECT_EQ(completed, 0);
    ASSERT_EQ(errors().size(), 1u);
    std::string const head = "ABTools.SingleABLoader/LoadAssetBundle()/WWW 下载出错，请检查 AssetBundle URL ：" +
                             missing._ABDownloadPath + " 错误信息： ";
    EXPECT_TRUE(errors()[0].starts_with(head + "cannot open file")) << errors()[0];

    // Bytes that are not the manifest's are refused before they are opened.
    auto bytes = read_bytes(folder() / "solo.ab");
    // XOR with 0xff flips all eight bits, so the byte is sure to change (0x3c would become 0xc3)
    // while the file size stays the same.
    bytes[bytes.size() / 3] ^= 0xff;
    write_bytes(folder() / "solo.ab", bytes);
    SingleABLoader tampered("solo.ab", [&](std::string const&) { ++completed; });
    ASSERT_TRUE(run(tampered.LoadAssetBundle()));
    EXPECT_EQ(completed, 0);
    EXPECT_FALSE(tampered._AssetLoader);
    ASSERT_EQ(errors().size(), 2u);
    EXPECT_NE(errors()[1].find("错误信息： bundle solo.ab refused: its SHA-256 is"), std::string::npos) << errors()[1];

    // The failed loader is usable for a retry once the bundle is there.
    std::filesystem::rename(folder() / "away", folder() / "D2.ab");
    // Both loaders share the counter, so 1 afterwards means that only this retry completed.
    ASSERT_TRUE(run(missing.LoadAssetBundle()));
    EXPECT_EQ(completed, 1);
    EXPECT_TRUE(missing._AssetLoader);
}

TEST_F(ABToolsTest, AReaderWithoutABundleRefusesCalls)
{
    AssetLoader reader(nullptr);
    EXPECT_FALSE(reader._Ht);
    EXPECT_FALSE(reader.LoadAsset("x", true));
    EXPECT_FALSE(reader.UnLoadAsset(nullptr));
    EXPECT_FALSE(reader.RetrivalALLAssetName());
    // Four calls, counting the constructor, but three entries: listing names without a bundle
    // returns empty silently.
    EXPECT_EQ(errors(), (std::vector<std::string>{
                          "ABTools.AssetLoader/构造函数AssetLoader()/参数abObj==null!,请检查！",
                          "ABTools.AssetLoader/LoadResource<T>()/参数tmpTResource==null!,请检查！",
                          "ABTools.AssetLoader/UnLoadAsset()/参数asset==null!,请检查！",
                      }));
}

} // namespace
