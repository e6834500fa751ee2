/*
 * Checks that a Dict keeps its order through replacing and that append_short cuts its fixed-size
 * reads to the lengths given.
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
    // The second set of b has to change the value at the front, not add a fourth entry.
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

TEST(Dict, AppendShortKeepsOnlyTheGivenLengths)
{
    // The bytes past each text are read and must not show.
    char const key[] = "abcdefghijklmnopXYZ";
    char const value[] = "0123456789ABCDEF!";
    Dict d;
    // Length 0 still reads the first 15 characters, then drops them all.
    d.append_short(key, 3, value, 0);
    d.append_short(key, Dict::short_text_max, value, Dict::short_text_max);
    d.append_short(key, 1, value, 7);
    EXPECT_EQ(d, (Dict{{"abc", ""}, {"abcdefghijklmno", "0123456789ABCDE"}, {"a", "0123456"}}));
    EXPECT_EQ(d.begin()->first.size(), 3u);
}
