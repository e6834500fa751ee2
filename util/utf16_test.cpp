#include "util/utf16.hpp"

#include <gtest/gtest.h>

namespace reef {
namespace {

TEST(Utf16, RoundTripCountsSurrogatePairsAsTwoUnits)
{
    std::string text = "a中😀";
    std::u16string units = to_utf16(text);
    EXPECT_EQ(units, (std::u16string{u'a', 0x4E2D, 0xD83D, 0xDE00}));
    EXPECT_EQ(to_utf8(units), text);
}

TEST(Utf16, MalformedInputBecomesReplacementCharacters)
{
    // A stray continuation byte and a truncated three-byte sequence.
    EXPECT_EQ(to_utf16("a\x80"
                       "b\xE4\xB8"),
              (std::u16string{u'a', 0xFFFD, u'b', 0xFFFD}));
    // Lone and reversed surrogates cannot be written as UTF-8.
    EXPECT_EQ(to_utf8(std::u16string{0xD83D, u'x'}), "\uFFFDx");
    EXPECT_EQ(to_utf8(std::u16string{0xDE00, 0xD83D}), "\uFFFD\uFFFD");
    EXPECT_EQ(to_utf8(std::u16string{u'x', 0xD83D}), "x\uFFFD");
}

} // namespace
} // namespace reef
