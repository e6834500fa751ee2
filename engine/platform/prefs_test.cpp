/*
 * Runs the preferences against a temporary directory, using reload to force values through the
 * file instead of the cached copy.
 */
#include "engine/platform/device.hpp"
#include "engine/platform/prefs.hpp"
#include "engine/base/temp_dir_for_tests.hpp"

#include <gtest/gtest.h>

using namespace reef;

TEST(Prefs, ValuesSurviveAReloadAndTypesDoNotMix)
{
    test::TempDir dir("reef-prefs");
    auto saved = device().data_dir;
    device().data_dir = dir.str();
    // Drops values cached from the former directory.
    prefs::reload();
    prefs::set_int("score", 12);
    prefs::set_float("vol", 0.5f);
    prefs::set_string("name", "鱼");
    prefs::reload();
    EXPECT_EQ(prefs::get_int("score"), 12);
    EXPECT_FLOAT_EQ(prefs::get_float("vol"), 0.5f);
    EXPECT_EQ(prefs::get_string("name"), "鱼");
    // The key exists but holds a string, so the fallback comes back.
    EXPECT_EQ(prefs::get_int("name", -1), -1);
    prefs::delete_key("score");
    EXPECT_FALSE(prefs::has_key("score"));
    prefs::delete_all();
    prefs::reload();
    EXPECT_FALSE(prefs::has_key("vol"));
    // Restored before the reload, so the next access reads the original directory.
    device().data_dir = saved;
    prefs::reload();
}
