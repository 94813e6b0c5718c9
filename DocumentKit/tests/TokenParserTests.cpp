/*
 * Tests how a JSON array of Markdown tokens becomes a tree of blocks. The tokens are flat, with
 * open and close pairs marking the nesting, and small helpers assemble them as text. The parser is
 * strict about the JSON and the types of the fields it reads, and throws TokenJSONError there. It
 * is lenient about the tokens' structure: missing closes, stray closes and unknown types still
 * give a document.
 */
#include <DocumentKit/MarkdownDocument.h>

#include <DocumentKitTesting/DocumentBuilders.h>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::testing;

namespace {


std::vector<Block> blocksOf(std::string_view json) { return MarkdownDocument::fromTokenJSON(json).blocks; }

// Wraps inline tokens, given as JSON separated by commas, in one "inline" token.
std::string inlineToken(std::string_view children) { return R"({"type":"inline","children":[)" + std::string(children) + "]}"; }
// Three tokens in a row without the array's brackets, so that callers can join several with commas
// and add the brackets themselves.
std::string paragraphOf(std::string_view children)
{
    return R"({"type":"paragraph_open"},)" + inlineToken(children) + R"(,{"type":"paragraph_close"})";
}

}

// Covers values of the wrong type, text that is not valid JSON, and strings that are not valid
// Unicode, such as a lone surrogate. A number must be written as an integer and fit the type, so a
// list start of 1.0 is refused like 1.5. Broken syntax counts even under a key that is otherwise
// ignored, as "map" is here.
TEST(TokenParser, RefusesJSONOfTheWrongShape)
{
    const char* cases[] = {
        "not json",
        R"({"type":"hr"})",
        R"(["hr"])",
        R"([{"tag":"h1"}])",
        R"([{"type":null}])",
        R"([{"type":3}])",
        R"([{"type":"ordered_list_open","start":"3"}])",
        R"([{"type":"ordered_list_open","start":1.5}])",
        R"([{"type":"ordered_list_open","start":1.0}])",
        R"([{"type":"ordered_list_open","start":18446744073709551615}])",
        R"([{"type":"inline","children":[{"type":"ostrel_task","checked":"true"}]}])",
        R"([{"type":"inline","children":{"type":"text"}}])",
        R"([{"type":"inline","children":[{"content":"no type"}]}])",
        R"([{"type":"fence","info":["js"]}])",
        R"([{"type":"link_open","href":5}])",
        "[{\"type\":\"text\",\"content\":\"\xFF\"}]",
        R"([{"type":"text","content":"\ud800"}])",
        R"([{"type":"hr"}] [])",
        R"([{"type":"inline","children":[{"type":"text","content":7}]}])",
        "",
        "[",
        R"([{"type":"hr"})",
        R"([{"type":"hr"},])",
        R"([{"type":"hr",}])",
        R"([{"type":"hr","map":[1,]}])",
        R"([{"type":"hr","map":01}])",
        R"([{"type":"hr","map":tru}])",
        R"([{"type":"text","content":"a\qb"}])",
        R"([{"type":"text","content":"a\u12"}])",
        "[{\"type\":\"text\",\"content\":\"line\nbreak\"}]",
        R"([{"type":"ordered_list_open","start":-99999999999999999999}])",
        R"([{"type":"hr","type":5}])",
        R"([{}])",
    };
    for (const char* json : cases) {
        SCOPED_TRACE(json);
        EXPECT_THROW(MarkdownDocument::fromTokenJSON(std::string_view(json)), TokenJSONError);
    }
}

// Unknown keys are skipped, and null on a known key reads as if the key were absent, so the image
// has no title rather than an empty one.
TEST(TokenParser, IgnoresExtraKeysAndNulls)
{
    EXPECT_TRUE(blocksOf("[]").empty());
    auto blocks = blocksOf(R"([{"type":"paragraph_open","map":[0,1],"markup":"","hidden":true},)"
                           R"({"type":"inline","children":[{"type":"image","src":"a.png","content":"alt","title":null}]},)"
                           R"({"type":"paragraph_close","title":null,"start":null,"checked":null,"children":null}])");
    ASSERT_EQ(blocks.size(), 1u);
    // The paragraph's only content is an image, so an image block takes its place.
    EXPECT_EQ(blocks[0], Block::image(Image { "a.png", "alt", std::nullopt }));
}

