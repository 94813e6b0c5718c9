#include <ExportKit/DocxText.h>

#include <gtest/gtest.h>

using namespace ostrel;

TEST(DocxText, HtmlLinesKeepOnlyText)
{
    struct Case {
        const char* html;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        { "<table><tr><td>A</td><td>B</td></tr></table>", { "A\tB" } },
        { "<TABLE><TR><TH>A</TH ><TD>B</Td\t></TR>\n<tr><td> C </td><td></td></tr></table>", { "A\tB", "C" } },
        { "one<br>two<BR/>three<br />four", { "one two three four" } },
        { "line\r\n\r\nbreaks\nbecome blanks", { "line breaks become blanks" } },
        { "<div><span></span></div>", {} },
        { "", {} },
        { "&lt;b&gt; &quot;q&quot; &#39;a&#39; &amp;amp; &nbsp; &#60;", { "<b> \"q\" 'a' &amp; &nbsp; &#60;" } },
        { "&amp;lt;", { "&lt;" } },
        { "<p>unclosed <tag", { "unclosed <tag" } },
        { "a < b > c", { "a  c" } },
        // The cell end is found before any other tag is removed.
        { "<b</td>>x", { "x" } },
        { "</tr</td>>x", { "x" } },
        { "<td>\xC2\xA0" "A\xE3\x80\x80</td><td>B</td>", { "A\tB" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(htmlLines(c.html), c.lines);
    }
}

TEST(DocxText, TidyLineTrimsCellsAndTrailingEmptyOnes)
{
    struct Case {
        const char* line;
        std::optional<std::string> tidy;
    };
    const Case cases[] = {
        { "  a  \t b \t\t ", "a\tb" },
        { "\ta", "\ta" },
        { " \t \t", std::nullopt },
        { "", std::nullopt },
        { "\xE2\x80\x83x\xE2\x80\x83", "x" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(tidyHTMLLine(c.line), c.tidy);
    }
}

TEST(DocxText, ExpandTabsToFourColumnStops)
{
    struct Case {
        const char* input;
        const char* output;
    };
    const Case cases[] = {
        { "no tabs", "no tabs" },
        { "a\tb", "a   b" },
        { "\tx", "    x" },
        { "abcd\te", "abcd    e" },
        { "a\t\tb", "a       b" },
        { "\xC3\xA9\tb", "\xC3\xA9   b" }, // one character, two bytes
        { "e\xCC\x81\tb", "e\xCC\x81   b" }, // a letter with a combining accent is one column
        { "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\tb", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA   b" },
        { "ab\r\tc", "ab\r c" }, // a lone carriage return is a column of its own
        { "a\r\nb\tc", "a\r\nb c" }, // CR LF is one cluster
        { "x\xC3\xA9\t\ty\tz", "x\xC3\xA9      y   z" }, // ASCII after a wider piece keeps counting
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(expandTabs(c.input), c.output);
    }
}

TEST(DocxText, PercentDecodingFailsOnBadSequencesAndBadUTF8)
{
    struct Case {
        const char* input;
        std::optional<std::string> decoded;
    };
    const Case cases[] = {
        { "plain", "plain" },
        { "my%20heading", "my heading" },
        { "%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9" },
        { "100%", std::nullopt },
        { "%2", std::nullopt },
        { "%zz", std::nullopt },
        { "%FF", std::nullopt },
        { "%C3", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(percentDecoded(c.input), c.decoded);
    }
}
