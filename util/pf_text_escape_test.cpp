#include "util/pf_text.hpp"

#include <gtest/gtest.h>

using namespace std::string_view_literals;

namespace {

struct TextCase {
    std::string_view input;
    std::string_view expected;
};

TEST(PfEscape, AsciiToChineseReadsEscapesAsUtf8Bytes)
{
    const TextCase cases[] = {
        {"%E4%B8%AD", "中"},
        {"%e4%b8%ad", "中"},
        {"%41%42", "AB"},
        {"%0x41", "A"},
        {"%41%", "A"},
        // A truncated sequence decodes to a replacement character.
        {"%E4%B8", "\uFFFD"},
        // Nine units give three slots; up to eight digits, low byte kept,
        // unfilled slots come back as U+0000.
        {"%41abcdef", "\uFFFD\0\0"sv},
        {"", ""},
        // Failures: not hex, too many digits, more pieces than slots.
        {"%4G", ""},
        {"%123456789", ""},
        {"%0x", ""},
        {"41", ""},
        {"%4%1", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pf::ASCIIToChinese(c.input), c.expected) << c.input;
    EXPECT_EQ(pf::ASCIIToChinese(std::nullopt), "");
}

TEST(PfEscape, AsciiToChinese1ReadsEscapesAsCodeUnits)
{
    const TextCase cases[] = {
        {"a%41b", "aAb"},
        {"%41", "A"},
        {"%41%", "A%"},
        {"50%", "50%"},
        // One unit per escape, not a UTF-8 byte: 0xE4 is "ä".
        {"%E4", "ä"},
        {"😀%41😀", "😀A😀"},
        {"", ""},
        {"%4", ""},
        {"%zz", ""},
        {"%%41", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pf::ASCIIToChinese1(c.input), c.expected) << c.input;
    EXPECT_EQ(pf::ASCIIToChinese1(std::nullopt), "");
}

TEST(PfEscape, UnicodeToChineseDecodesDecimalReferences)
{
    const TextCase cases[] = {
        {"&#20013;", "中"},
        {"#&20013;", "中"},
        {"a&#65;b", "aAb"},
        {"a&b#c", "abc"},
        {"x&#65", "x"},
        // Two references make one surrogate pair; one reference keeps only
        // the low 16 bits of the number.
        {"&#55357;&#56832;", "😀"},
        {"&#128512;", "\uF600"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pf::UnicodeToChinese(c.input), c.expected) << c.input;
    EXPECT_EQ(pf::UnicodeToChinese(std::nullopt), "");

    EXPECT_THROW(pf::UnicodeToChinese("&#x41;"), reef::NumberFormatError);
    EXPECT_THROW(pf::UnicodeToChinese("&#;"), reef::NumberFormatError);
    EXPECT_THROW(pf::UnicodeToChinese("&##65;"), reef::NumberFormatError);
    EXPECT_THROW(pf::UnicodeToChinese("&#99999999999;"), reef::NumberOverflowError);
}

TEST(PfEscape, UnicodeToGb2312DecodesEachEscapeAlone)
{
    const TextCase cases[] = {
        {"a\\u4e2db", "a中b"},
        {"\\u4e2d", "中"},
        {"\\u4E2D\\u0041", "中A"},
        {"😀\\u0041", "😀A"},
        // A pair of surrogate escapes is not joined.
        {"\\ud83d\\ude00", "\uFFFD\uFFFD"},
        {"\\U4e2d", "\\U4e2d"},
        {"ab\\", "ab\\"},
        {"", ""},
        {"\\u4e2", ""},
        {"x\\u", ""},
        {"\\u4g2d", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pf::UnicodeToGB2312(c.input), c.expected) << c.input;
    EXPECT_EQ(pf::UnicodeToGB2312(std::nullopt), "");
}

TEST(PfEscape, ToUrlcodeEscapesEveryByte)
{
    const TextCase cases[] = {
        {"a b", "%61%20%62"},
        {"中\n", "%E4%B8%AD%0A"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pf::toUrlcode(c.input), c.expected) << c.input;
}

} // namespace
