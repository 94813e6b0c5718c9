/*
 * These tests pin the exact text that MarkdownWriter produces. They build small document trees
 * with the helpers below, write them out and compare the whole string, so a change in spacing,
 * marker or escape shows up. Block tests go through a complete document and its final line feed,
 * while the escape, inline and text tests call the writer's static functions directly. Most tests
 * are tables of independent cases. Many expected strings look odd because the plainer spelling
 * would be read back by a CommonMark parser as something else.
 */
#include <ImportKit/ImportKit.h>
#include <ImportKit/MarkdownWriter.h>

#include <DocumentKitTesting/DocumentBuilders.h>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

Block para(std::string value) { return Block::paragraph({ text(std::move(value)) }); }
// Without a value for checked the item is an ordinary one; true and false give it a [x] or [ ]
// box.
ListItem item(std::vector<Block> blocks, std::optional<bool> checked = std::nullopt) { return { checked, std::move(blocks) }; }
// The start number is required by the list type but does not show in bulleted output.
Block bullets(std::vector<ListItem> items) { return Block::list({ false, 1, std::move(items) }); }
// The start is 64 bits wide, so the tests can pass numbers outside the range that Markdown list
// markers allow.
Block numbers(std::int64_t start, std::vector<ListItem> items) { return Block::list({ true, start, std::move(items) }); }

// Writes the blocks as a whole document, so results that are not empty end in one line feed.
std::string write(std::vector<Block> blocks) { return MarkdownWriter::markdown(MarkdownDocument { std::move(blocks) }); }

}

TEST(MarkdownWriter, WritesNothingForDocumentsWithoutText)
{
    EXPECT_EQ(ImportKit::name, "ImportKit");
    EXPECT_EQ(write({}), "");
    // Each of these blocks has nothing to show, and none may leave a separator or a marker behind.
    // The HTML block counts as empty because it holds only blank lines, which the writer drops.
    EXPECT_EQ(write({ Block::paragraph({}), bullets({}), Block::notes({}), Block::table({}), Block::html("\n \n") }), "");
}

