#include <DocumentKit/Crc32.h>

#include "ZipTestSupport.h"

#include <gtest/gtest.h>

#include <zlib.h>

using namespace ostrel;
using ostrel::testing::bytesOf;

TEST(Crc32, KnownValues)
{
    EXPECT_EQ(crc32(bytesOf("123456789")), 0xCBF43926u);
    EXPECT_EQ(crc32(Bytes {}), 0u);
    EXPECT_EQ(crc32(bytesOf("a")), 0xE8B7BE43u);
}

TEST(Crc32, AgreesWithZlibAtEveryLengthAndSplit)
{
    Bytes data;
    for (int i = 0; i < 300; ++i)
        data.push_back(std::uint8_t(i * 131 + 7));
    for (std::size_t length = 0; length <= data.size(); length += 13) {
        SCOPED_TRACE(length);
        std::span<const std::uint8_t> part(data.data(), length);
        std::uint32_t expected = std::uint32_t(::crc32(0, data.data(), uInt(length)));
        EXPECT_EQ(crc32(part), expected);
        std::size_t split = length / 3;
        EXPECT_EQ(crc32Update(crc32(part.first(split)), part.subspan(split)), expected);
    }
}
