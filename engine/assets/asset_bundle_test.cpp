/*
 * Drives real bundles end to end: a small plan is built into a temporary folder, then the
 * resulting files are opened directly or fetched through local URLs, loaded from, unloaded and
 * damaged. The fixture builds that folder again for every test that uses it, so such a test may
 * overwrite or corrupt the files in it. Loaded assets land in the fixture's one store and clips
 * also in its sound system, which is where the effects of unloading are looked for. The manifest's
 * dependency rules are checked apart from this, in memory.
 */
#include "engine/assets/asset_bundle.hpp"

#include "engine/assets/bundle_download.hpp"
#include "engine/assets/bundle_fixture_for_tests.hpp"
#include "engine/assets/bundle_manifest.hpp"
#include "engine/audio/sound_clip.hpp"
#include "engine/audio/sound_system.hpp"
#include "engine/base/log.hpp"
#include "engine/scene/object_template.hpp"
#include "engine/scene/scene_object.hpp"

#include <gtest/gtest.h>

using namespace reef;
using namespace reef::test;
namespace fs = std::filesystem;

namespace {

// Members are built in the order declared and destroyed in reverse, and the order matters: m_dir
// precedes the paths made from it, and m_store follows m_engine so that the store goes before the
// engine it refers to.
class Bundles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Several tests provoke failures on purpose, so logging to stderr is off until TearDown()
        // turns it on again.
        set_log_to_stderr(false);
        m_engine.add_system(m_sound, {SoundSystem::stage});
        write_game_plan(m_dir.path(), REEF_BINARY_DIR "/assets/sounds");
        BuildReport report;
        std::string error;
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so a plan that does not
        // build is reported once, with the builder's reason.
        ASSERT_TRUE(build_bundles(m_dir.path() / "src/plan.json", m_folder, report, error)) << error;
    }
    void TearDown() override { set_log_to_stderr(true); }

    // The bundle a download of url produced, or null with the reason in m_error.
    std::unique_ptr<AssetBundle> fetch(std::string const& url)
    {
        auto d = Download::get(url);
        // Expected to hold even for a file that does not exist: the download still ends, and the
        // failure is then reported by asset_bundle().
        EXPECT_TRUE(finish(m_engine, *d)) << url;
        // Cleared for each fetch, so the reason a test reads afterwards is not left over from an
        // earlier one.
        m_error.clear();
        return asset_bundle(*d, m_store, m_error);
    }

    TempDir m_dir{"reef-bundles"};
    fs::path m_folder = m_dir.path() / "Android";
    SoundSystem m_sound{m_dir.path() / "no-sounds", SoundOutput::null_sink};
    Engine m_engine;
    AssetStore m_store{m_engine};
    std::string m_error;
};

// The second output folder is also called Android because the builder names the manifest bundle
// after the last part of the output path. With another folder name the third file compared here
// would not exist.
TEST_F(Bundles, TheBuilderWritesTheSameBytesAndAManifestOfThem)
{
    BuildReport again;
    std::string error;
    ASSERT_TRUE(build_bundles(m_dir.path() / "src/plan.json", m_dir.path() / "again/Android", again, error)) << error;
    for (char const* name : {"common.ab", "Scenes_2/Prefabs_1.ab", "Android"})
        EXPECT_EQ(read_bytes(m_folder / name), read_bytes(m_dir.path() / "again/Android" / name)) << name;

    auto manifest_bundle = AssetBundle::open_file(m_store, m_folder / "Android", error);
    ASSERT_TRUE(manifest_bundle) << error;
    auto m = manifest_bundle->load<BundleManifest>("AssetBundleManifest", error);
    ASSERT_TRUE(m) << error;
    for (char const* name : {"common.ab", "Scenes_2/Prefabs_1.ab"}) {
        // The expected size and digest come from the finished archive on disk, not from the assets
        // packed into it.
        auto bytes = read_bytes(m_folder / name);
        ASSERT_TRUE(m->find(name)) << name;
        EXPECT_EQ(m->find(name)->size, bytes.size());
        EXPECT_EQ(m->find(name)->sha256, sha256_hex(bytes));
    }
    EXPECT_EQ(m->all_dependencies("Scenes_2/Prefabs_1.ab"), std::vector<std::string>{"common.ab"});
    EXPECT_TRUE(m->all_dependencies("common.ab").empty());
}

