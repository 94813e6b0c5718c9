#include <LibraryBrowser/RowIndex.h>

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

namespace ostrel {
namespace {

TEST(RowIndex, FindsEveryRowThroughGrowthAndSharedHashes)
{
    std::vector<std::string> keys;
    RowIndex index;
    // Every fourth key shares its hash with the one before, as colliding keys do.
    auto hashOf = [](std::size_t row) { return std::uint64_t(row - row % 2) * 0x9E3779B97F4A7C15ULL; };
    for (std::size_t row = 0; row < 5000; ++row) {
        keys.push_back("key " + std::to_string(row));
        index.insert(hashOf(row), row);
    }
    for (std::size_t row = 0; row < keys.size(); ++row) {
        auto found = index.find(hashOf(row), [&](std::size_t candidate) { return keys[candidate] == keys[row]; });
        ASSERT_EQ(found, row);
    }
    EXPECT_FALSE(index.find(hashOf(10'001), [](std::size_t) { return true; }));
    EXPECT_FALSE(index.find(hashOf(4), [](std::size_t) { return false; }));
    EXPECT_FALSE(RowIndex().find(1, [](std::size_t) { return true; }));
}

TEST(RowIndex, IdentifiersThatDifferInTheirLastBytesSpreadOut)
{
    // Sequential ids must not crowd into a few tags.
    std::set<std::uint64_t> hashes;
    for (std::uint32_t serial = 0; serial < 20'000; ++serial) {
        std::array<std::uint8_t, 16> bytes {};
        for (std::size_t shift = 0; shift < 4; ++shift)
            bytes[15 - shift] = static_cast<std::uint8_t>(serial >> (8 * shift));
        hashes.insert(mixedHash(Uuid(bytes)) & 0xFFFF);
    }
    // 20,000 ids over 65,536 low-bit values: random placement fills about 17,000.
    EXPECT_GT(hashes.size(), 15'000u);
}

}
}
