/*
 * Checks a text type that keeps short contents in place and moves longer ones to the heap. The
 * tests compare it with std::string while it grows, is copied, moved or assigned, and is appended
 * to itself.
 */
#include "../src/SegmentTextPrivate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ostrel::docx::SegmentText;

// Texts grow piece by piece across the in-place limit and across each heap doubling.
TEST(SegmentText, KeepsWhatWasAppendedAcrossEveryGrowth)
{
    // The lengths sit around the limits: 15 bytes, 15 plus 1, 16 at once, then 31 growing to 32
    // and 33. In the case of 64 and 65 bytes the total of 129 is more than twice the first piece,
    // so a single doubling of 64 would not be enough.
    const std::vector<std::vector<std::string>> cases = {
        {},
        { "" },
        { "a" },
        { "fifteen bytes!!" },
        { "fifteen bytes!!", "x" },
        { "sixteen bytes!!!" },
        { "abc", "", "defghijklmno", "pqrstuvwxyz" },
        { std::string(31, 'a'), "b", "c" },
        { std::string(64, 'a'), std::string(65, 'b') },
        { std::string(1000, 'z'), "tail" },
    };
    for (const auto& pieces : cases) {
        SegmentText text;
        std::string expected;
        for (const auto& piece : pieces) {
            text += piece;
            expected += piece;
            // Comparing after each piece shows which append lost bytes, and the assertion stops at
            // the first one.
            ASSERT_EQ(text.view(), expected);
        }
        EXPECT_EQ(text.str(), expected);
        EXPECT_EQ(text.empty(), expected.empty());
    }
}

TEST(SegmentText, CopiesAndMovesOwnTheirBytes)
{
    // Five bytes and forty bytes cover both ways of storing the text.
    for (const std::string& start : { std::string("short"), std::string(40, 'h') }) {
        SegmentText original(start);
        SegmentText copy(original);
        copy += "!";
        EXPECT_EQ(original.view(), start);
        EXPECT_EQ(copy.view(), start + "!");

        SegmentText moved(std::move(copy));
        EXPECT_EQ(moved.view(), start + "!");
        // A moved-from text must be empty, which is more than std::string promises.
        EXPECT_TRUE(copy.empty());

        SegmentText assigned;
        assigned = original;
        assigned = assigned; // NOLINT: assigning to itself keeps the text
        EXPECT_EQ(assigned.view(), start);
    }
}

// Appending a text to itself reads the old bytes before they are replaced.
TEST(SegmentText, AppendingItselfDoublesTheText)
{
    // Doubling 3 stays short, 8 and 15 grow past fifteen bytes, and the larger sizes start beyond
    // it.
    for (std::size_t size : { 3u, 8u, 15u, 16u, 20u, 32u }) {
        SegmentText text(std::string(size, 'q'));
        text += text.view();
        EXPECT_EQ(text.view(), std::string(2 * size, 'q')) << size;
    }
}
