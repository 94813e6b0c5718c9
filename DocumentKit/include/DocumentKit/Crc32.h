#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ostrel {

// The CRC-32 of zip (reflected polynomial 0xEDB88320). An empty buffer gives 0.
std::uint32_t crc32(std::span<const std::uint8_t> bytes);

// Continues a CRC-32 over more bytes: crc32(a + b) == crc32Update(crc32(a), b).
std::uint32_t crc32Update(std::uint32_t crc, std::span<const std::uint8_t> bytes);

}
