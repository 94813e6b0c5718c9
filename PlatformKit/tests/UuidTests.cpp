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
