/*
 * Checks the digest, the Base64 encoder and the two-step decoder against known values. The decoder
 * tests keep its two kinds of failure apart: malformed Base64 must throw, while bytes that cannot
 * be converted must return the input.
 */
#include "util/pf_text.hpp"

#include <gtest/gtest.h>

namespace {

TEST(PfDigest, Md5OfUtf8Bytes)
{
    EXPECT_EQ(pf::MD5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(pf::MD5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(pf::MD5("中"), "aed1dfbc31703955e64806b799b67645");
}

TEST(PfDigest, Base64EncodePadsAndNeverBreaksLines)
{
    // Inputs of one, two and three bytes cover both padding lengths and none. Sixty bytes give 80
    // characters, which must stay on one line.
    const struct {
        std::string input;
        std::string_view expected;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"中", "5Lit"},
        {std::string(60, 'x'), "eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pf::Base64Encode(c.input), c.expected) << c.input;
}

TEST(PfDigest, DecodeBase64ReadsTheNamedEncoding)
{
    // "QeQ=" holds the bytes 41 E4, so the same input gives "A?" as ASCII and "Aä" as Latin-1.
    // "//8=" is valid Base64 for FF FF, which GB2312 cannot decode.
    const struct {
        std::string_view encoding;
        std::string_view base64;
        std::string_view expected;
    } cases[] = {
        {"UTF-8", "5Lit", "中"},
        {"utf8", "Zm9v\r\nYmFy", "foobar"},
        {"UTF-16LE", "LU6HZQ==", "中文"},
        {"UTF-16LE", "PdgA3g==", "😀"},
        {"UTF-16BE", "Ti1lhw==", "中文"},
        {"ASCII", "QeQ=", "A?"},
        {"ISO-8859-1", "QeQ=", "Aä"},
        {"GB2312", "1tA=", "中"},
        {"UTF-8", "", ""},
        // The second step fails: the input comes back as it was.
        {"no-such-encoding", "5Lit", "5Lit"},
        {"", "5Lit", "5Lit"},
        {"GB2312", "//8=", "//8="},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pf::DecodeBase64(c.encoding, c.base64), c.expected) << c.encoding << " " << c.base64;
    EXPECT_EQ(pf::DecodeBase64("UTF-8", pf::Base64Encode("a中😀")), "a中😀");
}

TEST(PfDigest, DecodeBase64RejectsMalformedInput)
{
    // "abc" fails on length alone; the others have a valid length and fail on a character or a
    // misplaced '='.
    for (std::string_view bad : {"abc", "ab!d", "a===", "ab=c", "=abc", "Zg==Zg=="})
        EXPECT_THROW(pf::DecodeBase64("UTF-8", bad), reef::Base64FormatError) << bad;
}

} // namespace
