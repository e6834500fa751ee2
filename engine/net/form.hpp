#pragma once
// The form builder: text fields and binary parts, encoded as a request body.
// A plain value type, used on any one thread at a time. The body is URL-encoded
// (application/x-www-form-urlencoded) while every text value has at most
// 256 characters and there is no binary part; otherwise it is multipart
// (multipart/form-data). A binary part given without a file name or content
// type gets "<field>.png" / image/png when its bytes start with the PNG
// signature, else "<field>.dat" / application/octet-stream.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace reef {

class Form {
public:
    // A value longer than this (in UTF-16 code units, as the client counts
    // text) switches the form to multipart.
    static constexpr std::size_t url_encoded_limit = 256;

    struct Field {
        std::string name;
        std::string value;
    };
    struct Binary {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::string file_name;
        std::string content_type;
    };
    struct Body {
        std::string content_type;
        std::string data;
    };

    void add_field(std::string name, std::string value);
    // Empty file_name / content_type take the defaults named above.
    void add_binary(std::string name, std::vector<std::uint8_t> bytes, std::string file_name = {},
                    std::string content_type = {});

    std::vector<Field> const& fields() const { return m_fields; }
    std::vector<Binary> const& binaries() const { return m_binaries; }
    bool empty() const { return m_fields.empty() && m_binaries.empty(); }

    bool is_multipart() const;
    // Multipart bodies get a fresh random boundary on every call.
    Body encode() const;

private:
    std::vector<Field> m_fields;
    std::vector<Binary> m_binaries;
};

// Percent-encoding of application/x-www-form-urlencoded: unreserved
// characters stay, space becomes "+", every other byte "%XX".
std::string form_url_encode(std::string_view text);
// Percent-encoding of a URL data string (a query value): the same, but a
// space becomes "%20", never "+".
std::string url_escape_data(std::string_view text);

bool starts_with_png_signature(std::vector<std::uint8_t> const& bytes);

} // namespace reef
