/*
 * Checks how lines of Markdown become coloured spans, and that the scanners beneath agree with
 * regular expressions. The first part passes lines through lineSpans to MarkdownTokens::spans and
 * compares kinds and ranges in the order they come back, then goes on to fence lines, long lines
 * and lines made to be slow. The second part builds random lines from awkward pieces and runs each
 * through both a scanner and an ICU pattern, where the two lists of matches must be equal. Offsets
 * throughout are in UTF-16 units, so text is converted before it is scanned.
 */
#include <EditorKit/MarkdownTokens.h>
#include <EditorKit/Utf16.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace ostrel {
namespace {

using SpanKind = SourceSpan::Kind;
namespace MT = MarkdownTokens;

// Puts `offset` filler characters before the line and asks for the spans of the remaining range.
// The locations that come back count from the start of the whole text, not from the start of the
// line.
std::vector<SourceSpan> lineSpans(std::string_view line, std::size_t offset = 0, bool inFence = false)
{
    std::u16string text = std::u16string(offset, u'x') + toUtf16(line);
    return MT::spans(text, { offset, text.size() - offset }, inFence);
}

SourceSpan span(std::size_t location, std::size_t length, SpanKind kind)
{
    return { { location, length }, kind };
}

TEST(MarkdownTokensTest, LineSpans)
{
    struct Case {
        const char* line;
        std::vector<SourceSpan> expected;
    } cases[] = {
        { "# Title", { span(0, 7, SpanKind::heading), span(0, 1, SpanKind::marker) } },
        { "### **x**", { span(0, 9, SpanKind::heading), span(0, 3, SpanKind::marker) } },
        { "#Title", {} },
        { "####### x", {} },
        { "    # x", {} },
        { "> > x", { span(0, 1, SpanKind::marker) } },
        { "- [ ] task", { span(0, 1, SpanKind::listMarker) } },
        { "1) item", { span(0, 2, SpanKind::listMarker) } },
        { "  * x", { span(2, 1, SpanKind::listMarker) } },
        { "**bold**",
            { span(0, 8, SpanKind::strong), span(0, 2, SpanKind::marker), span(6, 2, SpanKind::marker), span(0, 8, SpanKind::emphasis),
                span(0, 1, SpanKind::marker), span(7, 1, SpanKind::marker) } },
        { "__init__",
            { span(0, 8, SpanKind::strong), span(0, 2, SpanKind::marker), span(6, 2, SpanKind::marker), span(0, 8, SpanKind::emphasis),
                span(0, 1, SpanKind::marker), span(7, 1, SpanKind::marker) } },
        { "*em*", { span(0, 4, SpanKind::emphasis), span(0, 1, SpanKind::marker), span(3, 1, SpanKind::marker) } },
        { "a*b*c", {} },
        { "snake_case_name", {} },
        { "`**x**`", { span(0, 7, SpanKind::code) } },
        { "![alt](img.png)", { span(2, 3, SpanKind::link), span(7, 7, SpanKind::linkTarget) } },
        { "[t](https://x.org \"Title\")", { span(1, 1, SpanKind::link), span(4, 13, SpanKind::linkTarget) } },
        { "```js", { span(0, 5, SpanKind::code) } },
        { "  ```", { span(0, 5, SpanKind::code) } },
        { "~~~", { span(0, 3, SpanKind::code) } },
        { "**a** and *b*",
            { span(0, 5, SpanKind::strong), span(0, 2, SpanKind::marker), span(3, 2, SpanKind::marker), span(0, 5, SpanKind::emphasis),
                span(0, 1, SpanKind::marker), span(4, 1, SpanKind::marker), span(10, 3, SpanKind::emphasis), span(10, 1, SpanKind::marker),
                span(12, 1, SpanKind::marker) } },
        { "> `c` [l](u)",
            { span(0, 1, SpanKind::marker), span(2, 3, SpanKind::code), span(7, 1, SpanKind::link), span(10, 1, SpanKind::linkTarget) } },
        { "- *a* `*b*`",
            { span(0, 1, SpanKind::listMarker), span(6, 5, SpanKind::code), span(2, 3, SpanKind::emphasis), span(2, 1, SpanKind::marker),
                span(4, 1, SpanKind::marker) } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(lineSpans(c.line), c.expected);
    }
    // Five filler characters move both spans from 0 to 5 and leave their lengths alone.
    auto shifted = lineSpans("# Title", 5);
    EXPECT_EQ(shifted, (std::vector<SourceSpan> { span(5, 7, SpanKind::heading), span(5, 1, SpanKind::marker) }));
    // Inside a fence the line is one code span of all its 11 units, and the stars in it mean
    // nothing.
    EXPECT_EQ(lineSpans("plain **x**", 0, true), (std::vector<SourceSpan> { span(0, 11, SpanKind::code) }));
    // An empty line in a fence gives no span at all, rather than one of length zero.
    EXPECT_TRUE(lineSpans("", 0, true).empty());
}

TEST(MarkdownTokensTest, FenceLines)
{
    // The lines start at 0, 2, 6, 11, 15, 21, 29 and 37. Three spaces of indent still make a fence
    // at 21, four at 29 do not, and neither do backticks after other text at 37.
    auto text = toUtf16("a\n```\ncode\n~~~\nafter\n   ```x\n    ```\nz ```\n");
    auto fences = MT::fences(text);
    EXPECT_EQ(fences, (std::vector<std::size_t> { 2, 11, 21 }));
    // The answers follow the number of fence starts at or before the offset, odd meaning inside.
    // Offset 2 has one, so an opening line counts as inside; offset 11 has two, so the closing
    // line counts as outside, although tildes close what backticks opened.
    EXPECT_FALSE(MT::isInFence(0, fences));
    EXPECT_TRUE(MT::isInFence(2, fences));
    EXPECT_TRUE(MT::isInFence(6, fences));
    EXPECT_FALSE(MT::isInFence(11, fences));
    EXPECT_TRUE(MT::isInFence(21, fences));
    EXPECT_TRUE(MT::fences(u"").empty());
}

// A long paragraph line is scanned whole: every link and code span is found, wherever it lies.
TEST(MarkdownTokensTest, LongParagraphLineKeepsEveryLinkAndCodeSpan)
{
    std::string line;
    std::vector<SourceSpan> expected;
    std::size_t links = 0;
    // Words of changing length keep links and code spans from falling at regular distances. A link
    // follows each word whose number leaves 2 when divided by 5, so the 149th comes at word 742
    // and ends the loop.
    for (std::size_t words = 0; links < 149; ++words) {
        line += "word" + std::string(words % 7, 'x') + ' ';
        if (words % 5 == 2) {
            const std::string text = "a link with spaces " + std::to_string(links++);
            // Taken before the link is appended, so line.size() is where "[" will go and the text
            // starts one later. The line is plain ASCII, which makes byte offsets equal to UTF-16
            // offsets.
            expected.push_back(span(line.size() + 1, text.size(), SpanKind::link));
            line += "[" + text + "](https://example.org/" + std::to_string(words) + " \"a title\") ";
        } else if (words % 5 == 4) {
            // Nine units: two backticks, the five of "a ` b", and two backticks. The single
            // backtick inside must not close the span.
            expected.push_back(span(line.size(), 9, SpanKind::code));
            line += "``a ` b`` ";
        }
    }
    // The filler has no brackets or backticks, so it lengthens the line without adding matches.
    while (line.size() < 20'115)
        line += line.size() % 9 == 0 ? ' ' : 'w';
    ASSERT_EQ(line.size(), 20'115u);
    std::vector<SourceSpan> found;
    for (const auto& s : lineSpans(line)) {
        if (s.kind == SpanKind::link || s.kind == SpanKind::code)
            found.push_back(s);
    }
    // Spans arrive grouped by kind, while `expected` was built in text order, so they are sorted
    // by place before the comparison.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.range.location < b.range.location; });
    EXPECT_EQ(std::count_if(found.begin(), found.end(), [](const auto& s) { return s.kind == SpanKind::link; }), 149);
    EXPECT_EQ(found, expected);
}

// Runs repeated along a long line are each found, as on a short one.
TEST(MarkdownTokensTest, LongLinesFindTheSameRuns)
{
    std::string line;
    for (int i = 0; i < 400; ++i)
        line += "word **strong** and *em* with `code` ";
    auto spans = lineSpans(line);
    std::size_t strong = 0, emphasis = 0, code = 0;
    for (const auto& s : spans) {
        // The comparison adds 1 when it is true and 0 when it is false.
        strong += s.kind == SpanKind::strong;
        emphasis += s.kind == SpanKind::emphasis;
        code += s.kind == SpanKind::code;
    }
    EXPECT_EQ(strong, 400u);
    EXPECT_EQ(code, 400u);
    EXPECT_EQ(emphasis, 800u); // each strong run counts as emphasis too
}

TEST(MarkdownTokensTest, PathologicalLineStaysBounded)
{
    // Each unit opens something again and again that is not closed, which would make a scanner
    // that searches ahead from each opener do quadratic work.
    for (const char* unit : { "_x ", "*x ", "**x ", "`x ", "[x](", "__x " }) {
        SCOPED_TRACE(unit);
        std::string line;
        while (line.size() < 200'000)
            line += unit;
        auto start = std::chrono::steady_clock::now();
        auto spans = lineSpans(line);
        auto elapsed = std::chrono::steady_clock::now() - start;
        // Single backticks do pair up with the next one along the line, so that unit yields code
        // spans and only its time is checked.
        if (std::string_view(unit) != "`x ") {
            EXPECT_TRUE(spans.empty());
        }
        // A generous guard against quadratic behaviour, not a speed target (see the benchmark).
        EXPECT_LT(elapsed, std::chrono::seconds(10));
    }
}

}
}

#include "DelimiterRunsPrivate.h"
#include "InlineMatchesPrivate.h"
#include <map>
#include <random>
#include <unicode/regex.h>

namespace ostrel {
namespace {

// Every match of a regular expression in the line, by `found(matcher)`; each pattern is compiled once.
template<class Found>
void forEachRegexMatch(std::u16string_view line, const char16_t* source, Found found)
{
    // Compiling a pattern anew for each of the 20000 rounds would dominate the test. The map is
    // static per instantiation of the template, so each caller's lambda type has a map of its own.
    static std::map<std::u16string, std::unique_ptr<icu::RegexPattern>> compiled;
    UErrorCode status = U_ZERO_ERROR;
    auto& pattern = compiled[source];
    if (!pattern)
        pattern.reset(icu::RegexPattern::compile(icu::UnicodeString(source), 0, status));
    // This constructor aliases the characters without copying them, so `line` must stay alive
    // while matching. The matcher refers to `input` in turn, which is why `input` is declared
    // before it and destroyed after it.
    icu::UnicodeString input(false, line.data(), int32_t(line.size()));
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    while (matcher->find(status))
        found(*matcher);
}

// Turns ICU's start and end into a location and a length. The groups asked for here take part in
// each match of their patterns, so no start of -1 for an absent group has to be handled.
TextRange groupRange(icu::RegexMatcher& matcher, int group)
{
    UErrorCode status = U_ZERO_ERROR;
    auto start = std::size_t(matcher.start(group, status));
    return { start, std::size_t(matcher.end(group, status)) - start };
}

// Group 1 of both patterns is the opening delimiter, so its length is the width of the run's
// markers: "**a**" gives the range { 0, 5 } and the width 2.
std::vector<DelimiterRun> regexRuns(std::u16string_view line, const char16_t* source)
{
    std::vector<DelimiterRun> runs;
    forEachRegexMatch(line, source, [&](icu::RegexMatcher& matcher) {
        runs.push_back({ groupRange(matcher, 0), groupRange(matcher, 1).length });
    });
    return runs;
}

// The backtracking-free scanners find exactly what the regular expressions find.
TEST(MarkdownTokensTest, DelimiterRunsMatchTheRegularExpressions)
{
    // The pieces aim at the classes the patterns depend on: stars and underscores alone and
    // doubled, word characters, several kinds of space, U+2028, which `.` does not match, a
    // combining accent, and an emoji that takes two UTF-16 units.
    const std::u16string pieces[] = { u"*", u"**", u"_", u"__", u"a", u" ", u"\t", u"1", u"é", u"\U0001F600", u"\u00A0",
        u"-", u"`", u"\u2028", u"\u0301" };
    // A fixed seed gives the same lines on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 20000; ++round) {
        std::u16string line;
        int count = int(random() % 12);
        for (int i = 0; i < count; ++i)
            line += pieces[random() % std::size(pieces)];
        SCOPED_TRACE(toUtf8(line));
        ASSERT_EQ(strongRuns(line), regexRuns(line, u"(\\*\\*|__)(?=\\S)(.+?)(?<=\\S)\\1"));
        // Emphasis may not touch a star, an underscore or a word character on its outer sides. For
        // "**b**" the star at 3 cannot close because another follows it, so the match runs from 0
        // to the star at 4, which is why a strong run is emphasis as well.
        ASSERT_EQ(emphasisRuns(line), regexRuns(line, u"(?<![*_\\w])([*_])(?=\\S)(.+?)(?<=\\S)\\1(?![*_\\w])"));
    }
}

// The linear scanners for code spans and links find exactly what the regular expressions find.
TEST(MarkdownTokensTest, CodeSpansAndLinksMatchTheRegularExpressions)
{
    // Whole fragments such as "[a](a" and " \"t\")" are among the pieces because single characters
    // would seldom line up into a complete link.
    const std::u16string pieces[] = { u"`", u"``", u"```", u"[", u"]", u"(", u")", u"](", u"a", u" ", u"\"", u"\t",
        u"\n", u"\u000B", u"\u00A0", u"\u2028", u"\u3000", u"\u200B", u"\u180E", u"\uFEFF", u"\U0001F600", u"é", u"[a", u"](a", u"\")", u" \"", u"`a", u"[a](a", u" \"t\")" };
    std::mt19937 random(11);
    for (int round = 0; round < 20000; ++round) {
        std::u16string line;
        int count = int(random() % 16);
        for (int i = 0; i < count; ++i)
            line += pieces[random() % std::size(pieces)];
        SCOPED_TRACE(toUtf8(line));
        std::vector<TextRange> code;
        // Group 1 may give back backticks when no closing run of its full length follows. In
        // "``a`" two backticks find no partner, so one is tried, and the match covers all four
        // units with "`a" as its content.
        forEachRegexMatch(line, u"(`+)(.+?)\\1", [&](icu::RegexMatcher& matcher) { code.push_back(groupRange(matcher, 0)); });
        ASSERT_EQ(codeSpans(line), code);
        std::vector<LinkMatch> links;
        // The groups kept are the whole link, its text and its target. An optional title widens
        // the whole range but is in no group.
        forEachRegexMatch(line, u"\\[([^\\]\\n]+)\\]\\(([^)\\s]+)(?:\\s+\"[^\"]*\")?\\)", [&](icu::RegexMatcher& matcher) {
            links.push_back({ groupRange(matcher, 0), groupRange(matcher, 1), groupRange(matcher, 2) });
        });
        // The qualified name is needed because the local vector `links` hides the function.
        ASSERT_EQ(ostrel::links(line), links);
    }
}

}
}
