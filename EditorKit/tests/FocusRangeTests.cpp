/*
 * Runs tables of inputs through two lookups: growing a selection to the paragraph around it, and
 * sorting one typed string into a key sound. Ranges are a start and a length in UTF-16 units,
 * while typed strings are UTF-8 bytes.
 */
#include <EditorKit/FocusRange.h>
#include <EditorKit/KeySound.h>
#include <EditorKit/Utf16.h>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(FocusRangeTest, Paragraphs)
{
    // Blank lines at 4 and 14 part the paragraphs, and a result keeps its closing line break:
    // offset 9 lies in "A2", so units 5 to 13 give { 5, 9 }.
    const std::u16string text = u"one\n\nA1\nA2\nA3\n\nB1\n";
    //                             0    5        14  16
    struct Case {
        TextRange selection;
        TextRange expected;
        const char* what;
    } cases[] = {
        { { 9, 0 }, { 5, 9 }, "caret inside a three-line paragraph" },
        { { 4, 0 }, { 4, 1 }, "caret on a blank line" },
        { { 18, 0 }, { 18, 0 }, "caret after the final line break" },
        { { 1, 0 }, { 0, 4 }, "paragraph at the start" },
        { { 2, 5 }, { 0, 14 }, "selection from one paragraph into the next" },
        { { 16, 0 }, { 15, 3 }, "last paragraph" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FocusRange::paragraph(text, c.selection), c.expected);
    }
    EXPECT_EQ(FocusRange::paragraph(u"", { 0, 0 }), (TextRange { 0, 0 }));
    EXPECT_EQ(FocusRange::paragraph(u"a\nb", { 3, 0 }), (TextRange { 0, 3 }));
    // A line of only a space and a tab counts as blank, so "b" at offset 7 stands alone.
    EXPECT_EQ(FocusRange::paragraph(u"a\r\n \t\r\nb", { 7, 0 }), (TextRange { 7, 1 }));
    EXPECT_EQ(FocusRange::paragraph(u"a\u2028b\n\nc", { 0, 0 }), (TextRange { 0, 4 }));
}

TEST(KeySoundTest, ClassifiesOneCharacter)
{
    // One character can span several code points: the last row is two regional indicators, eight
    // bytes, yet a single key.
    struct Case {
        const char* typed;
        std::optional<KeySound> expected;
    } cases[] = {
        { "a", KeySound::key },
        { " ", KeySound::space },
        { "\r", KeySound::returnKey },
        { "\n", KeySound::returnKey },
        { "\r\n", KeySound::returnKey },
        { "ab", std::nullopt },
        { "", std::nullopt },
        { "e\xCC\x81", KeySound::key },
        { "  ", std::nullopt },
        { "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", KeySound::key },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(keySoundForTyped(c.typed), c.expected);
    }
    EXPECT_EQ(allKeySounds.size(), 4u);
    EXPECT_EQ(allKeySounds[2], KeySound::returnKey);
}

}
}
