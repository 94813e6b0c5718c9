/*
 * Checks two independent conversions: stored words into editor styles, with the choice of editor
 * that depends on them, and comma-separated text into a set of identifiers. Input that doesn't fit
 * is never an error here: it gives no style, falls back to rich text, or is left out of the set.
 */
#include <AppModel/EditorStyle.h>
#include <AppModel/IDList.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace ostrel {
namespace {

TEST(EditorStyleTest, RawValuesRoundTripAndOthersGiveNoStyle)
{
    for (auto style : allEditorStyles)
        EXPECT_EQ(editorStyleFromRawValue(rawValue(style)), style);
    EXPECT_EQ(rawValue(EditorStyle::richText), "richText");
    EXPECT_EQ(rawValue(EditorStyle::markdown), "markdown");
    EXPECT_FALSE(editorStyleFromRawValue("Markdown"));
    EXPECT_FALSE(editorStyleFromRawValue(""));
}

TEST(EditorStyleTest, RichTextEditorOnlyInEditModeForRichTextUpToTheLimit)
{
    const std::string limit(1000000, 'a');
    const std::string over(1000001, 'a');
    // A two-byte character at the end: the limit counts UTF-8 bytes, not characters.
    const std::string overInBytes = std::string(999999, 'a') + "\xC3\xA9";
    struct Case {
        const char* name;
        const char* style;
        bool editMode;
        // A reference, so the long strings above have to outlive the table; only their size
        // reaches the function under test.
        const std::string& text;
        bool rich;
    };
    // Each row expecting false breaks one condition alone. The last of them has 999,999 + 2 =
    // 1,000,001 bytes but only 1,000,000 characters, so counting characters would wrongly let it
    // through.
    const Case cases[] = {
        { "split mode", "richText", false, limit, false },
        { "markdown chosen", "markdown", true, limit, false },
        { "rich text at the limit", "richText", true, limit, true },
        { "one byte over", "richText", true, over, false },
        { "over in bytes, not in characters", "richText", true, overInBytes, false },
        { "unknown style counts as rich text", "fancy", true, limit, true },
        { "empty style counts as rich text", "", true, limit, true },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(prefersRichTextEditor(testCase.style, testCase.editMode, testCase.text.size()), testCase.rich);
    }
}

TEST(IDListTest, DecodesTheValidIdentifiersAndSkipsTheRest)
{
    const auto first = Uuid::random();
    const auto second = Uuid::random();
    std::string lowerSecond = second.toString();
    // std::tolower is undefined for negative values other than EOF, hence the step through
    // unsigned char.
    for (auto& character : lowerSecond)
        character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    struct Case {
        const char* name;
        std::string text;
        std::set<Uuid> identifiers;
    };
    // A piece has to be an identifier exactly, so a single leading blank drops it, while letter
    // case makes no difference. Repeats collapse because the result is a set.
    const Case cases[] = {
        { "empty", "", {} },
        { "one between empty pieces and junk", ",," + first.toString() + ",,not-a-uuid,", { first } },
        { "two, one in lower case", first.toString() + "," + lowerSecond, { first, second } },
        { "duplicates", first.toString() + "," + first.toString(), { first } },
        { "blank around a piece", " " + first.toString(), {} },
        { "only commas", ",,,", {} },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(decodeIDList(testCase.text), testCase.identifiers);
    }
}

}
}
