/*
 * Covers the three SplitStr overloads, which are told apart by their argument types and count. The
 * expected lists fix the order of the pieces as well as their content, including the empty ones.
 */
#include "util/pf_text.hpp"

#include <gtest/gtest.h>

namespace {

using Pieces = std::vector<std::string>;

TEST(PfSplit, BracketPairsInnermostFirst)
{
    // "((x)" leaves its first bracket open and still yields "x", while "a)b(c" has no pair in the
    // right order and yields an empty list. "()" yields one empty piece.
    const struct {
        std::string_view text;
        char16_t open;
        char16_t close;
        Pieces expected;
    } cases[] = {
        {"a(b(c)d)e", u'(', u')', {"c", "b(c)d"}},
        {"(a)(b)", u'(', u')', {"a", "b"}},
        {"((x)", u'(', u')', {"x"}},
        {"a)b(c", u'(', u')', {}},
        {"()", u'(', u')', {""}},
        {"(😀)", u'(', u')', {"😀"}},
        {"【甲【乙】】", u'【', u'】', {"乙", "甲【乙】"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pf::SplitStr(c.text, c.open, c.close), c.expected) << c.text;
    EXPECT_THROW(pf::SplitStr("|a|", u'|', u'|'), std::invalid_argument);
}

TEST(PfSplit, AtEverySeparator)
{
    // A trailing separator adds an empty last piece, and an empty text gives one empty piece, not
    // an empty list.
    const struct {
        std::string_view text;
        std::string_view sep;
        Pieces expected;
    } cases[] = {
        {"a,,b,", ",", {"a", "", "b", ""}},
        {"abc", "x", {"abc"}},
        {"a::b", "::", {"a", "b"}},
        {"", ",", {""}},
        {"a,b", "", {"a,b"}},
        {"甲😀乙", "😀", {"甲", "乙"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pf::SplitStr(c.text, c.sep), c.expected) << c.text << " " << c.sep;
}

TEST(PfSplit, SeparatorsInsideRegionsDoNotSplit)
{
    const struct {
        std::string_view text;
        char16_t open;
        char16_t close;
        Pieces expected;
    } cases[] = {
        {"a,(b,c),d", u'(', u')', {"a", "(b;c)", "d"}},
        // Regions do not nest: the first closing character ends the region.
        {"(a,(b,c),d),e", u'(', u')', {"(a;(b;c)", "d)", "e"}},
        // Equal opening and closing characters never open a region.
        {"a|b,c|,d", u'|', u'|', {"a|b", "c|", "d"}},
        {"a(b)c", u'(', u')', {"a(b)c"}},
        {"😀,(😀,x)", u'(', u')', {"😀", "(😀;x)"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pf::SplitStr(c.text, u',', c.open, c.close, u';'), c.expected) << c.text;
}

} // namespace