TEST(TokenParser, ReadsEscapesAndRepeatedKeysAsAJSONReaderWould)
{
    // The raw string passes the backslashes on to the parser. The surrogate pair d83d, de00 must
    // join into the single code point U+1F600.
    auto blocks = blocksOf("[" + paragraphOf(R"({"type":"text","content":"\"q\" \\ \/ \t\u00e9\ud83d\ude00"})") + "]");
    EXPECT_EQ(blocks, (std::vector<Block> { paragraph({ text("\"q\" \\ / \t\u00e9\U0001F600") }) }));

    // The last of repeated keys wins, and types are checked on that one: the 5 and the "x" would
    // be refused if they stood alone.
    auto repeated = blocksOf(R"([{"type":5,"start":"x","type":"ordered_list_open","start":4,"extra":{"a":[1,-2.5e3,true,null]}},)"
                             R"({"type":"ordered_list_close"}])");
    ASSERT_EQ(repeated.size(), 1u);
    ASSERT_TRUE(repeated[0].as<MarkdownDocument::List>());
    EXPECT_EQ(repeated[0].as<MarkdownDocument::List>()->start, 4);

    // A text with escapes next to one without: both stay intact while later tokens are read.
    auto mixed = blocksOf(R"([{"type":"fence","info":"c","content":"a\nb\n"},{"type":"fence","info":"d","content":"plain"}])");
    // Also shows that one closing line break is dropped from a fence's content.
    EXPECT_EQ(mixed, (std::vector<Block> { Block::code("c", "a\nb"), Block::code("d", "plain") }));
}

TEST(TokenParser, ReadsHeadingLevelsFromTheTag)
{
    struct Case {
        const char* tagField;
        std::int64_t level;
    };
    // Levels are held to 1 through 6, so 7 becomes 6 and 0 becomes 1. A tag without a readable
    // number gives 1, and so does a number too long to read, which is not taken as a large level
    // and cut to 6.
    const Case cases[] = {
        { R"("tag":"h3",)", 3 }, { R"("tag":"h7",)", 6 }, { R"("tag":"h0",)", 1 }, { R"("tag":"h",)", 1 },
        { R"("tag":"hx",)", 1 }, { "", 1 }, { R"("tag":"h-2",)", 1 }, { R"("tag":"h+4",)", 4 },
        { R"("tag":"h99999999999999999999",)", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tagField);
        // The tag field brings its own trailing comma, so the case with an empty field still forms
        // valid JSON.
        auto blocks = blocksOf(std::string(R"([{"type":"heading_open",)") + c.tagField + R"("id":"x"},)"
            + inlineToken(R"({"type":"text","content":"T"})") + R"(,{"type":"heading_close"}])");
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0], Block::heading(c.level, "x", { text("T") }));
    }
    // Without an inline token or an id the heading is kept, with both left empty.
    EXPECT_EQ(blocksOf(R"([{"type":"heading_open","tag":"h2"},{"type":"heading_close"}])")[0], Block::heading(2, "", {}));
}

