// SHA-256 and the base64 form used for script hashes in the content
// security policy. Small and dependency-free so the asset generator can
// compile it on its own.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace brevaan::base {

using Sha256Digest = std::array<uint8_t, 32>;

Sha256Digest sha256(std::string_view data);

// Standard base64 (RFC 4648 alphabet, padded).
std::string base64_encode(std::string_view bytes);

// "'sha256-" + base64(SHA-256(content)) + "'", a CSP hash source.
std::string csp_hash_source(std::string_view content);

}  // namespace brevaan::base
