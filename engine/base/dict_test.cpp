/*
 * Checks that setting, replacing and erasing entries keep a Dict in insertion order.
 */
#include "engine/base/dict.hpp"

#include <gtest/gtest.h>

using reef::Dict;

TEST(Dict, KeepsInsertionOrderAndReplacesInPlace)
{
    Dict d;
    d.set("b", "1");
    d.set("a", "2");
    d["c"] = "3";
    // The key exists, so it keeps its first place; erasing and reinserting would move it last.
    d.set("b", "9");
    std::string order;
    for (auto const& [k, v] : d)
        order += k + "=" + v + ";";
    EXPECT_EQ(order, "b=9;a=2;c=3;");
    EXPECT_TRUE(d.erase("a"));
    EXPECT_FALSE(d.erase("a"));
    EXPECT_EQ(d.size(), 2u);
    EXPECT_EQ(d.get("zz"), std::nullopt);
    EXPECT_EQ(d.value_or_empty("c"), "3");
}
