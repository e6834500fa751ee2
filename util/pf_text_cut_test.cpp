/*
 * Pins the results of the marker cuts, tag stripping and last-index search, including their
 * answers to absent, empty and unmatched markers. Apart from the tag-stripping checks, the tests
 * walk local tables and print the inputs of a failing row. Emoji rows tell UTF-16 units from both
 * bytes and characters, since one emoji is two units but four bytes.
 */
#include "util/pf_text.hpp"

#include <gtest/gtest.h>

namespace {

using Marker = std::optional<std::string_view>;

// One row for the four-argument marker forms of PickStr and DeleteStr; b1 and b2 say whether sub1
// and sub2 are kept in the result. A nullopt marker is a different case from an empty one.
struct MarkerCase {
    std::string_view source;
    Marker sub1;
    bool b1;
    Marker sub2;
    bool b2;
    std::string_view expected;
};

TEST(PfCut, PickStrBetweenMarkers)
{
    // An empty marker on one side leaves that side open, so "" with "[" gives "a" and "[" with ""
    // gives "b]c". Two empty markers, an absent one or one that is not found all give an empty
    // string.
    const MarkerCase cases[] = {
        {"a[b]c", "[", false, "]", true, "b]"},
        {"a[b]c", "[", true, "]", true, "[b]"},
        {"a[b]c", "[", false, "]", false, "b"},
        {"a[b]c", "", false, "[", false, "a"},
        {"a[b]c", "[", false, "", false, "b]c"},
        // sub2 is looked for only after sub1.
        {"]a[b]", "[", false, "]", false, "b"},
        {"x😀y😀z", "😀", false, "😀", false, "y"},
        {"a[b]c", "", false, "", false, ""},
        {"a[b]c", "(", false, "]", false, ""},
        {"a[b]c", "[", false, ")", false, ""},
        {"a", "abc", false, "", false, ""},
        {"a[b]c", std::nullopt, false, "]", false, ""},
        {"a[b]c", "[", false, std::nullopt, false, ""},
    };
    // value_or gives absent markers a visible text, so that a failing row does not look like one
    // with an empty marker.
    for (const auto& c : cases)
        EXPECT_EQ(pf::PickStr(c.source, c.sub1, c.b1, c.sub2, c.b2), c.expected)
            << c.source << " " << c.sub1.value_or("<absent>") << " " << c.sub2.value_or("<absent>");
    EXPECT_EQ(pf::PickStr("k=v;", "=", ";"), "v");
}

TEST(PfCut, PickStrCountedUnitsAfterMarker)
{
    // The marker "b" ends at unit 2 of "abcdef", leaving four units. Lengths 4, 10 and 0 therefore
    // all give "cdef": the first fits exactly, the second runs over, and 0 asks for the rest.
    const struct {
        Marker source;
        Marker s;
        bool b;
        int n;
        std::string_view expected;
    } cases[] = {
        {"abcdef", "b", false, 2, "cd"},
        {"abcdef", "b", false, 0, "cdef"},
        {"abcdef", "b", false, 10, "cdef"},
        {"abcdef", "b", false, 4, "cdef"},
        {"abcdef", "b", true, 2, "bcd"},
        {"abcdef", "", false, 3, "abc"},
        {"abcdef", "x", false, 2, ""},
        {std::nullopt, "b", false, 2, ""},
        {"abcdef", std::nullopt, false, 2, ""},
        // Units, not characters: the emoji is two, and one is half of it.
        {"a😀b", "a", false, 2, "😀"},
        {"a😀b", "a", false, 1, "\uFFFD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pf::PickStr(c.source, c.s, c.b, c.n), c.expected)
            << c.source.value_or("<absent>") << " " << c.s.value_or("<absent>") << " " << c.n;
    EXPECT_THROW(pf::PickStr("abcdef", "b", false, -1), std::out_of_range);
}

TEST(PfCut, PickStrFromOffsetUpToMarker)
{
    // The offset is applied before the marker is searched. An offset of 2 steps over the whole
    // emoji in its row, and 6, the full length, is still valid; 7 is the first that throws.
    const struct {
        Marker source;
        int begin;
        Marker s;
        bool b;
        std::string_view expected;
    } cases[] = {
        {"abcdef", 2, "e", true, "cde"},        {"abcdef", 2, "e", false, "cd"}, {"abcdef", 2, "x", true, "cdef"},
        {"abcdef", 2, "", true, "cdef"},        {"abcdef", 0, "c", false, "ab"}, {"abcdef", -3, "c", false, "ab"},
        {"abcdef", 6, "c", false, ""},          {"😀ab", 2, "b", false, "a"},     {std::nullopt, 0, "c", false, ""},
        {"abcdef", 0, std::nullopt, false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pf::PickStr(c.source, c.begin, c.s, c.b), c.expected)
            << c.source.value_or("<absent>") << " " << c.begin << " " << c.s.value_or("<absent>");
    EXPECT_THROW(pf::PickStr("abcdef", 7, "c", false), std::out_of_range);
}

TEST(PfCut, DeleteStrRemovesBetweenMarkers)
{
    // The row with two bracket pairs shows that one pair is removed per call. Absent markers and
    // two empty ones leave the text alone, while an unmatched marker empties it.
    const MarkerCase cases[] = {
        {"a[b]c", "[", false, "]", false, "ac"},
        {"a[b]c", "[", true, "]", true, "a[]c"},
        {"a[b]c[d]", "[", false, "]", false, "ac[d]"},
        // An empty sub2 drops everything after sub1.
        {"a[b]c", "[", true, "", false, "a["},
        {"a[b]c", "", false, "]", false, ""},
        {"a[b]c", "(", false, "]", false, ""},
        {"a[b]c", "[", false, ")", false, ""},
        {"a[b]c", "", false, "", false, "a[b]c"},
        {"a[b]c", std::nullopt, false, "]", false, "a[b]c"},
        {"a[b]c", "[", false, std::nullopt, false, "a[b]c"},
        {"中😀x😀文", "😀", false, "😀", false, "中文"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pf::DeleteStr(c.source, c.sub1, c.b1, c.sub2, c.b2), c.expected)
            << c.source << " " << c.sub1.value_or("<absent>") << " " << c.sub2.value_or("<absent>");
    EXPECT_EQ(pf::DeleteStr("a[b]c", "[", "]"), "ac");
}

TEST(PfCut, ChooseStrStripsMarkup)
{
    // The second '>' has no opening partner and is still removed, while the "c" before it is kept
    // because the tag has already closed.
    EXPECT_EQ(pf::ChooseStr("a<b>c>d"), "acd");
    EXPECT_EQ(pf::ChooseStr("<i>中</i>文"), "中文");
    EXPECT_EQ(pf::ChooseStr("a<b"), "a");
    EXPECT_EQ(pf::ChooseStr(""), "");
}

TEST(PfCut, DescIndexOfCountsUnitsFromTheEnd)
{
    // Positions count from the start although the last match is taken: "abab" gives 2. The emoji
    // row also gives 2, where a byte index would be 4.
    const struct {
        std::string_view str;
        std::string_view sub;
        int expected;
    } cases[] = {
        {"abab", "ab", 2}, {"ab", "abc", -1}, {"abc", "", 3},     {"abc", "x", -1},
        {"abc", "abc", 0}, {"😀ab", "ab", 2},  {"中a中", "中", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pf::DescIndexOf(c.str, c.sub), c.expected) << c.str << " " << c.sub;
}

} // namespace
