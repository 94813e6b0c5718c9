/*
 * Pairs the hex SHA-256 of some bytes with their count; empty input gives a size of 0.
 */
#include <ProjectKit/ContentDigest.h>

#include <PlatformKit/Sha256.h>

namespace ostrel {

ContentDigest ContentDigest::of(std::span<const std::uint8_t> bytes)
{
    return { sha256Hex(bytes), static_cast<std::int64_t>(bytes.size()) };
}

ContentDigest ContentDigest::of(std::string_view bytes)
{
    return { sha256Hex(bytes), static_cast<std::int64_t>(bytes.size()) };
}

}
