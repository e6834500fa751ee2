#pragma once
// Message digests (OpenSSL) as lower-case hex text. Pure, any thread; throws
// std::runtime_error only when OpenSSL itself fails.
#include <cstdint>
#include <span>
#include <string>

namespace reef {

enum class DigestKind { md5, sha256 };

std::string digest_hex(DigestKind kind, std::span<std::uint8_t const> bytes);

} // namespace reef
