#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ostrel::text {

bool isValidUtf8(std::span<const std::uint8_t> bytes);

// Each decoder yields UTF-8. The strict ones yield nothing when the bytes are not valid in their encoding.
std::optional<std::string> decodeUtf8Strict(std::span<const std::uint8_t> bytes);
// Replaces each maximal invalid subsequence with U+FFFD; always yields text.
std::string decodeUtf8Repairing(std::span<const std::uint8_t> bytes);

enum class ByteOrder { littleEndian, bigEndian };
// Fails on an odd byte count and on unpaired surrogates.
std::optional<std::string> decodeUtf16Strict(std::span<const std::uint8_t> bytes, ByteOrder order);

// Takes every byte: the five the code page leaves undefined (81 8D 8F 90 9D) read as U+0081, U+008D,
// U+008F, U+0090 and U+009D.
std::string decodeWindows1252(std::span<const std::uint8_t> bytes);

}
