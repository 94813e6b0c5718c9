#pragma once

#include <PlatformKit/RandomSource.h>

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// A 128-bit identifier (RFC 4122). Stored and printed in the standard upper-case text form.
class Uuid {
public:
    Uuid() = default;
    explicit Uuid(const std::array<std::uint8_t, 16>& bytes)
        : m_bytes(bytes)
    {
    }

    // A new version-4 identifier from libcrypto's random source (or `source`), or the kernel's
    // when that fails. Throws RandomSourceError only if both fail.
    static Uuid random();
    static Uuid random(RandomSource source);
    // Parses "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" in either letter case; empty on anything else.
    static std::optional<Uuid> fromString(std::string_view text);

    std::string toString() const;
    const std::array<std::uint8_t, 16>& bytes() const { return m_bytes; }

    friend auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    std::array<std::uint8_t, 16> m_bytes {};
};

}

template <>
struct std::hash<ostrel::Uuid> {
    // Mixes all 128 bits: ids that differ only in their last bytes (sequential or hand-made
    // ones) must not share buckets, which a byte-wise polynomial let them do.
    std::size_t operator()(const ostrel::Uuid& uuid) const noexcept
    {
        std::uint64_t high;
        std::uint64_t low;
        std::memcpy(&high, uuid.bytes().data(), 8);
        std::memcpy(&low, uuid.bytes().data() + 8, 8);
        std::uint64_t value = high ^ (low * 0x9E3779B97F4A7C15ULL);
        value ^= value >> 31;
        value *= 0xBF58476D1CE4E5B9ULL;
        value ^= value >> 29;
        return static_cast<std::size_t>(value);
    }
};
