#include "Crc32Private.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define OSTREL_CRC_FOLDING 1
#endif

namespace ostrel::crc32detail {

#if OSTREL_CRC_FOLDING

// Folding in the bit-reflected domain of the zip polynomial: each 128-bit lane is multiplied by
// x^k mod P for the distance it travels and added to the lane that distance ahead, and the last
// 128 bits are reduced to 32 by Barrett reduction. The constants are those powers of x mod P
// (reflected and shifted by one), and mu = floor(x^64 / P) with P itself for the reduction.
namespace {

constexpr std::uint64_t foldBy4Low = 0x154442bd4; // x^(4*128+32) mod P
constexpr std::uint64_t foldBy4High = 0x1c6e41596; // x^(4*128-32) mod P
constexpr std::uint64_t foldBy1Low = 0x1751997d0; // x^(128+32) mod P
constexpr std::uint64_t foldBy1High = 0x0ccaa009e; // x^(128-32) mod P
constexpr std::uint64_t fold64To32 = 0x163cd6124; // x^64 mod P
constexpr std::uint64_t polynomial = 0x1db710641; // P, reflected
constexpr std::uint64_t barrettMu = 0x1f7011641; // x^64 / P, reflected

__attribute__((target("pclmul,sse4.1"))) inline __m128i foldInto(__m128i lane, __m128i constants, __m128i next)
{
    const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i load(const std::uint8_t* bytes)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

}

__attribute__((target("pclmul,sse4.1"))) std::uint32_t foldingUpdate(std::uint32_t register_, const std::uint8_t* bytes,
    std::size_t size)
{
    __m128i lane1 = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(static_cast<int>(register_)));
    __m128i lane2 = load(bytes + 16);
    __m128i lane3 = load(bytes + 32);
    __m128i lane4 = load(bytes + 48);
    bytes += 64;
    size -= 64;

    const __m128i by4 = _mm_set_epi64x(static_cast<long long>(foldBy4High), static_cast<long long>(foldBy4Low));
    while (size >= 64) {
        lane1 = foldInto(lane1, by4, load(bytes));
        lane2 = foldInto(lane2, by4, load(bytes + 16));
        lane3 = foldInto(lane3, by4, load(bytes + 32));
        lane4 = foldInto(lane4, by4, load(bytes + 48));
        bytes += 64;
        size -= 64;
    }

    const __m128i by1 = _mm_set_epi64x(static_cast<long long>(foldBy1High), static_cast<long long>(foldBy1Low));
    __m128i value = foldInto(lane1, by1, lane2);
    value = foldInto(value, by1, lane3);
    value = foldInto(value, by1, lane4);
    while (size >= 16) {
        value = foldInto(value, by1, load(bytes));
        bytes += 16;
        size -= 16;
    }

    // 128 bits to 64: the low half travels 64 bits further than the high half.
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    value = _mm_xor_si128(_mm_srli_si128(value, 8), _mm_clmulepi64_si128(value, by1, 0x10));
    const __m128i by64 = _mm_set_epi64x(0, static_cast<long long>(fold64To32));
    value = _mm_xor_si128(_mm_srli_si128(value, 4), _mm_clmulepi64_si128(_mm_and_si128(value, low32), by64, 0x00));

    // Barrett reduction to the 32-bit remainder.
    const __m128i reduction = _mm_set_epi64x(static_cast<long long>(barrettMu), static_cast<long long>(polynomial));
    __m128i quotient = _mm_clmulepi64_si128(_mm_and_si128(value, low32), reduction, 0x10);
    quotient = _mm_clmulepi64_si128(_mm_and_si128(quotient, low32), reduction, 0x00);
    value = _mm_xor_si128(value, quotient);
    return static_cast<std::uint32_t>(_mm_extract_epi32(value, 1));
}

bool foldingSupported()
{
    static const bool supported = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return supported;
}

#else

std::uint32_t foldingUpdate(std::uint32_t register_, const std::uint8_t* bytes, std::size_t size)
{
    return tableUpdate(register_, bytes, size);
}

bool foldingSupported()
{
    return false;
}

#endif

}
