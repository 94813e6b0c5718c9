#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ostrel::text {

// Each decoder yields UTF-8. The strict ones yield nothing when the bytes are not valid in their encoding.
std::optional<std::string> decodeUtf8Strict(std::span<const std::uint8_t> bytes);
// Replaces each maximal invalid subsequence with U+FFFD; always yields text.
std::string decodeUtf8Repairing(std::span<const std::uint8_t> bytes);

enum class ByteOrder { littleEndian, bigEndian };
// Fails on an odd byte count and on unpaired surrogates.
std::optional<std::string> decodeUtf16Strict(std::span<const std::uint8_t> bytes, ByteOrder order);

// Fails on the five bytes the code page leaves undefined (81 8D 8F 90 9D).
std::optional<std::string> decodeWindows1252Strict(std::span<const std::uint8_t> bytes);

}
