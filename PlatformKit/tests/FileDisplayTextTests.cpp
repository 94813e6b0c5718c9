/*
 * Checks that fileDisplayText returns valid UTF-8 byte for byte and turns other byte strings into
 * valid UTF-8 that keeps the readable text at both ends.
 */
#include <PlatformKit/FileDisplayText.h>

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

using namespace ostrel;

TEST(FileDisplayText, TextComesBackUnchanged)
{
    const std::string cases[] = { "", "notes.md", "/home/ana/Notes/caf\xC3\xA9.md", "\xF0\x9F\x93\x9D draft.md", "a b/c d" };
    for (const auto& name : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fileDisplayText(name), name);
    }
}

TEST(FileDisplayText, BytesThatAreNoTextBecomeText)
{
    struct Case {
        std::string bytes;
        // The text expected to survive before and after the bad bytes; what stands in for those
        // bytes is left open.
        std::string start;
        std::string end;
    };
    // Latin-1 names, a lone continuation byte, a truncated sequence, an overlong slash, a
    // surrogate, and a NUL (which ends the name).
    const Case cases[] = {
        { "caf\xE9.md", "caf", ".md" },
        { "/home/ana/Notes/caf\xE9/\xE9t\xE9.md", "/home/ana/Notes/caf", ".md" },
        { "\x80.md", "", ".md" },
        { "abc\xE2\x82", "abc", "" },
        { "x\xC0\xAF.md", "x", ".md" },
        { "\xED\xA0\x80x.md", "", "x.md" },
        { std::string("a\xE9\0b", 4), "a", "" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.bytes);
        std::string shown = fileDisplayText(testCase.bytes);
        EXPECT_TRUE(g_utf8_validate(shown.data(), static_cast<gssize>(shown.size()), nullptr));
        EXPECT_NE(shown, testCase.bytes);
        EXPECT_EQ(shown.substr(0, testCase.start.size()), testCase.start);
        // This has to end the test on failure: with a result shorter than the ending, the
        // subtraction below would wrap around and substr would throw.
        ASSERT_GE(shown.size(), testCase.end.size());
        EXPECT_EQ(shown.substr(shown.size() - testCase.end.size()), testCase.end);
        // Shown again, it stays as it is.
        EXPECT_EQ(fileDisplayText(shown), shown);
    }
}
