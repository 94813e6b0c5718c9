#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ostrel::crc32detail {

// Both take and return the CRC register in its inverted (working) form.

// Eight bytes a step through tables; any machine.
std::uint32_t tableUpdate(std::uint32_t register_, const std::uint8_t* bytes, std::size_t size);

// Folds 64 bytes a step with carry-less multiplication; `size` is a multiple of 16 and at least 64.
// Only call when foldingSupported() says the processor has the instructions.
std::uint32_t foldingUpdate(std::uint32_t register_, const std::uint8_t* bytes, std::size_t size);

// Whether this processor runs foldingUpdate (x86 with PCLMULQDQ and SSE4.1).
bool foldingSupported();

}
