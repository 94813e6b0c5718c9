/*
 * Builds TextStatistics from Markdown and compares the word, character and paragraph counts with
 * numbers worked out by hand, then checks the reading time derived from the word count. The counts
 * are of the text a reader sees: markers, link targets, front matter and table separators add
 * nothing. The same type serves as result and expectation, built either from text or from three
 * numbers.
 */
#include <RenderKit/TextStatistics.h>

#include <gtest/gtest.h>

using namespace ostrel;

// Characters are counted as a reader sees them, not as bytes or code points. In the graphemes case
// an e with a combining accent, t, é, the space and a thumb with its skin tone make 5, and the
// thumb is no word, which leaves 1.
TEST(TextStatistics, Counts)
{
    struct Case {
        const char* name;
        std::string markdown;
        // The numbers are words, characters and paragraphs, in that order. "one two\nthree" gives
        // 3 words, 7 + 5 = 12 characters since the line break is not counted, and 1 paragraph.
        TextStatistics expected;
    } cases[] = {
        { "empty", "", { 0, 0, 0 } },
        { "front matter only", "---\ntitle: A long title\n---\n", { 0, 0, 0 } },
        { "heading", "# Title", { 1, 5, 1 } },
        { "closing hash adds characters", "# Title #", { 1, 7, 1 } },
        { "one paragraph over two lines", "one two\nthree", { 3, 12, 1 } },
        { "two paragraphs", "one\n\ntwo", { 2, 6, 2 } },
        { "list items", "- a\n- [x] b\n* [ ] c", { 3, 3, 3 } },
        { "table", "| a | b |\n|---|:-:|\n| c d | e |", { 5, 12, 1 } },
        { "fenced code", "```js\nlet a = 1;\n```", { 3, 10, 1 } },
        { "longer closing fence", "```\nx\n````\nafter", { 2, 6, 2 } },
        { "thematic breaks", "***\n- - -\n===", { 0, 0, 0 } },
        { "markers go, inner underscore stays", "**bold** _it_ snake_case", { 3, 18, 1 } },
        { "link, image and autolink", "[text](http://x.y) ![alt](p.png) <https://a.b>", { 3, 20, 1 } },
        { "reference definition", "[ref]: http://x.y", { 0, 0, 0 } },
        { "punctuation only", "--", { 0, 2, 1 } },
        { "quote", "> > quoted words", { 2, 12, 1 } },
        { "graphemes", "e\xCC\x81t\xC3\xA9 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", { 1, 5, 1 } },
        { "html tags removed", "<b>bold</b> text", { 2, 9, 1 } },
        { "code span and strike-through markers", "`x` ~~gone~~ y", { 3, 8, 1 } },
        { "brackets that make no link stay", "a [b] c <d", { 4, 10, 1 } },
        { "CRLF and other breaks", "a\r\nb\xE2\x80\xA8\xE2\x80\xA8" "c", { 3, 3, 2 } },
        { "NEL, PS, VT, FF and a lone CR", "a\xC2\x85" "b\xE2\x80\xA9\xE2\x80\xA9" "c\vd\fe\rf", { 6, 6, 2 } },
        { "ill-formed bytes before a break", "a\xE2\x80\nb\xC2\n\xE2\x80\xA8", { 2, 4, 1 } },
        // Lines whose first mark could begin a heading, quote, list or break, and lines that only look so.
        { "a hash with no space is no heading", "#tag\n\n####### seven", { 2, 17, 2 } },
        { "list numbered in other digits", "\xD9\xA1. one\n\xD9\xA2) two", { 2, 6, 2 } },
        { "plus item and quoted item", "+ a\n> - b", { 2, 2, 2 } },
        { "indented break and dashes that are none", "  * * *\n\xE2\x80\x94 \xE2\x80\x94 \xE2\x80\x94", { 0, 5, 1 } },
        { "breaks of underscores and equals", "___\n\n= = =\n\n=x=", { 1, 3, 1 } },
        { "spaces beyond ASCII part words", "a\xC2\xA0" "b\xE3\x80\x80" "c\xE2\x80\x83" "d", { 4, 7, 1 } },
        { "a line opened by a character beyond the first plane", "\xF0\x9F\x98\x80 #1 - x", { 2, 8, 1 } },
        { "digits of other scripts and letters beyond ASCII make words", "\xD9\xA3 \xC3\xA9 \xE2\x82\xAC", { 2, 5, 1 } },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(TextStatistics(entry.markdown), entry.expected);
    }
}

// Minutes are words divided by 238, rounded up: 238 words still take 1 minute and the 239th begins
// a second. Only a text without words takes 0.
TEST(TextStatistics, ReadingMinutes)
{
    EXPECT_EQ(TextStatistics(0, 0, 0).readingMinutes(), 0);
    EXPECT_EQ(TextStatistics(1, 0, 0).readingMinutes(), 1);
    EXPECT_EQ(TextStatistics(238, 0, 0).readingMinutes(), 1);
    EXPECT_EQ(TextStatistics(239, 0, 0).readingMinutes(), 2);
    // The same boundary is reached from real text, so the count made by the parser and the
    // rounding are checked together.
    std::string text;
    for (int index = 0; index < 239; ++index)
        text += "word ";
    EXPECT_EQ(TextStatistics(text).readingMinutes(), 2);
}
