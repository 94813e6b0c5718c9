/*
 * Checks the CRC-32 functions against zlib's own and a few fixed values. The public crc32() and
 * crc32Update() are run over whole and split data, then the table and folding routines beneath
 * them are called directly. Random data comes from fixed seeds, so a failure repeats on the next
 * run.
 */
#include <DocumentKit/Crc32.h>

#include "Crc32Private.h"
#include "ZipTestSupport.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <random>

using namespace ostrel;
using ostrel::testing::bytesOf;

namespace {

std::uint32_t zlibCrc(const std::uint8_t* data, std::size_t size)
{
    return std::uint32_t(::crc32(0, data, uInt(size)));
}

Bytes randomBytes(std::size_t size, std::uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes data(size);
    for (auto& byte : data)
        byte = std::uint8_t(random());
    return data;
}

}

// Fixed values that do not depend on zlib; the first is the standard check value for CRC-32.
TEST(Crc32, KnownValues)
{
    EXPECT_EQ(crc32(bytesOf("123456789")), 0xCBF43926u);
    EXPECT_EQ(crc32(Bytes {}), 0u);
    EXPECT_EQ(crc32(bytesOf("a")), 0xE8B7BE43u);
}

TEST(Crc32, AgreesWithZlibAtEveryLengthAndSplit)
{
    Bytes data;
    // The factor is odd, so the byte values repeat only after 256 steps.
    for (int i = 0; i < 300; ++i)
        data.push_back(std::uint8_t(i * 131 + 7));
    // Lengths 0, 13, 26 up to 299, each split after a third: 26 bytes are taken as 8 and 18.
    for (std::size_t length = 0; length <= data.size(); length += 13) {
        SCOPED_TRACE(length);
        std::span<const std::uint8_t> part(data.data(), length);
        std::uint32_t expected = zlibCrc(data.data(), length);
        EXPECT_EQ(crc32(part), expected);
        std::size_t split = length / 3;
        EXPECT_EQ(crc32Update(crc32(part.first(split)), part.subspan(split)), expected);
    }
}

// Random lengths around the folding's steps (16, 64) and every start alignment, large pieces too.
TEST(Crc32, AgreesWithZlibAtRandomLengthsAndAlignments)
{
    const Bytes data = randomBytes(1 << 20, 29);
    std::mt19937 random(7);
    // Sixteen bytes are held back from the longest length so that it still fits at offset 15.
    std::vector<std::size_t> lengths = { 63, 64, 65, 79, 80, 127, 128, 129, 191, 192, 255, 256, 1000, 4096, 65537, data.size() - 16 };
    for (int i = 0; i < 200; ++i)
        lengths.push_back(random() % 2048);
    for (int i = 0; i < 20; ++i)
        lengths.push_back(random() % (data.size() - 16));
    for (std::size_t length : lengths) {
        for (std::size_t offset = 0; offset < 16; ++offset) {
            SCOPED_TRACE(::testing::Message() << "length " << length << " offset " << offset);
            std::span<const std::uint8_t> part(data.data() + offset, length);
            const std::uint32_t expected = zlibCrc(part.data(), part.size());
            ASSERT_EQ(crc32(part), expected);
            // Random lengths can be 0, where the remainder would divide by zero.
            const std::size_t split = length ? random() % length : 0;
            ASSERT_EQ(crc32Update(crc32(part.first(split)), part.subspan(split)), expected);
        }
    }
}

// Both ways of computing, called directly, so the portable one stays tested on machines that fold.
TEST(Crc32, TablesAndFoldingAgreeWithZlib)
{
    const Bytes data = randomBytes(70'000, 3);
    std::mt19937 random(11);
    for (int i = 0; i < 300; ++i) {
        const std::size_t offset = random() % 16;
        // A multiple of 16 and at least 64. The longest is 64 + 16 * 4369 = 69968, which at offset
        // 15 ends at 69983, within the 70000 bytes.
        const std::size_t length = 64 + 16 * (random() % ((data.size() - 80) / 16));
        // A random starting checksum stands for data that came before.
        const std::uint32_t start = random();
        SCOPED_TRACE(::testing::Message() << "length " << length << " offset " << offset);
        const std::uint8_t* p = data.data() + offset;
        const std::uint32_t expected = std::uint32_t(::crc32(start, p, uInt(length)));
        // zlib inverts the checksum on entry and exit. These routines work on the bare register,
        // so the test inverts on both sides.
        EXPECT_EQ(~crc32detail::tableUpdate(~start, p, length), expected);
        if (crc32detail::foldingSupported()) {
            EXPECT_EQ(~crc32detail::foldingUpdate(~start, p, length), expected);
        }
    }
}