// A paragraph turns into an image block only if the image is all it holds. A soft break, text or a
// link around the image is enough to keep the paragraph.
TEST(TokenParser, TurnsParagraphsOfOneImageIntoImageBlocks)
{
    const std::string imageToken = R"({"type":"image","src":"p.png","content":"pic","title":"T"})";
    const Image picture { "p.png", "pic", "T" };
    struct Case {
        const char* label;
        std::string json;
        Block expected;
    };
    // In the last case nothing is inside the paragraph, yet it stays as an empty paragraph.
    const Case cases[] = {
        { "image alone", "[" + paragraphOf(imageToken) + "]", Block::image(picture) },
        { "image and soft break", "[" + paragraphOf(imageToken + R"(,{"type":"softbreak"})") + "]",
            paragraph({ Inline::image(picture), Inline::softBreak() }) },
        { "image and text", "[" + paragraphOf(imageToken + R"(,{"type":"text","content":"x"})") + "]",
            paragraph({ Inline::image(picture), text("x") }) },
        { "image in a link",
            "[" + paragraphOf(R"({"type":"link_open"},)" + imageToken + R"(,{"type":"link_close"})") + "]",
            paragraph({ Inline::link("", std::nullopt, { Inline::image(picture) }) }) },
        { "inline token without children or content", R"([{"type":"paragraph_open"},{"type":"inline"},{"type":"paragraph_close"}])",
            paragraph({}) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto blocks = blocksOf(c.json);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0], c.expected);
    }
}

TEST(TokenParser, ReadsListsAndTaskItems)
{
    // One list item around a paragraph, without a comma at either end.
    auto item = [](std::string children) {
        return R"({"type":"list_item_open"},)" + paragraphOf(children) + R"(,{"type":"list_item_close"})";
    };
    // The first list starts at 0, which must not be mistaken for a missing start; the second has
    // none and gets 1. In the bullet list, a task token marks the item only when it comes first.
    // Without "checked" it means an open task, and after other text it is dropped and leaves the
    // item plain.
    std::string json = R"([{"type":"ordered_list_open","start":0},)" + item(R"({"type":"text","content":"zero"})")
        + R"(,{"type":"ordered_list_close"},{"type":"ordered_list_open"},{"type":"ordered_list_close"},)"
        + R"({"type":"bullet_list_open"},)" + item(R"({"type":"ostrel_task","checked":true},{"type":"text","content":"done"})")
        + "," + item(R"({"type":"ostrel_task"},{"type":"text","content":"open"})") + ","
        + item(R"({"type":"text","content":"plain"},{"type":"ostrel_task","checked":true})")
        + R"(,{"type":"list_item_open"},{"type":"bullet_list_open"},{"type":"bullet_list_close"},{"type":"list_item_close"})"
        + R"(,{"type":"bullet_list_close"}])";
    auto blocks = blocksOf(json);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0], Block::list(List { true, 0, { ListItem { std::nullopt, { paragraph({ text("zero") }) } } } }));
    EXPECT_EQ(blocks[1], Block::list(List { true, 1, {} }));
    // The last item has no paragraph and holds an empty list directly, so it has no checkbox
    // either.
    EXPECT_EQ(blocks[2], Block::list(List { false, 1, {
        ListItem { true, { paragraph({ text("done") }) } },
        ListItem { false, { paragraph({ text("open") }) } },
        ListItem { std::nullopt, { paragraph({ text("plain") }) } },
        ListItem { std::nullopt, { Block::list(List { false, 1, {} }) } },
    } }));
}

TEST(TokenParser, ReadsFencesAndCodeBlocks)
{
    struct Case {
        const char* json;
        Block expected;
    };
    // The language is the first word of "info", where Unicode spaces separate words too. It keeps
    // its case, but "mermaid" in any case makes a diagram. One final line feed is removed: "let a
    // = 1" with two keeps one. A line feed that follows a carriage return stays.
    const Case cases[] = {
        { R"([{"type":"fence","info":"MerMaid extra words","content":"graph TD\n"}])", Block::mermaid("graph TD") },
        { R"([{"type":"fence","info":"Swift title=x","content":"let a = 1\n\n"}])", Block::code("Swift", "let a = 1\n") },
        { R"([{"type":"fence","info":"  \t ","content":"x"}])", Block::code("", "x") },
        { R"([{"type":"fence"}])", Block::code("", "") },
        { R"([{"type":"fence","info":"\u00A0js\u2003more","content":"x\n"}])", Block::code("js", "x") },
        { R"([{"type":"code_block","content":"indented\n"}])", Block::code("", "indented") },
        { R"([{"type":"code_block","content":"crlf\r\n"}])", Block::code("", "crlf\r\n") },
        { R"([{"type":"hr"}])", Block::rule() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        auto blocks = blocksOf(c.json);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0], c.expected);
    }
}

