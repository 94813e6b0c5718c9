/*
 * Checks which words of a Markdown text are picked for spell checking, and how a dictionary judges
 * them. The word tests go through one helper that turns UTF-8 into UTF-16, picks the words and
 * turns them back, so expectations can be written as plain strings. The dictionary test depends on
 * what is installed on the machine.
 */
#include <EditorKit/SpellChecker.h>

#include <EditorKit/MarkdownTokens.h>
#include <EditorKit/Utf16.h>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

std::vector<std::string> words(std::string_view markdown, std::optional<TextRange> range = std::nullopt)
{
    const auto text = toUtf16(markdown);
    std::vector<std::string> result;
    // Fences are found in the whole text even when only a range is checked, so a range starting
    // inside a fenced block is still recognised as code.
    for (const auto& word : wordsToCheck(text, range.value_or(TextRange { 0, text.size() }), MarkdownTokens::fences(text)))
        result.push_back(toUtf8(std::u16string_view(text).substr(word.location, word.length)));
    return result;
}

using Words = std::vector<std::string>;

TEST(WordsToCheckTest, ProseWordsOnly)
{
    struct Case {
        std::string markdown;
        Words expected;
    };
    // A digit, underscore or @ rules out the whole run, not just a part: "abc1" does not yield
    // "abc". An apostrophe inside a word stays, while quotes around it are dropped.
    const Case cases[] = {
        { "Hello wrld, it's fine.", { "Hello", "wrld", "it's", "fine" } },
        { "# Title with `code spn` here", { "Title", "with", "here" } },
        { "see [the lnk](http://exmple.com/pth) now", { "see", "the", "lnk", "now" } },
        { "mail me@exmple.org or https://x.y/zz please", { "mail", "or", "please" } },
        { "abc1 snake_case ok", { "ok" } },
        { "before\n```\nint mian;\n```\nafter", { "before", "after" } },
        { "caf\xC3\xA9 na\xC3\xAFve \xE2\x80\x98quoted\xE2\x80\x99", { "caf\xC3\xA9", "na\xC3\xAFve", "quoted" } },
        { "", {} },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.markdown);
        EXPECT_EQ(words(test.markdown), test.expected);
    }
}

TEST(WordsToCheckTest, OnlyWholeWordsInTheRange)
{
    // Ranges are location and length: { 5, 12 } covers units 5 to 16, cutting off the "t" of "two"
    // and the "r" of "four".
    EXPECT_EQ(words("one two three\nfour five", TextRange { 5, 12 }), (Words { "three" }));
    EXPECT_EQ(words("one two three\nfour five", TextRange { 4, 14 }), (Words { "two", "three", "four" }));
    // A range inside a fenced block stays unchecked.
    EXPECT_EQ(words("```\nsome thing\n```\n", TextRange { 4, 10 }), Words {});
}

TEST(SpellCheckerTest, ChecksAndSuggestsWithTheInstalledDictionary)
{
    auto checker = SpellChecker::forLanguage("en_US");
    // The skip leaves the test at once, so the checks below, even those for other languages, need
    // en_US.
    if (!checker)
        GTEST_SKIP() << "no en_US dictionary installed";
    EXPECT_EQ(checker->language(), "en_US");
    EXPECT_TRUE(checker->isCorrect("hello"));
    EXPECT_FALSE(checker->isCorrect("wrld"));
    const auto suggestions = checker->suggestions("wrld", 5);
    EXPECT_LE(suggestions.size(), 5u);
    EXPECT_NE(std::find(suggestions.begin(), suggestions.end(), "world"), suggestions.end());
    // Must follow the checks above, as it makes the same checker accept "wrld".
    checker->ignore("wrld");
    EXPECT_TRUE(checker->isCorrect("wrld"));
    EXPECT_EQ(SpellChecker::forLanguage("xx_NOPE"), nullptr);
    // Editors share one dictionary while any of them holds it.
    auto shared = SpellChecker::shared();
    if (shared) {
        EXPECT_EQ(SpellChecker::shared(), shared);
    }
    EXPECT_EQ(SpellChecker::forLanguage(""), nullptr);
}

}
}