TEST_F(Bundles, LoadsByNameAndTypeThroughBothLocalUrls)
{
    for (std::string prefix : {"file://", "jar:file://"}) {
        SCOPED_TRACE(prefix);
        auto b = fetch(prefix + (m_folder / "Scenes_2/Prefabs_1.ab").string());
        ASSERT_TRUE(b) << m_error;
        // The repeated name is one text and one template: a name has to be unique only within its
        // type. The bundle's marker entry is not listed as an asset.
        EXPECT_EQ(b->asset_names(), (std::vector<std::string>{"Cube_Darkfloor", "Cube_Darkfloor", "green"}));

        std::string error;
        auto green = b->load<TextureAsset>("green", error);
        ASSERT_TRUE(green) << error;
        EXPECT_EQ(green->width(), 3);
        std::vector<std::uint32_t> pixels;
        ASSERT_TRUE(green->decode(pixels, error)) << error;
        // Pixels run row by row, so at width 3 index 8 is row 2, column 2 (2 * 3 + 2). at() throws
        // if fewer than nine were decoded.
        EXPECT_EQ(pixels.at(8), test::green);
        // This holds because green is still held here: the bundle remembers its assets only
        // through weak pointers.
        EXPECT_EQ(b->load<TextureAsset>("green", error), green) << "loaded once, the same object";

        auto text = b->load<TextAsset>("Cube_Darkfloor", error);
        ASSERT_TRUE(text) << error;
        EXPECT_EQ(text->text(), "你好, bundle");
        auto tree = b->load<TemplateAsset>("Cube_Darkfloor", error);
        ASSERT_TRUE(tree && tree->object_template()) << error;
        SceneObject& copy = tree->object_template()->instantiate();
        EXPECT_EQ(copy.name(), "Cube(Clone)");
        EXPECT_EQ(copy.children().size(), 1u);

        // The name exists, but as a text and a template. A typed load must refuse it, since the
        // template version of load() casts the result without checking it.
        EXPECT_FALSE(b->load<TextureAsset>("Cube_Darkfloor", error));
        EXPECT_NE(error.find("holds no texture named \"Cube_Darkfloor\""), std::string::npos) << error;
        EXPECT_FALSE(b->load("missing", std::nullopt, error));
        // Destroys what this pass loaded, so the pass for the other URL does not find its assets
        // still in the store.
        b->unload(UnloadAssets::destroy);
    }
}

// The handles red, shot and green are held on purpose while their bundles go, to tell an asset
// that is still alive from an empty shell that only a handle keeps.
TEST_F(Bundles, UnloadingKeepsOrDestroysWhatWasLoaded)
{
    std::string error;
    auto common = fetch("file://" + (m_folder / "common.ab").string());
    auto scenes = fetch("file://" + (m_folder / "Scenes_2/Prefabs_1.ab").string());
    ASSERT_TRUE(common && scenes) << m_error;
    auto red = common->load<TextureAsset>("red", error);
    auto shot = common->load<SoundClipAsset>("shot", error);
    auto green = scenes->load<TextureAsset>("green", error);
    ASSERT_TRUE(red && shot && green) << error;
    // A clip loaded from a bundle is what the sound system plays by that name.
    EXPECT_EQ(m_sound.clips().find("shot"), shot->clip());

    // The index goes with the archive, but red must still decode afterwards, so a kept asset
    // cannot depend on its bundle being open.
    common->unload(UnloadAssets::keep);
    EXPECT_FALSE(common->is_loaded());
    EXPECT_TRUE(common->asset_names().empty());
    EXPECT_TRUE(is_alive(red));
    std::vector<std::uint32_t> pixels;
    ASSERT_TRUE(red->decode(pixels, error)) << error;
    EXPECT_EQ(pixels.front(), test::red);
    EXPECT_EQ(m_store.find_texture("red"), red) << "a kept texture still draws";

    // The handle stays valid to call after this; it just has no PNG data left, and decode()
    // reports failure.
    scenes->unload(UnloadAssets::destroy);
    EXPECT_FALSE(is_alive(green));
    EXPECT_TRUE(green->png().empty());
    EXPECT_FALSE(green->decode(pixels, error));
    EXPECT_FALSE(m_store.find_texture("green")) << "a destroyed texture is gone";

    // One asset alone; the mixer then no longer finds the clip.
    std::weak_ptr<SoundClip const> samples = shot->clip();
    // shot is still held at this point, so the weak pointer expires only if destroying the asset
    // really drops its clip and no other owner, such as the sound system, keeps one.
    EXPECT_TRUE(m_store.destroy(*shot));
    EXPECT_FALSE(is_alive(shot));
    EXPECT_TRUE(samples.expired());
    EXPECT_FALSE(m_sound.clips().find("shot"));

    // Kept assets nobody holds go with the release of unused assets.
    EXPECT_EQ(m_store.size(), 1u);
    // The test's handle has to go first, as the release spares assets that are held outside the
    // store. The request only sets a flag; the work is done at the end of a frame, hence the
    // single frame run.
    red.reset();
    m_store.request_unload_unused();
    m_engine.run_frames(1);
    EXPECT_EQ(m_store.size(), 0u);
}

