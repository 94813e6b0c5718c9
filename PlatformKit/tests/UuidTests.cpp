#include <PlatformKit/Uuid.h>

#include <gtest/gtest.h>

using namespace ostrel;

TEST(Uuid, TextRoundTripAndRejectsMalformed)
{
    auto uuid = Uuid::random();
    auto text = uuid.toString();
    EXPECT_EQ(text.size(), 36u);
    EXPECT_EQ(Uuid::fromString(text), uuid);
    EXPECT_NE(Uuid::random(), uuid);
    for (const char* bad : { "", "not-a-uuid", "123e4567-e89b-12d3-a456-42661417400", "123e4567+e89b-12d3-a456-426614174000",
             "123e4567-e89b-12d3-a456-42661417400g" }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Uuid::fromString(bad));
    }
    EXPECT_EQ(Uuid::fromString("123e4567-e89b-12d3-a456-426614174000")->toString(), "123E4567-E89B-12D3-A456-426614174000");
}

namespace {

int failingSource(unsigned char*, int)
{
    return 0;
}

}

// libcrypto's generator can fail (torn down at exit, or a broken provider); an identifier is then
// made from the kernel's source, since most places that make one cannot fail.
TEST(Uuid, AFailedLibrarySourceFallsBackToTheKernels)
{
    auto first = Uuid::random(failingSource);
    auto second = Uuid::random(failingSource);
    EXPECT_NE(first, second);
    EXPECT_NE(first, Uuid());
    for (const auto& uuid : { first, second }) {
        EXPECT_EQ(uuid.bytes()[6] & 0xF0, 0x40);
        EXPECT_EQ(uuid.bytes()[8] & 0xC0, 0x80);
    }
}