// Headings use the underlined form only for levels 1 and 2 with a break inside, since that form
// alone can span lines. Level 3 with a break therefore turns the break into a space, and a heading
// holding nothing but a break falls back to a bare "#". Levels are clamped to 1 through 6: 0 is
// written as 1 and 9 as 6. In "C #" the last hash is escaped because a hash run after a space
// would be read as a closing sequence; in "C#" no space precedes it, so it stays.
TEST(MarkdownWriter, WritesBlocks)
{
    struct Case {
        const char* label;
        std::vector<Block> blocks;
        std::string expected;
    };
    // The header has two cells but the row has three, so the widest row sets the column count: the
    // output gains an empty header cell and a plain "---" for the column without alignment. The
    // cells also cover a pipe, which would otherwise end the cell, and both kinds of break, which
    // must not split the row's line.
    Table padded;
    padded.header = { { text("A") }, { text("B") } };
    padded.alignments = { Table::Alignment::left, Table::Alignment::right };
    padded.rows = { { { text("a|b") }, { text("x"), Inline::lineBreak(), text("y") }, { text("p"), Inline::softBreak(), text("q") } } };
    // A rule that opens the document is "***", also when it only introduces the notes, while the
    // one between body and notes is "---". A code fence must outgrow the backticks inside, so code
    // with a run of three gets four. A language with a backtick needs tildes, as CommonMark
    // forbids backticks in the info string of a backtick fence. Blank lines in HTML are dropped
    // because a blank line can end an HTML block; U+2028 counts as a line end there.
    const Case cases[] = {
        { "first block a rule", { Block::rule(), para("x") }, "***\n\nx\n" },
        { "notes first", { Block::notes({ { para("note") } }) }, "***\n\n1. note\n" },
        { "notes after text", { para("body"), Block::notes({ { para("one") }, { para("two") } }) },
            "body\n\n---\n\n1. one\n2. two\n" },
        { "setext level 2", { Block::heading(2, "id", { text("two"), Inline::softBreak(), text("lines") }) }, "two\nlines\n---\n" },
        { "setext level 0", { Block::heading(0, "", { text("a"), Inline::lineBreak(), text("b") }) }, "a\\\nb\n===\n" },
        { "atx level 3 with break", { Block::heading(3, "", { text("two"), Inline::softBreak(), text("lines") }) }, "### two lines\n" },
        { "setext with only a break", { Block::heading(1, "", { Inline::softBreak() }) }, "#\n" },
        { "level 0 and 9", { Block::heading(0, "", { text("a") }), Block::heading(9, "", { text("b") }) }, "# a\n\n###### b\n" },
        { "closing hashes", { Block::heading(1, "", { text("C #") }), Block::heading(1, "", { text("C#") }) }, "# C \\#\n\n# C#\n" },
        { "only hashes", { Block::heading(2, "", { text("##") }) }, "## \\##\n" },
        { "empty heading", { Block::heading(4, "", {}) }, "####\n" },
        { "table", { Block::table(padded) }, "| A | B |  |\n| :--- | ---: | --- |\n| a\\|b | x<br>y | p q |\n" },
        { "table without columns", { para("a"), Block::table({}), para("b") }, "a\n\nb\n" },
        { "code with backtick fence inside", { Block::code("js", "a\n```\nb") }, "````js\na\n```\nb\n````\n" },
        { "language with a backtick", { Block::code("a`b", "x") }, "~~~a`b\nx\n~~~\n" },
        { "empty code", { Block::code("", "") }, "```\n```\n" },
        { "mermaid", { Block::mermaid("graph TD") }, "```mermaid\ngraph TD\n```\n" },
        { "crlf in code", { Block::code("", "a\r\nb\rc") }, "```\na\nb\nc\n```\n" },
        { "html drops blank lines", { Block::html("<div>\n\n  \n<p>x</p>\r\n\xE2\x80\xA8</div>") }, "<div>\n<p>x</p>\n</div>\n" },
        { "quote of two paragraphs", { Block::quote({ para("one"), para("two") }) }, "> one\n>\n> two\n" },
        { "nested quote", { Block::quote({ Block::quote({ para("deep") }) }) }, "> > deep\n" },
        { "empty quote", { Block::quote({}) }, ">\n" },
        { "image block", { Block::image({ "a b.png", "alt", "T" }) }, "![alt](a%20b.png \"T\")\n" },
    };
    for (const Case& c : cases) {
        // The label is printed with a failure, and since EXPECT_EQ does not stop the test, the
        // remaining cases still run.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(write(c.blocks), c.expected);
    }
}

