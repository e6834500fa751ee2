/*
 * Hashes a byte span with OpenSSL's one-shot call and spells the result as hex text, throwing when
 * the call reports failure.
 */
#include "util/digest.hpp"

#include <openssl/evp.h>

#include <stdexcept>

namespace reef {

std::string digest_hex(DigestKind kind, std::span<std::uint8_t const> bytes)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_MD const* type = kind == DigestKind::md5 ? EVP_md5() : EVP_sha256();
    if (EVP_Digest(bytes.data(), bytes.size(), md, &n, type, nullptr) != 1)
        throw std::runtime_error(kind == DigestKind::md5 ? "MD5 digest failed" : "SHA-256 digest failed");
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * n);
    for (unsigned int i = 0; i < n; ++i) {
        // High half first, so the byte 0x3a becomes "3a".
        out.push_back(hex[md[i] >> 4]);
        out.push_back(hex[md[i] & 0xF]);
    }
    return out;
}

} // namespace reef