TEST(TokenParser, ReadsTablesAndEvensTheirRows)
{
    // Builds a header or body cell from "th" or "td". Further fields passed in `extra` must begin
    // with a comma, because they follow the type directly.
    auto cell = [](const char* type, const char* extra, const char* content) {
        return std::string(R"({"type":")") + type + R"(_open")" + extra + "}," + inlineToken(std::string(R"({"type":"text","content":")") + content + R"("})")
            + R"(,{"type":")" + type + R"(_close"})";
    };
    // The header has three columns and the two rows have two and four cells, so one row is too
    // short and the other too long.
    std::string json = R"([{"type":"table_open"},{"type":"thead_open"},{"type":"tr_open"},)"
        + cell("th", R"(,"align":"center")", "A") + "," + cell("th", R"(,"align":"left")", "B") + ","
        + cell("th", R"(,"align":"justify")", "C") + R"(,{"type":"tr_close"},{"type":"thead_close"},{"type":"tbody_open"},)"
        + R"({"type":"tr_open"},)" + cell("td", "", "1") + "," + cell("td", R"(,"align":"right")", "2")
        + R"(,{"type":"tr_close"},{"type":"tr_open"},)" + cell("td", "", "1") + "," + cell("td", "", "2") + ","
        + cell("td", "", "3") + "," + cell("td", "", "4") + R"(,{"type":"tr_close"},{"type":"tbody_close"},{"type":"table_close"}])";
    auto blocks = blocksOf(json);
    ASSERT_EQ(blocks.size(), 1u);
    Table expected;
    // Alignments come from the header cells. The unknown "justify" gives none, and the "right" on
    // a body cell has no effect.
    expected.alignments = { Table::Alignment::center, Table::Alignment::left, Table::Alignment::none };
    expected.header = { { text("A") }, { text("B") }, { text("C") } };
    // Rows are brought to the header's width: the first gains an empty cell and the second loses
    // its fourth.
    expected.rows = { { { text("1") }, { text("2") }, {} }, { { text("1") }, { text("2") }, { text("3") } } };
    EXPECT_EQ(blocks[0], Block::table(expected));

    // Without a header the width is zero, so the row stays but its one cell is cut off.
    auto headless = blocksOf(R"([{"type":"table_open"},{"type":"tr_open"},{"type":"td_open"},{"type":"td_close"},{"type":"tr_close"},{"type":"table_close"}])");
    EXPECT_EQ(headless[0], Block::table(Table { {}, {}, { {} } }));
}

TEST(TokenParser, BuildsInlinesFromFrames)
{
    struct Case {
        const char* label;
        const char* children;
        std::vector<Inline> expected;
    };
    // A close token must match the innermost open one. In the first case strong_close meets an
    // open em and is skipped, so the strong is never closed and dissolves, leaving its contents in
    // place. Text that becomes adjacent this way is merged into one run, which is why the
    // superscript case gives "abc" and not three texts.
    const Case cases[] = {
        { "mismatched close is skipped",
            R"({"type":"strong_open"},{"type":"em_open"},{"type":"text","content":"x"},{"type":"strong_close"},{"type":"em_close"})",
            { Inline::emphasis({ text("x") }) } },
        { "superscript dissolves into neighbouring text",
            R"({"type":"text","content":"a"},{"type":"sup_open"},{"type":"text","content":"b"},{"type":"sup_close"},{"type":"text","content":"c"})",
            { text("abc") } },
        { "inline html joins text",
            R"({"type":"text","content":"a"},{"type":"html_inline","content":"<b>"},{"type":"text","content":"c"})", { text("a<b>c") } },
        { "link without href",
            R"({"type":"link_open"},{"type":"text","content":"x"},{"type":"link_close"})", { Inline::link("", std::nullopt, { text("x") }) } },
        { "link with title",
            R"({"type":"link_open","href":"u","title":"t"},{"type":"code_inline","content":"c"},{"type":"link_close"})",
            { Inline::link("u", "t", { Inline::code("c") }) } },
        { "empty text alone", R"({"type":"text","content":""})", {} },
        { "breaks and strike",
            R"({"type":"s_open"},{"type":"text","content":"x"},{"type":"s_close"},{"type":"softbreak"},{"type":"hardbreak"})",
            { Inline::strikethrough({ text("x") }), Inline::softBreak(), Inline::lineBreak() } },
        { "unclosed strong dissolves",
            R"({"type":"text","content":"a"},{"type":"strong_open"},{"type":"text","content":"b"})", { text("ab") } },
        { "unknown type with content", R"({"type":"emoji","content":"smile"})", { text("smile") } },
        { "stray close at the root", R"({"type":"em_close"},{"type":"text","content":"x"})", { text("x") } },
        { "image children are not read",
            R"({"type":"image","src":"s","content":"alt","children":[{"type":"text","content":"ignored"}]})",
            { Inline::image({ "s", "alt", std::nullopt }) } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The inline token stands at the root with no paragraph around it, and its content still
        // arrives as a paragraph.
        auto blocks = blocksOf("[" + inlineToken(c.children) + "]");
        // Nothing is expected here, not even an empty paragraph, unlike an explicit paragraph
        // without content.
        if (c.expected.empty()) {
            EXPECT_TRUE(blocks.empty());
            continue;
        }
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0], paragraph(c.expected));
    }
}

TEST(TokenParser, DissolvesUnknownContainersAndToleratesMissingCloses)
{
    std::string two = paragraphOf(R"({"type":"text","content":"one"})") + "," + paragraphOf(R"({"type":"text","content":"two"})");
    // An unknown container leaves its paragraphs in the surrounding level instead of losing them
    // with it.
    auto dissolved = blocksOf(R"([{"type":"container_note_open"},)" + two + R"(,{"type":"container_note_close"}])");
    EXPECT_EQ(dissolved, (std::vector<Block> { paragraph({ text("one") }), paragraph({ text("two") }) }));

    // The quote is still open when the tokens end, and must be closed with both paragraphs inside.
    auto unclosed = blocksOf(R"([{"type":"blockquote_open"},)" + two + "]");
    EXPECT_EQ(unclosed, (std::vector<Block> { Block::quote({ paragraph({ text("one") }), paragraph({ text("two") }) }) }));

    // Block HTML becomes a paragraph of plain text. The stray list close and the unknown token
    // without content add nothing.
    auto html = blocksOf(R"([{"type":"html_block","content":"<div>\n"},{"type":"bullet_list_close"},{"type":"empty"}])");
    EXPECT_EQ(html, (std::vector<Block> { paragraph({ text("<div>") }) }));
}

// The JSON itself stays shallow, a flat array, so what is refused is the depth of open blocks. The
// limit is not fixed here: the tests only place it somewhere from 100 up to below 100000.
TEST(TokenParser, RefusesNestingFarBeyondTheRenderer)
{
    std::string deep = "[";
    for (int i = 0; i < 100000; ++i)
        deep += R"({"type":"blockquote_open"},)";
    deep += R"({"type":"hr"}])";
    EXPECT_THROW(MarkdownDocument::fromTokenJSON(std::string_view(deep)), TokenJSONError);

    // These quotes are left open as well, so the document passes only because missing closes are
    // tolerated. The refusal above is therefore due to depth alone.
    std::string fine = "[";
    for (int i = 0; i < 100; ++i)
        fine += R"({"type":"blockquote_open"},)";
    fine += R"({"type":"hr"}])";
    EXPECT_NO_THROW(MarkdownDocument::fromTokenJSON(std::string_view(fine)));
}
