#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// Standard base64 with padding, strictly: every character in the alphabet, length a multiple of
// four, "=" only at the end, unused bits zero. No white space. Empty for anything else.
std::optional<std::string> decodeStrictBase64(std::string_view text);

using UpdatePublicKey = std::array<std::uint8_t, 32>;

// The signing key from its base64 text; empty unless it decodes strictly to 32 bytes.
std::optional<UpdatePublicKey> updatePublicKey(std::string_view base64);

// Whether `signatureBase64` is a valid Ed25519 signature by `key` over `data`. A signature that
// is not strict base64 of 64 bytes is not valid.
bool verifyUpdateSignature(const UpdatePublicKey& key, std::string_view data, std::string_view signatureBase64);

// Orders version strings as `sort -V` does: runs of digits compare as numbers, "~" before
// everything, letters before other characters, and file-name suffixes such as ".tar.gz" are
// compared last. Negative, zero or positive.
int compareVersions(std::string_view a, std::string_view b);

}
