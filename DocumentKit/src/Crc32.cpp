/*
 * Computes a CRC-32 in one call or continued from an earlier result. crc32Update inverts the
 * register, gives the bulk of a long input to the folding code when the processor allows it,
 * passes the rest to the table loop and inverts the result back. The tables are built on first use
 * and only read afterwards.
 */
#include <DocumentKit/Crc32.h>

#include "Crc32Private.h"

#include <array>

namespace ostrel {

namespace {

// Eight tables let the loop take eight bytes per step ("slicing by eight"); the first
// table alone is the classic byte-at-a-time table and gives the same result.
using Crc32Tables = std::array<std::array<std::uint32_t, 256>, 8>;

Crc32Tables makeCrc32Tables()
{
    Crc32Tables tables {};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    // tables[k][n] is tables[0][n] carried on over k zero bytes, so each entry needs the one for k
    // - 1 first.
    for (std::uint32_t n = 0; n < 256; ++n) {
        for (std::size_t k = 1; k < 8; ++k)
            tables[k][n] = tables[0][tables[k - 1][n] & 0xFF] ^ (tables[k - 1][n] >> 8);
    }
    return tables;
}

const Crc32Tables& crcTables()
{
    static const Crc32Tables tables = makeCrc32Tables(); // built once, thread-safe
    return tables;
}

// Below this the folding's set-up and final reduction cost more than the tables.
constexpr std::size_t foldingMinimum = 64;

}

namespace crc32detail {

std::uint32_t tableUpdate(std::uint32_t c, const std::uint8_t* p, std::size_t remaining)
{
    const Crc32Tables& t = crcTables();
    while (remaining >= 8) {
        // The register enters through the first four bytes only. Byte 0 still has seven bytes
        // after it in this step, hence t[7]; byte 7 has none, hence t[0].
        std::uint32_t low = c ^ (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
        std::uint32_t high = std::uint32_t(p[4]) | std::uint32_t(p[5]) << 8 | std::uint32_t(p[6]) << 16 | std::uint32_t(p[7]) << 24;
        c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24]
            ^ t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
        p += 8;
        remaining -= 8;
    }
    while (remaining-- > 0)
        c = t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return c;
}

}

std::uint32_t crc32Update(std::uint32_t crc, std::span<const std::uint8_t> bytes)
{
    std::uint32_t c = ~crc;
    const std::uint8_t* p = bytes.data();
    std::size_t remaining = bytes.size();
    if (remaining >= foldingMinimum && crc32detail::foldingSupported()) {
        // Folding takes multiples of 16: of 100 bytes it gets 96, and the tables get the last 4.
        const std::size_t folded = remaining & ~std::size_t(15);
        c = crc32detail::foldingUpdate(c, p, folded);
        p += folded;
        remaining -= folded;
    }
    return ~crc32detail::tableUpdate(c, p, remaining);
}

std::uint32_t crc32(std::span<const std::uint8_t> bytes)
{
    return crc32Update(0, bytes);
}

}
