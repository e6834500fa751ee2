/*
 * Builds an HTTP request body from named text fields and binary parts. The add methods only
 * collect parts, filling in a missing file name or type; encode then asks is_multipart for the
 * format and either joins percent-encoded pairs or writes delimited parts with their values
 * unescaped. Encoding leaves the form unchanged, so it can be repeated. The two public escape
 * functions share one encoder and differ only in how they write a space.
 */
#include "engine/net/form.hpp"

#include <algorithm>
#include <array>
#include <random>

namespace reef {
namespace {

constexpr std::array<std::uint8_t, 8> png_signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Counts lead bytes without validating the UTF-8: a three-byte Thai letter gives 1, a four-byte
// emoji gives 2.
std::size_t utf16_length(std::string_view text)
{
    std::size_t units = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) == 0x80)
            continue;                 // continuation byte
        units += (c >= 0xF0) ? 2 : 1; // four-byte sequences are surrogate pairs
    }
    return units;
}

// Quotes and line breaks inside a Content-Disposition parameter would end the
// parameter or the header; they are escaped the way browsers do it.
std::string disposition_escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '"':
            out += "%22";
            break;
        case '\r':
            out += "%0D";
            break;
        case '\n':
            out += "%0A";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string random_boundary()
{
    static constexpr char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // One generator per thread, so concurrent encodes need no lock.
    thread_local std::mt19937_64 rng{std::random_device{}()};
    // Both ends are inclusive. The array holds 62 characters and a terminating zero, so 63 - 2 =
    // 61 is the last usable index.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::string b = "----reef-form-";
    for (int i = 0; i < 32; ++i)
        b += alphabet[pick(rng)];
    return b;
}

bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

// The view points into the vector and is valid only while that lives unchanged.
std::string_view as_text(std::vector<std::uint8_t> const& bytes)
{
    return {reinterpret_cast<char const*>(bytes.data()), bytes.size()};
}

bool contains(std::vector<std::uint8_t> const& hay, std::string_view needle) { return contains(as_text(hay), needle); }

} // namespace

bool starts_with_png_signature(std::vector<std::uint8_t> const& bytes)
{
    // The size test comes first because std::equal would read past the end of a shorter vector.
    return bytes.size() >= png_signature.size() &&
           std::equal(png_signature.begin(), png_signature.end(), bytes.begin());
}

namespace {

enum class Space { plus, escaped };

std::string percent_encode(std::string_view text, Space space)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Unsigned, so that bytes from 0x80 up shift to a valid index: 0x81 picks hex[8] and hex[1]
    // and becomes %81.
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_' || c == '.' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else if (c == ' ' && space == Space::plus) {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

} // namespace

std::string form_url_encode(std::string_view text) { return percent_encode(text, Space::plus); }

std::string url_escape_data(std::string_view text) { return percent_encode(text, Space::escaped); }

void Form::add_field(std::string name, std::string value) { m_fields.push_back({std::move(name), std::move(value)}); }

void Form::add_binary(std::string name, std::vector<std::uint8_t> bytes, std::string file_name,
                      std::string content_type)
{
    // The signature and the default name must be taken before bytes and name are moved from below.
    // Each default applies on its own: a given file name with no type still gets its type from the
    // signature.
    bool png = starts_with_png_signature(bytes);
    if (file_name.empty())
        file_name = name + (png ? ".png" : ".dat");
    if (content_type.empty())
        content_type = png ? "image/png" : "application/octet-stream";
    m_binaries.push_back({std::move(name), std::move(bytes), std::move(file_name), std::move(content_type)});
}

bool Form::is_multipart() const
{
    if (!m_binaries.empty())
        return true;
    // Only values are measured, never names. An empty form gives false and so encodes to an empty
    // URL-encoded body.
    return std::any_of(m_fields.begin(), m_fields.end(),
                       [](Field const& f) { return utf16_length(f.value) > url_encoded_limit; });
}

Form::Body Form::encode() const
{
    Body body;
    if (!is_multipart()) {
        body.content_type = "application/x-www-form-urlencoded";
        for (auto const& f : m_fields) {
            // Works as a "not the first field" test because each field writes at least its "=": an
            // empty name and value followed by a=b give "=&a=b".
            if (!body.data.empty())
                body.data += '&';
            body.data += form_url_encode(f.name);
            body.data += '=';
            body.data += form_url_encode(f.value);
        }
        return body;
    }

    // The boundary must not occur inside any part; retry in the (astronomically
    // rare) case that a random one does.
    std::string boundary;
    for (;;) {
        boundary = random_boundary();
        bool clash = false;
        for (auto const& f : m_fields)
            clash = clash || contains(f.value, boundary);
        for (auto const& b : m_binaries)
            clash = clash || contains(b.bytes, boundary);
        if (!clash)
            break;
    }

    body.content_type = "multipart/form-data; boundary=" + boundary;
    std::string& out = body.data;
    // Room for every part with its headers, so that a large part is copied once.
    std::size_t room = boundary.size() + 8;
    // An estimate: 128 covers the fixed header text of a part. Escaping can lengthen a name, as a
    // quote grows from one byte to three, and the string then simply grows.
    for (auto const& f : m_fields)
        room += boundary.size() + f.name.size() + f.value.size() + 128;
    for (auto const& b : m_binaries)
        room += boundary.size() + b.name.size() + b.file_name.size() + b.content_type.size() + b.bytes.size() + 128;
    out.reserve(room);
    for (auto const& f : m_fields) {
        out += "--" + boundary + "\r\n";
        out += "Content-Disposition: form-data; name=\"" + disposition_escape(f.name) + "\"\r\n";
        out += "Content-Type: text/plain; charset=utf-8\r\n\r\n";
        // Written raw, since the reader finds the end by the boundary. The line break after it
        // belongs to the next delimiter, not to the value.
        out += f.value;
        out += "\r\n";
    }
    for (auto const& b : m_binaries) {
        out += "--" + boundary + "\r\n";
        out += "Content-Disposition: form-data; name=\"" + disposition_escape(b.name) + "\"; filename=\"" +
               disposition_escape(b.file_name) + "\"\r\n";
        // Escaped as well, so a line break in a caller's type cannot start another header.
        out += "Content-Type: " + disposition_escape(b.content_type) + "\r\n\r\n";
        out.append(as_text(b.bytes));
        out += "\r\n";
    }
    // The two extra dashes mark the end of the last part.
    out += "--" + boundary + "--\r\n";
    return body;
}

} // namespace reef
