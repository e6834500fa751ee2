// The table's shipped bundles hold every picture and clip the table's code
// names: a renamed or missing asset fails here, not as a blank fish at play.
#include "table/fish_catalog.hpp"

#include "engine/assets/asset_bundle.hpp"
#include "engine/assets/bundle_manifest.hpp"
#include "engine/audio/mix_format.hpp"
#include "engine/audio/sound_clip.hpp"
#include "engine/scene/engine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

using namespace reef;
using reef::table::FishCatalog;

namespace {

// Points into the build directory, so the Android bundles have to be built before these tests run.
std::filesystem::path const bundles = REEF_BINARY_DIR "/bundles/Android";

// The test framework makes a new fixture for each test, so no test sees bundles that another one
// loaded into its store.
class TableAssets : public ::testing::Test {
protected:
    // A failed open is recorded with its message but does not end the test; the caller asserts on
    // the returned pointer before using it.
    std::unique_ptr<AssetBundle> open(std::string const& name)
    {
        std::string error;
        auto b = AssetBundle::open_file(m_store, bundles / name, error);
        EXPECT_TRUE(b) << name << ": " << error;
        return b;
    }

    // Declared before the store, which takes a reference to it: members are built in this order
    // and destroyed in reverse, so the engine outlives the store.
    Engine m_engine;
    AssetStore m_store{m_engine};
};

} // namespace

TEST_F(TableAssets, EverySpeciesHasItsSwimmingAndDyingFramesAtItsDrawnSize)
{
    auto art = open("table/art.ab");
    auto fish = open("table/fish.ab");
    ASSERT_TRUE(art && fish);
    // The catalogue as shipped, which is the one the frames are checked against.
    std::string error;
    auto text = fish->load<TextAsset>("fish_table", error);
    ASSERT_TRUE(text) << error;
    auto catalog = FishCatalog::try_parse(text->text(), error);
    ASSERT_TRUE(catalog) << error;
    // Keeps the loop below from passing merely because the catalogue is almost empty.
    ASSERT_GE(catalog->all_species().size(), 8u);
    for (auto const& s : catalog->all_species()) {
        // Swimming frames follow the species' own count, but there are four dying frames whatever
        // that count is. A sprite "a" with 3 frames needs a_0 to a_2 and a_die_0 to a_die_3, seven
        // textures in all.
        std::vector<std::string> frames;
        for (int k = 0; k < s.frames; ++k)
            frames.push_back(s.sprite + "_" + std::to_string(k));
        for (int k = 0; k < 4; ++k)
            frames.push_back(s.sprite + "_die_" + std::to_string(k));
        for (auto const& name : frames) {
            auto t = art->load<TextureAsset>(name, error);
            ASSERT_TRUE(t) << "bh " << s.bh << ": " << error;
            // The catalogue keeps sizes as floats, so they are rounded to whole pixels before the
            // comparison: a size of 64 by 40 needs a texture of exactly 64 by 40.
            EXPECT_EQ(t->width(), static_cast<int>(std::lround(s.size.x))) << name;
            EXPECT_EQ(t->height(), static_cast<int>(std::lround(s.size.y))) << name;
        }
    }
}

TEST_F(TableAssets, TheTablesOwnPicturesAreThereAndTheSeaFillsTheField)
{
    auto art = open("table/art.ab");
    ASSERT_TRUE(art);
    // Asks only whether a texture of that name is listed; the pixel sizes of the two backdrops are
    // checked by loading them below.
    for (char const* name :
         {"table_sea", "cannon_base", "cannon_barrel_1", "cannon_barrel_2", "cannon_barrel_3", "bullet", "net_0",
          "net_1", "net_2", "net_3", "coin_0", "coin_1", "coin_2", "coin_3", "coin_4", "coin_5", "seat_plate",
          "seat_plate_self", "banner_jackpot", "banner_rollcall", "marquee_bar", "lock_marker", "lobby_bg",
          "lobby_room_1", "lobby_room_2", "lobby_room_3", "lobby_table", "button_round"})
        EXPECT_TRUE(art->contains(name, AssetType::texture)) << name;
    std::string error;
    for (char const* name : {"table_sea", "lobby_bg"}) {
        auto t = art->load<TextureAsset>(name, error);
        ASSERT_TRUE(t) << error;
        EXPECT_EQ(t->width(), 720) << name;
        EXPECT_EQ(t->height(), 1280) << name;
    }
}

TEST_F(TableAssets, TheClipsAreThereBelowFullScaleAndTheFishBundleBringsThemAlong)
{
    auto sounds = open("table/sounds.ab");
    // The manifest sits in a bundle that has the same name as the folder holding them all.
    auto manifest_bundle = open("Android");
    ASSERT_TRUE(sounds && manifest_bundle);
    struct Clip {
        char const* name;
        double min_seconds, max_seconds;
    };
    // Each row gives the shortest and longest length allowed, in seconds, both included. A clip
    // cut off early or exported with a long tail falls outside its row.
    Clip const clips[] = {{"table_fire", 0.05, 0.5},     {"table_hit", 0.05, 0.5},     {"table_coin", 0.1, 1.0},
                          {"table_bigcatch", 0.5, 3.0},  {"table_jackpot", 1.0, 5.0},  {"table_music_1", 4.0, 40.0},
                          {"table_music_2", 4.0, 40.0}, {"table_music_3", 4.0, 40.0}};
    std::string error;
    for (Clip const& c : clips) {
        auto a = sounds->load<SoundClipAsset>(c.name, error);
        ASSERT_TRUE(a) << error;
        // The music is streamed: its samples are those of its file decoded whole.
        std::shared_ptr<SoundClip const> clip = a->clip();
        // A streamed clip is decoded again from its encoded bytes, because the peak loop below
        // needs the samples in memory.
        if (clip->is_streamed())
            clip = decode_clip(*clip->encoded, c.name, error, ClipKeeping::decoded);
        ASSERT_TRUE(clip) << error;
        // Counts frames rather than samples, so a second channel does not double the length.
        // Dividing by mix_rate takes the clip to be at the mixer's rate.
        double seconds = static_cast<double>(clip->frames()) / mix_rate;
        EXPECT_GE(seconds, c.min_seconds) << c.name;
        EXPECT_LE(seconds, c.max_seconds) << c.name;
        float peak = 0;
        // The largest absolute sample over the whole clip, scaled so that the limits below are
        // fractions of full scale: a peak of 0.5 passes, 0.05 counts as silent and 0.97 as
        // clipping.
        for (std::int16_t s : clip->samples)
            peak = std::max(peak, std::fabs(s * SoundClip::sample_scale));
        EXPECT_GT(peak, 0.1f) << c.name << " is silent";
        EXPECT_LT(peak, 0.95f) << c.name << " clips";
    }
    auto m = manifest_bundle->load<BundleManifest>("AssetBundleManifest", error);
    ASSERT_TRUE(m) << error;
    auto deps = m->all_dependencies("table/fish.ab");
    // Sorted so that only the set matters, not the order the manifest lists it in. The comparison
    // is exact: an extra dependency fails as surely as a missing one.
    std::sort(deps.begin(), deps.end());
    EXPECT_EQ(deps, (std::vector<std::string>{"common/sounds.ab", "table/art.ab", "table/sounds.ab"}));
}