TEST_F(Bundles, BrokenRefusedAndMissingBundlesSayWhy)
{
    auto const common = read_bytes(m_folder / "common.ab");
    // Changes one bit and keeps the length, so the size check passes and the digest has to catch
    // it.
    auto flip_middle = [](std::vector<std::uint8_t> b) {
        b[b.size() / 2] ^= 0x40;
        return b;
    };
    auto truncated = std::vector<std::uint8_t>(common.begin(), common.begin() + static_cast<long>(common.size() / 2));
    // Outside the governed folder only the archive's own checks apply.
    fs::path loose = m_dir.path() / "loose";
    // One row per way to fail: bytes are written to file before the fetch, and error is a part of
    // the message expected. Rows run in order and the first two overwrite the same common.ab,
    // which works because the good bytes were read into common beforehand.
    struct Case {
        char const* what;
        fs::path file;
        std::vector<std::uint8_t> bytes;
        char const* error;
    } const cases[] = {
        {"tampered, same size", m_folder / "common.ab", flip_middle(common), "refused: its SHA-256 is"},
        {"truncated", m_folder / "common.ab", truncated, "refused: it has"},
        {"not listed", m_folder / "extra.ab", common, "does not list it"},
        {"loose truncated", loose / "t.ab", truncated, "cannot open bundle"},
        {"loose not a zip", loose / "text.ab", {'h', 'i'}, "cannot open bundle"},
        {"missing", m_folder / "nothing.ab", {}, "cannot open file"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Empty bytes mean the file is not created at all, which is the missing case.
        if (!c.bytes.empty())
            write_bytes(c.file, c.bytes);
        auto b = fetch("jar:file://" + c.file.string());
        EXPECT_FALSE(b);
        EXPECT_NE(m_error.find(c.error), std::string::npos) << m_error;
    }
    // A loose bundle whose stored entry was damaged opens, and that entry fails its checksum.
    auto damaged = common;
    std::uint8_t const signature[] = {0x89, 'P', 'N', 'G'};
    // The PNG signature can be found in the raw archive because the builder stores textures
    // without compressing them.
    auto at = std::search(damaged.begin(), damaged.end(), std::begin(signature), std::end(signature));
    ASSERT_NE(at, damaged.end());
    // Byte 20 counted from the signature is past its eight bytes and inside the picture's entry.
    // The zip directory stays intact, so the bundle opens and only loading this entry fails.
    at[20] ^= 0x01;
    write_bytes(loose / "damaged.ab", damaged);
    auto b = fetch("file://" + (loose / "damaged.ab").string());
    ASSERT_TRUE(b) << m_error;
    std::string error;
    EXPECT_FALSE(b->load<TextureAsset>("red", error));
    EXPECT_NE(error.find("CRC"), std::string::npos) << error;
}

// A changed byte in the manifest names the manifest, not the intact bundle
// it was checking.
TEST_F(Bundles, ADamagedManifestIsNamedInsteadOfTheBundleItChecks)
{
    // Fetched once before the damage to show that the bundle is accepted, so the later refusal can
    // only come from the changed manifest.
    ASSERT_TRUE(fetch("file://" + (m_folder / "common.ab").string())) << m_error;
    ASSERT_TRUE(damage_manifest_digest(m_folder / "Android", "common.ab"));
    EXPECT_FALSE(fetch("file://" + (m_folder / "common.ab").string()));
    EXPECT_NE(m_error.find("cannot read the AssetBundleManifest of " + (m_folder / "Android").string() + ": CRC"),
              std::string::npos)
        << m_error;
    EXPECT_EQ(m_error.find("SHA-256"), std::string::npos) << m_error;
}

// Each case goes through to_json() and parse(), as parse() is what refuses a bad description. X
// needs M, and M needs D1 and D2, where D2 needs D1 as well: D1 is reached twice but listed once,
// and each bundle comes after those it depends on, giving D1, D2, M.
TEST(BundleManifest, DependencyOrderAndRefusedDescriptions)
{
    auto record = [](std::string n, std::vector<std::string> d) { return BundleRecord{n, d, 1, std::string(64, 'a')}; };
    BundleManifest m("m", {record("M", {"D1", "D2"}), record("D2", {"D1"}), record("D1", {}), record("X", {"M"})});
    std::string error;
    auto parsed = BundleManifest::parse("m", m.to_json(), error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->all_dependencies("X"), (std::vector<std::string>{"D1", "D2", "M"}));
    EXPECT_EQ(parsed->all_dependencies("M"), (std::vector<std::string>{"D1", "D2"}));
    EXPECT_EQ(parsed->direct_dependencies("M"), (std::vector<std::string>{"D1", "D2"}));
    EXPECT_TRUE(parsed->all_dependencies("unknown").empty());

    struct Case {
        std::vector<BundleRecord> records;
        char const* error;
    } const bad[] = {
        {{record("A", {"B"}), record("B", {"A"})}, "cycle: A -> B -> A"},
        {{record("A", {"gone"})}, "depends on \"gone\", which is not listed"},
    };
    for (auto const& c : bad) {
        EXPECT_FALSE(BundleManifest::parse("m", BundleManifest("m", c.records).to_json(), error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

} // namespace
