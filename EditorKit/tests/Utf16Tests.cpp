#include <EditorKit/Utf16.h>

#include <gtest/gtest.h>

#include <string>

namespace ostrel {
namespace {

// Every width of UTF-8, pairs, and surrogates without their other half.
TEST(Utf16, ConvertsEveryKindOfUnitToUtf8)
{
    struct Case {
        std::u16string units;
        std::string utf8;
    };
    const Case cases[] = {
        { u"", "" },
        { u"plain text\n", "plain text\n" },
        { u"caf\u00E9 \u00DF", "caf\xC3\xA9 \xC3\x9F" },
        { u"\u0800\u20AC\uFFFF", "\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBF" },
        { u"a\U0001F600b", "a\xF0\x9F\x98\x80" "b" },
        { u"\U00010000\U0010FFFF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF" },
        // A high surrogate alone, at the end, a low one alone, and two highs in a row.
        { std::u16string(u"x") + char16_t(0xD83D) + u"y", "x\xEF\xBF\xBDy" },
        { std::u16string(u"x") + char16_t(0xD83D), "x\xEF\xBF\xBD" },
        { std::u16string(1, char16_t(0xDE00)) + u"z", "\xEF\xBF\xBDz" },
        { std::u16string { char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00) }, "\xEF\xBF\xBD\xF0\x9F\x98\x80" },
    };
    for (const auto& [units, utf8] : cases) {
        EXPECT_EQ(toUtf8(units), utf8);
        // Well-formed text goes back to the same units.
        if (utf8.find("\xEF\xBF\xBD") == std::string::npos) {
            EXPECT_EQ(toUtf16(utf8), units);
        }
    }
}

}
}
