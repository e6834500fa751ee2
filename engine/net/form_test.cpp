/*
 * Checks the form encoder through its public functions: when it switches to multipart, what it
 * escapes, which defaults binary parts get and how the parts are laid out. Multipart boundaries
 * are random, so the tests either look for fragments that do not contain one or read it back from
 * the content type with boundary_of and build the expected bytes around it.
 */
#include "engine/net/form.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace reef {
namespace {

// Gives an empty string for a URL-encoded body, which has no boundary; callers should assert on
// that before using the result.
std::string boundary_of(Form::Body const& body)
{
    auto const key = std::string("boundary=");
    auto pos = body.content_type.find(key);
    return pos == std::string::npos ? std::string() : body.content_type.substr(pos + key.size());
}

std::string repeat(std::string const& unit, std::size_t n)
{
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += unit;
    return s;
}

TEST(HttpForm, EncodingSwitchesToMultipartAboveTheLimit)
{
    struct Case {
        std::string value;
        bool multipart;
    };
    std::string const thai = "\xE0\xB8\x81";      // one UTF-16 unit, three bytes
    std::string const emoji = "\xF0\x9F\x90\x9F"; // two UTF-16 units
    // The limit is 256 UTF-16 units, not bytes or code points. 256 Thai letters are 768 bytes and
    // still fit, while 128 emoji already make 256 units, so one more "x" reaches 257 and switches.
    std::vector<Case> const cases = {
        {std::string(255, 'x'), false},   {std::string(256, 'x'), false}, {std::string(257, 'x'), true},
        {repeat(thai, 256), false},       {repeat(thai, 257), true},      {repeat(emoji, 128), false},
        {repeat(emoji, 128) + "x", true},
    };
    for (auto const& c : cases) {
        Form form;
        // A short field ahead of the tested one shows that a single long value is enough to switch
        // the whole form, and gives the URL-encoded body a known start.
        form.add_field("short", "1");
        form.add_field("v", c.value);
        auto body = form.encode();
        EXPECT_EQ(form.is_multipart(), c.multipart) << c.value.size() << " bytes";
        if (c.multipart) {
            EXPECT_EQ(body.content_type.rfind("multipart/form-data; boundary=", 0), 0u);
            // The value must stand unescaped between the blank line that ends the headers and the
            // closing line break.
            EXPECT_NE(body.data.find("\r\n\r\n" + c.value + "\r\n"), std::string::npos);
        } else {
            EXPECT_EQ(body.content_type, "application/x-www-form-urlencoded");
            EXPECT_EQ(body.data.rfind("short=1&v=", 0), 0u);
        }
    }
}

TEST(HttpForm, UrlEncodedEscapesNamesAndValues)
{
    Form form;
    form.add_field("a b", "x&y=z");
    // Of this punctuation only "*" is outside the unreserved set, so it alone becomes %2A.
    form.add_field("t", "\xE0\xB8\x81~-._*");
    EXPECT_EQ(form.encode().data, "a+b=x%26y%3Dz&t=%E0%B8%81~-._%2A");

    EXPECT_EQ(Form().encode().data, "");
    EXPECT_EQ(Form().encode().content_type, "application/x-www-form-urlencoded");
}

TEST(HttpForm, DataStringEscapeKeepsOnlyUnreservedAndNeverWritesPlus)
{
    EXPECT_EQ(url_escape_data("Pixel 7 & Co"), "Pixel%207%20%26%20Co");
    EXPECT_EQ(url_escape_data("a+b=c/d?%"), "a%2Bb%3Dc%2Fd%3F%25");
    EXPECT_EQ(url_escape_data("\xE4\xB8\xAD-._~Az09"), "%E4%B8%AD-._~Az09");
    EXPECT_EQ(url_escape_data(""), "");
}

TEST(HttpForm, BinaryPartsGetDefaultNamesByTheirSignature)
{
    std::vector<std::uint8_t> const png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 1};
    // Seven of the eight signature bytes: one too few to count as PNG, so it gets the .dat name.
    std::vector<std::uint8_t> const short_png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A};
    std::vector<std::uint8_t> const jpeg = {0xFF, 0xD8, 0xFF, 0xE0};

    Form form;
    form.add_field("uid", "7");
    form.add_binary("post", png);
    form.add_binary("raw", jpeg);
    form.add_binary("cut", short_png);
    form.add_binary("own", jpeg, "photo.jpg", "image/jpeg");

    ASSERT_EQ(form.binaries().size(), 4u);
    EXPECT_EQ(form.binaries()[0].file_name, "post.png");
    EXPECT_EQ(form.binaries()[0].content_type, "image/png");
    EXPECT_EQ(form.binaries()[1].file_name, "raw.dat");
    EXPECT_EQ(form.binaries()[1].content_type, "application/octet-stream");
    EXPECT_EQ(form.binaries()[2].file_name, "cut.dat");
    EXPECT_EQ(form.binaries()[3].file_name, "photo.jpg");
    EXPECT_EQ(form.binaries()[3].content_type, "image/jpeg");

    // Any binary part makes the form multipart, however short the values.
    EXPECT_TRUE(form.is_multipart());
    auto body = form.encode();
    std::string const b = boundary_of(body);
    ASSERT_FALSE(b.empty());
    // Pins one part byte for byte, from its delimiter to the line break after its data, including
    // the zero byte inside the data.
    std::string const expected_png_part = "--" + b +
                                          "\r\nContent-Disposition: form-data; name=\"post\"; filename=\"post.png\"\r\n"
                                          "Content-Type: image/png\r\n\r\n" +
                                          std::string(png.begin(), png.end()) + "\r\n";
    EXPECT_NE(body.data.find(expected_png_part), std::string::npos);
    EXPECT_NE(body.data.find("name=\"uid\"\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n7\r\n"),
              std::string::npos);
    // The last delimiter is two dashes, the boundary, two dashes and a line break, so the boundary
    // length plus 6.
    EXPECT_EQ(body.data.substr(body.data.size() - b.size() - 6), "--" + b + "--\r\n");
}

TEST(HttpForm, MultipartHeadersCannotBeBrokenByNames)
{
    Form form;
    // With no file name given, the default is built from this name, so the quote and line break
    // reach both header parameters.
    form.add_binary("a\"b\r\nX-Evil: 1", {1, 2, 3});
    auto body = form.encode();
    // Searches the whole body, so a raw line break left in either the name or the file name would
    // fail here.
    EXPECT_EQ(body.data.find("\r\nX-Evil"), std::string::npos);
    EXPECT_NE(body.data.find("name=\"a%22b%0D%0AX-Evil: 1\""), std::string::npos);
}

} // namespace
} // namespace reef
