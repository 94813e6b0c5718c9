#include <PlatformKit/PercentEncoding.h>

#include <gtest/gtest.h>

using namespace ostrel;

TEST(PercentEncoding, DecodesEscapesAndRefusesBrokenOnes)
{
    struct Case {
        std::string input;
        std::optional<std::string> bytes;
        std::optional<std::string> utf8;
    };
    const Case cases[] = {
        { "plain", "plain", "plain" },
        { "a%20b%2Fc", "a b/c", "a b/c" },
        { "%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9" },
        { "%e2%82%ac", "\xE2\x82\xAC", "\xE2\x82\xAC" },
        { "100%", std::nullopt, std::nullopt },
        { "%4", std::nullopt, std::nullopt },
        { "%zz", std::nullopt, std::nullopt },
        { "%FF", std::string("\xFF"), std::nullopt },
        { "%C0%AF", std::string("\xC0\xAF"), std::nullopt }, // overlong "/"
        { "%ED%A0%80", std::string("\xED\xA0\x80"), std::nullopt }, // a surrogate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(percentDecodedBytes(c.input), c.bytes);
        EXPECT_EQ(percentDecodedUTF8(c.input), c.utf8);
    }
}
