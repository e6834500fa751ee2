/*
 * Computes MD5 hex digests, encodes Base64, and decodes Base64 text into UTF-8 from a named
 * encoding. Decoding runs in two steps: decode_base64 checks the text and yields raw bytes, then
 * DecodeBase64 picks a converter by the normalised encoding name. Common encodings are handled
 * here and the others go to iconv. The steps fail differently: malformed Base64 throws, while an
 * encoding that iconv cannot open or convert returns the input text unchanged.
 */
#include "util/digest.hpp"
#include "util/pf_text.hpp"
#include "util/utf16.hpp"

#include <cerrno>
#include <climits>
#include <iterator>
#include <optional>
#include <stdexcept>

#include <iconv.h>
#include <openssl/evp.h>
#include <utf8cpp/utf8.h>

namespace pf {
namespace {

constexpr bool is_base64_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

constexpr bool is_base64_char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// EVP_DecodeBlock neither rejects misplaced padding nor skips inner white
// space, so the text is checked and cleaned before it gets there.
std::string decode_base64(std::string_view text)
{
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (!is_base64_space(c))
            clean.push_back(c);
    // The INT_MAX limit protects the cast to int in the EVP_DecodeBlock call below.
    if (clean.size() % 4 != 0 || clean.size() > INT_MAX)
        throw reef::Base64FormatError("The input is not a valid Base-64 string: bad length.");
    std::size_t padding = 0;
    // At most two '=' count as padding. In "a===" the third stays in the body, where the character
    // check rejects it, as it does for "ab=c" and "Zg==Zg==".
    while (padding < 2 && padding < clean.size() && clean[clean.size() - 1 - padding] == '=')
        ++padding;
    for (std::size_t i = 0; i + padding < clean.size(); ++i)
        if (!is_base64_char(clean[i]))
            throw reef::Base64FormatError("The input is not a valid Base-64 string: bad character.");
    if (clean.empty())
        return {};
    std::string bytes(clean.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                            reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
    if (n < 0)
        throw reef::Base64FormatError("The input is not a valid Base-64 string.");
    // EVP_DecodeBlock counts the zero bytes that padding stands for. "Zg==" yields n = 3, and
    // taking off the padding of 2 leaves the single byte "f".
    bytes.resize(static_cast<std::size_t>(n) - padding);
    return bytes;
}

// Lowers ASCII letters and drops '-' and '_', so that "UTF-8", "utf_8" and "utf8" compare equal.
std::string normalised_name(std::string_view name)
{
    std::string out;
    for (char c : name) {
        if (c == '-' || c == '_')
            continue;
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
}

std::string utf16_bytes_to_utf8(std::string_view bytes, bool little_endian)
{
    std::u16string units;
    units.reserve(bytes.size() / 2 + 1);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto a = static_cast<unsigned char>(bytes[i]);
        auto b = static_cast<unsigned char>(bytes[i + 1]);
        // The unsigned char copies keep high bytes from being sign-extended into the other half.
        // Little-endian bytes 2D 4E give 0x4E2D.
        units.push_back(static_cast<char16_t>(little_endian ? (b << 8 | a) : (a << 8 | b)));
    }
    // An odd last byte cannot form a unit and becomes one replacement character.
    if (bytes.size() % 2 != 0)
        units.push_back(0xFFFD);
    return reef::to_utf8(units);
}

std::optional<std::string> iconv_to_utf8(const std::string& encoding, std::string_view bytes)
{
    iconv_t cd = iconv_open("UTF-8", encoding.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string out;
    // iconv takes a pointer to non-const input, hence the copy. It advances in_ptr and lowers
    // in_left, so each round resumes where the last one stopped.
    std::string in(bytes);
    char* in_ptr = in.data();
    std::size_t in_left = in.size();
    char chunk[4096];
    bool ok = true;
    // A last call with no input flushes any shift state of the encoding.
    for (bool flushing = false;;) {
        char* out_ptr = chunk;
        std::size_t out_left = sizeof chunk;
        std::size_t rc = flushing ? iconv(cd, nullptr, nullptr, &out_ptr, &out_left)
                                  : iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
        // Appended before the result is examined, because a call that fails with E2BIG has already
        // filled part of the chunk. That error just means another round with an empty chunk; other
        // errors end the conversion.
        out.append(chunk, static_cast<std::size_t>(out_ptr - chunk));
        if (rc != static_cast<std::size_t>(-1)) {
            if (flushing)
                break;
            flushing = true;
        } else if (errno != E2BIG) {
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    if (!ok)
        return std::nullopt;
    return out;
}

} // namespace

std::string MD5(std::string_view _str)
{
    return reef::digest_hex(reef::DigestKind::md5, {reinterpret_cast<std::uint8_t const*>(_str.data()), _str.size()});
}

std::string Base64Encode(std::string_view _str)
{
    // Keeps the encoded length within int: 1610612733 bytes become 2147483644 characters.
    if (_str.size() > INT_MAX / 4 * 3)
        throw std::length_error("text too long for Base64");
    // The extra byte is for the terminating NUL that EVP_EncodeBlock writes; its return value
    // leaves the NUL out, so the resize drops it.
    std::string out((_str.size() + 2) / 3 * 4 + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(_str.data()), static_cast<int>(_str.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// `result` is the Base64 input, not an output. It is decoded before the name is looked at, so bad
// Base64 throws even for an unknown encoding.
std::string DecodeBase64(std::string_view encode, std::string_view result)
{
    std::string bytes = decode_base64(result);
    std::string name = normalised_name(encode);
    if (name == "utf8")
        return utf8::replace_invalid(bytes);
    if (name == "utf16le")
        return utf16_bytes_to_utf8(bytes, true);
    if (name == "utf16be")
        return utf16_bytes_to_utf8(bytes, false);
    if (name == "ascii" || name == "usascii") {
        for (char& c : bytes)
            if (static_cast<unsigned char>(c) > 127)
                c = '?';
        return bytes;
    }
    if (name == "latin1" || name == "iso88591") {
        std::string out;
        // Latin-1 byte values are the code points themselves: 0xE4 becomes U+00E4, two bytes in
        // UTF-8.
        for (unsigned char b : bytes)
            utf8::append(static_cast<char32_t>(b), std::back_inserter(out));
        return out;
    }
    // iconv would read "" as the locale's encoding; here it means none.
    if (name.empty())
        return std::string(result);
    // iconv gets the name as the caller wrote it, since the normalised form has lost its hyphens.
    auto text = iconv_to_utf8(std::string(encode), bytes);
    return text ? *text : std::string(result);
}

} // namespace pf
