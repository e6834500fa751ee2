/*
 * Checks data paths against their expected roots. The path with two "Android" parts is cut at the
 * first, and the one that begins with "Android" leaves an empty root.
 */
#include "ui/storage_root.hpp"

#include <gtest/gtest.h>

TEST(StorageRoot, CutBeforeTheFirstAndroidElseTheDataDirectoryItself)
{
    struct Case {
        char const* data;
        char const* root;
    } cases[] = {
        {"/storage/emulated/0/Android/data/com.reef.client/files", "/storage/emulated/0/"},
        {"/home/p/.local/share/reef/Android/data/com.reef.client/files", "/home/p/.local/share/reef/"},
        {"/sd/Android/x/Android/files", "/sd/"},
        {"/tmp/reef-test", "/tmp/reef-test/"},
        {"Android/data/p/files", ""},
    };
    for (auto const& c : cases)
        EXPECT_EQ(reef::storage_root(c.data), c.root) << c.data;
}