TEST(MarkdownWriter, WritesLists)
{
    struct Case {
        const char* label;
        std::vector<Block> blocks;
        std::string expected;
    };
    // Eleven items take the numbering from one digit to two, so the marker width changes within
    // one list.
    std::vector<ListItem> eleven;
    for (int i = 0; i < 11; ++i)
        eleven.push_back(item({ para("a"), para("b") }));
    std::string elevenText;
    // Continuation lines are indented by the marker's own width: "9. " gives three spaces and "10.
    // " four. A fixed indent of three would leave the second paragraph of item 10 outside its
    // item. The blank line between items is there because two paragraphs in an item make the list
    // loose.
    for (int i = 1; i <= 11; ++i) {
        std::string marker = std::to_string(i) + ". ";
        elevenText += (i > 1 ? "\n\n" : "") + marker + "a\n\n" + std::string(marker.size(), ' ') + "b";
    }
    // Neighbouring lists of the same kind alternate markers, "-" with "*" and "1." with "1)",
    // because equal markers would join them into one list. Blocks that write nothing do not break
    // the alternation, but a real paragraph does, so the next list starts at "-" again. Start
    // numbers are clamped to 0 through 999999999, the nine digits CommonMark accepts. One loose
    // item puts blank lines between all items of its list. A rule inside an item is "***", since
    // "- ---" would be read as a rule itself.
    const Case cases[] = {
        { "two bulleted lists", { bullets({ item({ para("a") }) }), bullets({ item({ para("b") }) }) }, "- a\n\n* b\n" },
        { "three bulleted lists",
            { bullets({ item({ para("a") }) }), bullets({ item({ para("b") }) }), bullets({ item({ para("c") }) }) },
            "- a\n\n* b\n\n- c\n" },
        { "bullets then numbers", { bullets({ item({ para("a") }) }), numbers(1, { item({ para("b") }) }) }, "- a\n\n1. b\n" },
        { "two numbered lists", { numbers(1, { item({ para("a") }) }), numbers(1, { item({ para("b") }) }) }, "1. a\n\n1) b\n" },
        { "silent block between lists",
            { bullets({ item({ para("a") }) }), Block::paragraph({}), bullets({ item({ para("b") }) }) }, "- a\n\n* b\n" },
        { "empty list between lists",
            { bullets({ item({ para("a") }) }), bullets({}), bullets({ item({ para("b") }) }) }, "- a\n\n* b\n" },
        { "paragraph between lists", { bullets({ item({ para("a") }) }), para("p"), bullets({ item({ para("b") }) }) },
            "- a\n\np\n\n- b\n" },
        { "start 0", { numbers(0, { item({ para("a") }) }) }, "0. a\n" },
        { "negative start", { numbers(-5, { item({ para("a") }) }) }, "0. a\n" },
        { "huge start", { numbers(5'000'000'000, { item({ para("a") }) }) }, "999999999. a\n" },
        { "nested list stays tight",
            { bullets({ item({ para("a"), bullets({ item({ para("b") }), item({ para("c") }) }) }), item({ para("d") }) }) },
            "- a\n  - b\n  - c\n- d\n" },
        { "two paragraphs make it loose", { bullets({ item({ para("a"), para("b") }), item({ para("c") }) }) },
            "- a\n\n  b\n\n- c\n" },
        { "task items",
            { bullets({ item({ para("done") }, true), item({ para("open") }, false), item({ Block::paragraph({}) }, false),
                item({ Block::code("", "x") }, true), item({}) }) },
            "- [x] done\n- [ ] open\n- [ ]\n- ```\n  x\n  ```\n-\n" },
        { "ten items indent by four", { numbers(1, eleven) }, elevenText + "\n" },
        { "item starting with a rule", { bullets({ item({ Block::rule() }) }) }, "- ***\n" },
        { "empty item", { numbers(3, { item({}) }) }, "3.\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(write(c.blocks), c.expected);
    }
}

TEST(MarkdownWriter, EscapesLiteralText)
{
    // Markers such as "#", "-" or "1." only matter at the start of a line, so the same input can
    // have two correct results depending on atLineStart.
    struct Case {
        const char* input;
        bool atLineStart;
        const char* expected;
    };
    // Escapes appear only where the text would be parsed as markup. "3." is escaped but "3.5" is
    // not, seven hashes are no heading, and "&x" without a semicolon is no reference. An
    // underscore stays bare between ASCII letters, but next to an accented letter or a combining
    // mark it is escaped. Leading blanks at a line start become references because a parser would
    // strip them, and CR LF, CR and LF each become one "&#10;". The split literals keep a
    // following "b" from being read as part of the hex escape.
    const Case cases[] = {
        { "1. item", true, "1\\. item" },
        { "12) item", true, "12\\) item" },
        { "3.", true, "3\\." },
        { "3.5", true, "3.5" },
        { "# title", true, "\\# title" },
        { "#tag", true, "#tag" },
        { "####### seven", true, "####### seven" },
        { "> quote", true, "\\> quote" },
        { ">x", true, "\\>x" },
        { "- item", true, "\\- item" },
        { "+ item", true, "\\+ item" },
        { "-", true, "\\-" },
        { "===", true, "\\===" },
        { "---", true, "\\---" },
        { " lead", true, "&#32;lead" },
        { "\tlead", true, "&#9;lead" },
        { "# title", false, "# title" },
        { " lead", false, " lead" },
        { "a*b[c]d`e", false, "a\\*b\\[c\\]d\\`e" },
        { "snake_case", false, "snake_case" },
        { "_edge_", false, "\\_edge\\_" },
        { "caf\xC3\xA9_x", false, "caf\xC3\xA9\\_x" },
        { "a_\xCC\x81" "b", false, "a\\_\xCC\x81" "b" },
        { "AT&T &amp; &#38; &x", false, "AT&T \\&amp; \\&#38; &x" },
        { "<div> < 3 <3 </p> <!-- <?", false, "\\<div> < 3 <3 \\</p> \\<!-- \\<?" },
        { "~~strike~~ ~one", false, "\\~\\~strike\\~\\~ ~one" },
        { "back\\slash", false, "back\\\\slash" },
        { "two\nlines", false, "two&#10;lines" },
        { "cr\r\nlf\rx", false, "cr&#10;lf&#10;x" },
        { "a # b > c = d ! e | f", false, "a # b > c = d ! e | f" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(MarkdownWriter::escape(c.input, c.atLineStart), c.expected);
    }
}

// In link cases the short <url> form is used only if the text equals the destination, there is no
// title and no control character. Destinations are percent-encoded, down to the UTF-8 bytes of a
// no-break space (%C2%A0), and those with parentheses or angle brackets are also put in angle
// brackets. A "!" right before a link is escaped, or the two would be read as an image.
TEST(MarkdownWriter, WritesInlineContent)
{
    struct Case {
        const char* label;
        std::vector<Inline> inlines;
        std::string expected;
    };
    // Nested strong or emphasis switches from asterisks to underscores so the runs do not merge,
    // and the content of a link starts again with asterisks. A closing marker after a space would
    // not close, so trailing blanks move outside; a leading blank becomes a reference. Code gets a
    // fence longer than its inner backticks. It is padded when it starts with a backtick or has a
    // space at both ends, because the parser strips one space from each side; code made only of
    // spaces is not stripped and needs no padding.
    const Case cases[] = {
        { "strong in strong", { Inline::strong({ text("a"), Inline::strong({ text("b") }) }) }, "**a__b__**" },
        { "emphasis in emphasis", { Inline::emphasis({ text("a"), Inline::emphasis({ text("b") }) }) }, "*a_b_*" },
        { "trailing space moves out", { Inline::strong({ text("bold ") }), text("x") }, "**bold** x" },
        { "leading space stays as a reference", { text("x "), Inline::strong({ text(" bold") }) }, "x **&#32;bold**" },
        { "blank strong has no markers", { text("a"), Inline::strong({ text("  ") }), text("b") }, "a  b" },
        { "adjacent strong merge", { Inline::strong({ text("a") }), Inline::strong({ text("b") }) }, "**ab**" },
        { "strikethrough", { Inline::strikethrough({ text("x") }) }, "~~x~~" },
        { "single backtick code", { Inline::code("a`b") }, "``a`b``" },
        { "code starting with a backtick", { Inline::code("`a") }, "`` `a ``" },
        { "code in spaces", { Inline::code(" a ") }, "`  a  `" },
        { "code of spaces", { Inline::code("  ") }, "`  `" },
        { "empty code", { text("a"), Inline::code(""), text("b") }, "ab" },
        { "autolink", { Inline::link("https://example.com", std::nullopt, { text("https://example.com") }) }, "<https://example.com>" },
        { "autolink refused with a title", { Inline::link("https://e.com", "T", { text("https://e.com") }) },
            "[https://e.com](https://e.com \"T\")" },
        { "other text", { Inline::link("https://e.com", std::nullopt, { text("site") }) }, "[site](https://e.com)" },
        { "destination with space", { Inline::link("a b<c>.md", std::nullopt, { text("x") }) }, "[x](<a%20b%3Cc%3E.md>)" },
        { "destination with parentheses", { Inline::link("wiki/A_(b)", std::nullopt, { text("x") }) }, "[x](<wiki/A_(b)>)" },
        { "destination with line feed and backslash", { Inline::link("C:\\dir\\a\nb.md", std::nullopt, { text("x") }) },
            "[x](C:%5Cdir%5Ca%0Ab.md)" },
        { "destination with control and no-break space", { Inline::link("a\x01" "b\xC2\xA0" "c", std::nullopt, { text("x") }) },
            "[x](a%01b%C2%A0c)" },
        { "autolink with a control character", { Inline::link("http://a\x01", std::nullopt, { text("http://a\x01") }) },
            "[http://a\x01](http://a%01)" },
        { "bang before link", { text("wow!"), Inline::link("u", std::nullopt, { text("x") }) }, "wow\\![x](u)" },
        { "title escapes", { Inline::link("u", "say \"hi\" \\ ok", { text("x") }) }, "[x](u \"say \\\"hi\\\" \\\\ ok\")" },
        { "link content resets depths", { Inline::emphasis({ Inline::link("u", std::nullopt, { Inline::emphasis({ text("x") }) }) }) },
            "*[*x*](u)*" },
        { "hard break", { text("a  "), Inline::lineBreak(), text("b") }, "a\\\nb" },
        { "soft break then line start", { text("a"), Inline::softBreak(), text("# b") }, "a\n\\# b" },
        { "after code is not a line start", { Inline::code("c"), text("# b") }, "`c`# b" },
        { "note reference", { text("see"), Inline::noteReference(3) }, "see<sup>3</sup>" },
        { "super and subscript", { Inline::superscript({ text("2") }), Inline::subscript({ text("i") }) }, "<sup>2</sup><sub>i</sub>" },
        { "inline image", { text("a "), Inline::image({ "i.png", "a*b", std::nullopt }) }, "a ![a\\*b](i.png)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(MarkdownWriter::inlines(c.inlines, false, false, 0, 0), c.expected);
    }
    // With the first flag set the result has to stay on one line, as in a table row. The second
    // flag then decides whether a hard break becomes "<br>" or just a space.
    EXPECT_EQ(MarkdownWriter::inlines({ text("a"), Inline::lineBreak(), text("b") }, true, true, 0, 0), "a<br>b");
    EXPECT_EQ(MarkdownWriter::inlines({ text("a"), Inline::lineBreak(), text("b") }, true, false, 0, 0), "a b");
}

TEST(MarkdownWriter, TextOperations)
{
    // The backslash before the line feed is a hard break with nothing after it, so it is trimmed
    // together with the blanks around it.
    EXPECT_EQ(MarkdownWriter::trimmed(" \t\nabc \\\n \n"), "abc");
    EXPECT_EQ(MarkdownWriter::trimmed("abc \xCC\x81"), "abc \xCC\x81"); // a space carrying a mark is no blank
    EXPECT_EQ(MarkdownWriter::trimmed("   "), "");
    // Blanks at either end stay outside the markers, and text made only of blanks gets no markers
    // at all.
    EXPECT_EQ(MarkdownWriter::wrap("  core \n", "**"), "  **core** \n");
    EXPECT_EQ(MarkdownWriter::wrap(" \n ", "**"), " \n ");
    // The marker goes on the first line and later lines get as many spaces as it has characters,
    // here four. The empty line stays empty, so no trailing blanks are written.
    EXPECT_EQ(MarkdownWriter::indent("a\n\nb", "10. "), "10. a\n\n    b");
    // Only spaces and tabs after the last line feed go; the line feed stops the trimming, so the
    // blanks before it stay.
    EXPECT_EQ(MarkdownWriter::trimTrailingBlanks("a \t \n \t"), "a \t \n");
    EXPECT_EQ(MarkdownWriter::destination(""), "");
    // Plain text keeps a note's number and an image's alt text, turns both kinds of break into a
    // space and descends into links: "a", "3", " ", "alt", "c", " ".
    EXPECT_EQ(inlineText({ text("a"), Inline::noteReference(3), Inline::softBreak(), Inline::image({ "s", "alt", std::nullopt }),
                  Inline::link("u", std::nullopt, { Inline::code("c") }), Inline::lineBreak() }),
        "a3 altc ");
    // The search descends through nested inlines, here a link and a strong. A line feed in an
    // image's alt text is not a break element and does not count.
    EXPECT_TRUE(MarkdownWriter::containsBreak({ Inline::link("u", std::nullopt, { Inline::strong({ Inline::softBreak() }) }) }));
    EXPECT_FALSE(MarkdownWriter::containsBreak({ Inline::image({ "s", "a\nb", std::nullopt }) }));
}
