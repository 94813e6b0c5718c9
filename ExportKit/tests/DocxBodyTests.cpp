/*
 * Pins down the WordprocessingML that DocxBody writes for a Markdown document, mostly by comparing
 * exact strings. A test builds a Fixture from blocks, sets pictures, diagrams or a page size where
 * it needs them, and then reads the body together with the lists, relationships, media and
 * bookmarks gathered while it was written. The numbers in the expectations hang together:
 * relationship ids begin at rId4, numbering and bookmark ids at 1, and widths start from a letter
 * page of 12240 twips less two margins of 1440.
 */
#include <ExportKit/DocxBody.h>

#include <DocumentKitTesting/DocumentBuilders.h>

#include "DocxTestSupport.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

using ostrel::testing::paragraph;
// Without the using declaration above, this overload would hide the one for inline lists from the
// call in its own body.
Block paragraph(std::string value) { return paragraph(std::vector<Inline> { text(std::move(value)) }); }

// Holds the inputs of a DocxBody, so a test can change images, diagrams or page between
// construction and the first call. The methods convert the blocks anew on each call, from the
// fields as they are then.
struct Fixture {
    Fixture(std::vector<Block> blocks) : blocks(std::move(blocks)) { }

    std::vector<Block> blocks;
    std::map<std::string, DocxImage> images;
    std::vector<DocxImage> diagrams;
    // Letter is 12240 by 15840 twips, which the width and height sums in the tests below assume.
    PageSize page = PageSize::letter();

    // Tests call this on a temporary Fixture and use the result after the fixture is gone, so a
    // DocxBody must not refer to these arguments once it is built.
    DocxBody body() const { return DocxBody(MarkdownDocument { blocks }, page, images, diagrams); }
    // The pieces as a body that keeps none hands them on.
    std::vector<std::string> piecesHandedOn() const
    {
        // Declared before the body because the callback holds a reference to it and must not
        // outlive it.
        std::vector<std::string> pieces;
        const DocxBody body(MarkdownDocument { blocks }, page, images, diagrams,
            [&pieces](std::string piece) {
                // Copied rather than moved, because the same string is returned to DocxBody on the
                // next line.
                pieces.push_back(piece);
                return piece; // written again
            });
        EXPECT_TRUE(body.bodyPieces().empty());
        return pieces;
    }
    // Returns a copy, since the DocxBody is a temporary here and a reference into it would dangle.
    std::string xml() const { return body().body(); }
};

std::string bodyOf(std::vector<Block> blocks) { return Fixture { std::move(blocks) }.xml(); }

// The data is three arbitrary bytes. The tests rely on the width, height and type passed in, and
// need the data only to be non-empty.
DocxImage picture(std::int64_t width, std::int64_t height, std::string type = "image/png")
{
    return DocxImage { Bytes { 1, 2, 3 }, width, height, std::move(type) };
}

// The run expected for text without formatting. The value is inserted as it stands, so callers
// pass it already escaped, as in plainRun("&lt;&amp;&gt;").
const std::string plainRun(std::string_view value) { return "<w:r><w:t xml:space=\"preserve\">" + std::string(value) + "</w:t></w:r>"; }

}

TEST(DocxBody, EmptyDocumentAndTrailingTableGetAnEmptyParagraph)
{
    EXPECT_EQ(bodyOf({}), "<w:p/>");
    Table table;
    table.alignments = { Table::Alignment::none };
    table.header = { { text("H") } };
    const std::string xml = bodyOf({ Block::table(table) });
    EXPECT_TRUE(xml.starts_with("<w:tbl>"));
    EXPECT_TRUE(xml.ends_with("</w:tbl><w:p/>"));
    // A quote without content writes nothing itself, so the body falls back to the same lone
    // paragraph as an empty document.
    EXPECT_EQ(bodyOf({ Block::quote({}) }), "<w:p/>");
    // The fallback paragraph must reach the callback as well, or a body that keeps no pieces would
    // come out empty.
    EXPECT_EQ(Fixture { {} }.piecesHandedOn(), std::vector<std::string> { "<w:p/>" });
}

// A body of megabytes is handed on in pieces cut between top-level blocks; joined they are the
// body. A last block that fills its piece is closed as any other: a table with an empty
// paragraph, a paragraph with nothing.
TEST(DocxBody, LargeBodiesComeInPiecesBetweenBlocks)
{
    Table table;
    table.alignments = { Table::Alignment::none };
    table.header = { { text("H") } };
    for (int row = 0; row < 8'000; ++row)
        table.rows.push_back({ { text("cell " + std::to_string(row)) } });
    const struct {
        Block last;
        std::string_view ending;
    } cases[] = {
        { Block::table(table), "</w:tbl><w:p/>" },
        { paragraph(std::string(1'200'000, 'x')), std::string_view("xxx</w:t></w:r></w:p>") },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.ending);
        std::vector<Block> blocks;
        // One of these paragraphs comes to about 90 characters of XML, so the 12,000 make roughly
        // a megabyte before the last block is added.
        for (int number = 0; number < 12'000; ++number)
            blocks.push_back(paragraph("Paragraph " + std::to_string(number) + " with some words in it."));
        blocks.push_back(test.last);
        const DocxBody body = Fixture { blocks }.body();

        const auto& pieces = body.bodyPieces();
        // With a single piece the checks on where the cuts fall would prove nothing.
        ASSERT_GE(pieces.size(), 2u);
        std::string joined;
        for (const std::string& piece : pieces) {
            // A cut inside a run or between table rows would make a piece begin with other markup.
            // The closing empty paragraph may form a piece of its own.
            EXPECT_TRUE(piece.starts_with("<w:p>") || piece.starts_with("<w:tbl>") || piece == "<w:p/>");
            joined += piece;
        }
        EXPECT_EQ(joined, body.body());
        EXPECT_TRUE(joined.ends_with(test.ending));
        // Counted over the joined text, this shows that closing a piece adds no empty paragraph:
        // one is expected after the table and none after the long paragraph.
        EXPECT_EQ(occurrences(joined, "<w:p/>"), test.ending.ends_with("<w:p/>") ? 1u : 0u);
        EXPECT_EQ(body.documentXML(), body.documentXMLHead() + joined + body.documentXMLTail());
        // The callback must receive the same cuts as the kept pieces, not just the same text once
        // joined.
        EXPECT_EQ(Fixture { blocks }.piecesHandedOn(), pieces);
    }
}

TEST(DocxBody, DocumentPartHasNamespacesAndSection)
{
    Fixture fixture { { paragraph("x") } };
    // A4 differs from the fixture's default, so 11906 by 16838 in the result shows that the
    // section follows the page it is given.
    fixture.page = PageSize::a4();
    const std::string xml = fixture.body().documentXML();
    // Comparing the whole part fixes the order too: the section properties follow the last block
    // and come just before the body closes.
    EXPECT_EQ(xml,
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
        "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
        "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><w:body><w:p>"
            + plainRun("x")
            + "</w:p><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
              "w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/></w:sectPr>"
              "</w:body></w:document>");
}

TEST(DocxBody, HeadingsGetBookmarksByIdentifier)
{
    // Bookmarks belong to identifiers, not to headings. Both "intro" headings get _Ostrel1, the
    // empty identifier gets no bookmark, and "deep" inside the quote gets _Ostrel2.
    Fixture fixture { {
        Block::heading(1, "intro", { text("Intro") }),
        Block::heading(2, "intro", { text("Again") }),
        Block::heading(3, "", { text("No id") }),
        Block::quote({ Block::heading(7, "deep", { text("Deep") }) }),
        paragraph({ Inline::link("#deep", std::nullopt, { text("to deep") }),
            Inline::link("#", std::nullopt, { text("to empty") }) }),
    } };
    const DocxBody body = fixture.body();
    const std::string& xml = body.body();
    EXPECT_TRUE(xml.starts_with("<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:bookmarkStart w:id=\"1\" "
                                "w:name=\"_Ostrel1\"/>"
        + plainRun("Intro") + "<w:bookmarkEnd w:id=\"1\"/></w:p>"));
    EXPECT_TRUE(contains(xml, "<w:p><w:pPr><w:pStyle w:val=\"Heading2\"/></w:pPr><w:bookmarkStart w:id=\"1\" "
                              "w:name=\"_Ostrel1\"/>"
            + plainRun("Again") + "<w:bookmarkEnd w:id=\"1\"/></w:p>"));
    EXPECT_TRUE(contains(xml, "<w:p><w:pPr><w:pStyle w:val=\"Heading3\"/></w:pPr>" + plainRun("No id") + "</w:p>"));
    // A heading in a quote keeps its style, takes the indent, and has no level check.
    EXPECT_TRUE(contains(xml, "<w:p><w:pPr><w:pStyle w:val=\"Heading7\"/><w:ind w:left=\"720\"/></w:pPr>"
                              "<w:bookmarkStart w:id=\"2\" w:name=\"_Ostrel2\"/>"));
    EXPECT_TRUE(contains(xml, "<w:hyperlink w:anchor=\"_Ostrel2\" w:history=\"1\">"));
    // A bare "#" names an empty identifier, which no bookmark has, so its text becomes a plain
    // run.
    EXPECT_TRUE(contains(xml, "</w:hyperlink>" + plainRun("to empty") + "</w:p>"));
    // Three headings have an identifier, but the two equal ones share an entry.
    EXPECT_EQ(body.bookmarks().size(), 2u);
    // Links within the document use w:anchor and need no relationship, unlike the external ones
    // tested below.
    EXPECT_TRUE(body.relationships().empty());
}

TEST(DocxBody, InternalLinksArePercentDecoded)
{
    // Targets are percent-decoded before they are matched with heading identifiers, so
    // "#my%20heading" and "#my heading" both reach _Ostrel1, and %C3%A9 becomes the two UTF-8
    // bytes of "é". "#my%2" ends in an incomplete escape and matches no heading, which leaves "d"
    // as a plain run.
    const std::string xml = bodyOf({
        Block::heading(1, "my heading", { text("My heading") }),
        Block::heading(1, "été", { text("Été") }),
        paragraph({ Inline::link("#my%20heading", "tip", { text("a") }), Inline::link("#%C3%A9t%C3%A9", std::nullopt, { text("b") }),
            Inline::link("#my heading", std::nullopt, { text("c") }), Inline::link("#my%2", std::nullopt, { text("d") }) }),
    });
    EXPECT_TRUE(contains(xml, "<w:hyperlink w:anchor=\"_Ostrel1\" w:tooltip=\"tip\" w:history=\"1\"><w:r><w:rPr>"
                              "<w:rStyle w:val=\"Hyperlink\"/></w:rPr><w:t xml:space=\"preserve\">a</w:t></w:r></w:hyperlink>"));
    EXPECT_TRUE(contains(xml, "<w:hyperlink w:anchor=\"_Ostrel2\" w:history=\"1\">"));
    EXPECT_EQ(occurrences(xml, "w:anchor=\"_Ostrel1\""), 2u);
    EXPECT_TRUE(contains(xml, "</w:hyperlink>" + plainRun("d") + "</w:p>"));
    // The identifier must not show up in the XML. The heading's own text begins with a capital M
    // and so does not trip this check.
    EXPECT_FALSE(contains(xml, "my heading"));
}

TEST(DocxBody, ExternalLinksAreStrictlyChecked)
{
    struct Case {
        const char* target;
        bool linked;
    };
    // The first five are accepted: http, https and mailto, whatever their case. The others fail
    // through their scheme (ftp, javascript), through characters that would need percent-encoding
    // (a space, raw UTF-8 bytes, a quotation mark), through the broken escape %zz, or because they
    // are relative or empty.
    const Case cases[] = {
        { "https://example.com/a", true },
        { "HTTPS://EXAMPLE.COM", true },
        { "http://example.com/?q=1&r=2", true },
        { "mailto:someone@example.com", true },
        { "MailTo:x@y.z", true },
        { "ftp://example.com", false },
        { "javascript:alert(1)", false },
        { "https://example.com/a b", false },
        { "https://example.com/\xC3\xA9", false },
        { "https://example.com/%zz", false },
        { "https://exa\"mple.com", false },
        { "other.md", false },
        { "/absolute/path", false },
        { "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const DocxBody body = Fixture { { paragraph({ Inline::link(c.target, std::nullopt, { text("t") }) }) } }.body();
        if (c.linked) {
            ASSERT_EQ(body.relationships().size(), 1u);
            EXPECT_EQ(body.relationships()[0],
                (DocxBody::Relationship { "rId4", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink",
                    c.target, true }));
            EXPECT_EQ(body.body(),
                "<w:p><w:hyperlink r:id=\"rId4\" w:history=\"1\"><w:r><w:rPr><w:rStyle w:val=\"Hyperlink\"/></w:rPr>"
                "<w:t xml:space=\"preserve\">t</w:t></w:r></w:hyperlink></w:p>");
        } else {
            // A refused target costs only the link; its text stays as an ordinary run.
            EXPECT_TRUE(body.relationships().empty());
            EXPECT_EQ(body.body(), "<w:p>" + plainRun("t") + "</w:p>");
        }
    }
}

TEST(DocxBody, EqualTargetsShareOneRelationship)
{
    const DocxBody body = Fixture { {
        paragraph({ Inline::link("https://a.example", "", { text("one") }), Inline::link("https://b.example", std::nullopt, { text("two") }),
            Inline::link("https://a.example", std::nullopt, { text("three") }) }),
    } }.body();
    // Three links give two relationships, because the third finds the target of the first and
    // reuses rId4 although their titles differ.
    ASSERT_EQ(body.relationships().size(), 2u);
    EXPECT_EQ(body.relationships()[0].id, "rId4");
    EXPECT_EQ(body.relationships()[1].id, "rId5");
    EXPECT_EQ(occurrences(body.body(), "r:id=\"rId4\""), 2u);
    // An empty title still writes a tooltip attribute, whereas nullopt writes none.
    EXPECT_TRUE(contains(body.body(), "<w:hyperlink r:id=\"rId4\" w:tooltip=\"\" w:history=\"1\">"));
}

TEST(DocxBody, LinksInsideLinksAreNotNested)
{
    const std::string xml = bodyOf({ paragraph({ Inline::link("https://outer.example", std::nullopt,
        { text("a"), Inline::link("https://inner.example", std::nullopt, { Inline::code("b") }) }) }) });
    // The inner link opens no element of its own. Its content becomes a run inside the outer
    // hyperlink.
    EXPECT_EQ(occurrences(xml, "<w:hyperlink"), 1u);
    // A run has room for one character style and Hyperlink takes it, so inline code in a link
    // shows through its fonts instead of the InlineCode style.
    EXPECT_TRUE(contains(xml, "<w:r><w:rPr><w:rStyle w:val=\"Hyperlink\"/><w:rFonts w:ascii=\"Courier New\" "
                              "w:hAnsi=\"Courier New\" w:eastAsia=\"Courier New\" w:cs=\"Courier New\"/></w:rPr>"
                              "<w:t xml:space=\"preserve\">b</w:t></w:r></w:hyperlink>"));
}

TEST(DocxBody, RunsCarryTheirFormatting)
{
    struct Case {
        const char* name;
        std::vector<Inline> inlines;
        // The runs expected inside the paragraph. An empty string means that the paragraph is
        // still written, as <w:p></w:p>.
        std::string runs;
    };
    // A tab splits the text into separate w:t elements with w:tab between them. Line breaks inside
    // text become spaces, and "\r\n" counts once, so "a" and "b" end up one space apart. Of nested
    // vertical alignments the innermost wins, which is why both subscript cases expect
    // superscript. An image without a picture falls back to its alternative text and never to its
    // title.
    const Case cases[] = {
        { "empty text", { text("") }, "" },
        { "tabs", { text("a\tb") }, "<w:r><w:t xml:space=\"preserve\">a</w:t><w:tab/><w:t xml:space=\"preserve\">b</w:t></w:r>" },
        { "only a tab", { text("\t") }, "<w:r><w:tab/></w:r>" },
        { "line breaks in text", { text("a\r\nb\nc\rd") }, plainRun("a b c d") },
        { "escaped", { text("<&>") }, plainRun("&lt;&amp;&gt;") },
        { "code", { Inline::code("x") }, "<w:r><w:rPr><w:rStyle w:val=\"InlineCode\"/></w:rPr><w:t xml:space=\"preserve\">x</w:t></w:r>" },
        { "strong emphasis strike",
            { Inline::strong({ Inline::emphasis({ Inline::strikethrough({ text("x") }) }) }) },
            "<w:r><w:rPr><w:b/><w:bCs/><w:i/><w:iCs/><w:strike/></w:rPr><w:t xml:space=\"preserve\">x</w:t></w:r>" },
        { "note reference in subscript", { Inline::subscript({ Inline::noteReference(12) }) },
            "<w:r><w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr><w:t xml:space=\"preserve\">12</w:t></w:r>" },
        { "superscript in subscript", { Inline::subscript({ Inline::superscript({ text("x") }) }) },
            "<w:r><w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr><w:t xml:space=\"preserve\">x</w:t></w:r>" },
        { "breaks", { text("a"), Inline::lineBreak(), Inline::softBreak() },
            plainRun("a") + "<w:r><w:br/></w:r>" + plainRun(" ") },
        { "image without picture", { Inline::image({ "missing.png", "alt <text>", "title" }) }, plainRun("alt &lt;text&gt;") },
        { "image without picture or text", { Inline::image({ "missing.png", "", std::nullopt }) }, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bodyOf({ paragraph(c.inlines) }), "<w:p>" + c.runs + "</w:p>");
    }
}

TEST(DocxBody, CodeBlocks)
{
    struct Case {
        const char* name;
        const char* code;
        std::string run;
    };
    // The tab after one character becomes three spaces, which puts "b" at column 4. Unlike in
    // ordinary text, line breaks become w:br, and a trailing one is kept. "\r\n" again counts
    // once, so two in a row give two breaks. Empty code still gets its styled paragraph with an
    // empty run.
    const Case cases[] = {
        { "tab expanded", "a\tb", "<w:r><w:t xml:space=\"preserve\">a   b</w:t></w:r>" },
        { "trailing line feed", "x\n", "<w:r><w:t xml:space=\"preserve\">x</w:t><w:br/></w:r>" },
        { "empty", "", "<w:r></w:r>" },
        { "carriage returns", "a\r\n\r\nb", "<w:r><w:t xml:space=\"preserve\">a</w:t><w:br/><w:br/><w:t xml:space=\"preserve\">b</w:t></w:r>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bodyOf({ Block::code("js", c.code) }), "<w:p><w:pPr><w:pStyle w:val=\"Code\"/></w:pPr>" + c.run + "</w:p>");
    }
    // Code in a quote is indented by 806, which is 86 more than the 720 that a quote gives a
    // heading or a rule.
    EXPECT_EQ(bodyOf({ Block::quote({ Block::code("", "q") }) }),
        "<w:p><w:pPr><w:pStyle w:val=\"Code\"/><w:ind w:left=\"806\"/></w:pPr><w:r><w:t xml:space=\"preserve\">q</w:t></w:r></w:p>");
}

TEST(DocxBody, QuotesIndentAndStyle)
{
    // One quote deep, a paragraph carries only the style. Two deep, it states 1440, twice 720. The
    // rule does not use the Quote style and therefore states its 720 itself.
    EXPECT_EQ(bodyOf({ Block::quote({ paragraph("one"), Block::quote({ paragraph("two") }), Block::rule() }) }),
        "<w:p><w:pPr><w:pStyle w:val=\"Quote\"/></w:pPr>" + plainRun("one")
            + "</w:p><w:p><w:pPr><w:pStyle w:val=\"Quote\"/><w:ind w:left=\"1440\"/></w:pPr>" + plainRun("two")
            + "</w:p><w:p><w:pPr><w:pBdr><w:bottom w:val=\"single\" w:sz=\"6\" w:space=\"1\" w:color=\"D0D7DE\"/></w:pBdr>"
              "<w:ind w:left=\"720\"/></w:pPr></w:p>");
    EXPECT_EQ(bodyOf({ Block::rule() }),
        "<w:p><w:pPr><w:pBdr><w:bottom w:val=\"single\" w:sz=\"6\" w:space=\"1\" w:color=\"D0D7DE\"/></w:pBdr></w:pPr></w:p>");
}

TEST(DocxBody, HtmlBlocksBecomeTextParagraphs)
{
    // Markup is reduced to text before runs are written: cells of a row are parted by a tab, which
    // becomes w:tab.
    EXPECT_EQ(bodyOf({ Block::html("<table><tr><td>A</td><td>B</td></tr></table>") }),
        "<w:p><w:r><w:t xml:space=\"preserve\">A</w:t><w:tab/><w:t xml:space=\"preserve\">B</w:t></w:r></w:p>");
    // The <br> comes out as a space, not as w:br.
    EXPECT_EQ(bodyOf({ Block::html("one<br>two") }), "<w:p>" + plainRun("one two") + "</w:p>");
    // HTML without text gives no paragraph, not even an empty one.
    EXPECT_EQ(bodyOf({ Block::html("<div></div>"), paragraph("x") }), "<w:p>" + plainRun("x") + "</w:p>");
}

TEST(DocxBody, ListsRegisterNumberingInstances)
{
    List bullets;
    bullets.items = { { std::nullopt, { paragraph("a") } }, { std::nullopt, { paragraph("b") } } };
    const DocxBody top = Fixture { { Block::list(bullets) } }.body();
    // An instance holds the kind, the level and the start number. Its position plus one is the
    // w:numId its paragraphs use, so the first instance goes with numId 1.
    EXPECT_EQ(top.lists(), (std::vector<DocxStyles::ListInstance> { { DocxStyles::ListKind::bullet, 0, 0 + 1 } }));
    EXPECT_EQ(top.body(),
        "<w:p><w:pPr><w:pStyle w:val=\"ListParagraph\"/><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>"
            + plainRun("a")
            + "</w:p><w:p><w:pPr><w:pStyle w:val=\"ListParagraph\"/><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/>"
              "</w:numPr></w:pPr>"
            + plainRun("b") + "</w:p>");

    const std::string quoted = bodyOf({ Block::quote({ Block::list(bullets) }) });
    // The quote adds 720 to the 720 of a top-level item. The numbering's own indent no longer
    // fits, so the paragraph states the sum.
    EXPECT_TRUE(contains(quoted, "<w:numId w:val=\"1\"/></w:numPr><w:ind w:left=\"1440\" w:hanging=\"360\"/></w:pPr>"));

    struct StartCase {
        std::int64_t start;
        std::int64_t registered;
    };
    // A start of 0 is kept, a negative one is raised to 0, and 3 passes through.
    for (const StartCase& c : { StartCase { 0, 0 }, StartCase { -4, 0 }, StartCase { 3, 3 } }) {
        SCOPED_TRACE(c.start);
        List ordered;
        ordered.ordered = true;
        ordered.start = c.start;
        const DocxBody body = Fixture { { Block::list(ordered) } }.body();
        EXPECT_EQ(body.lists(), (std::vector<DocxStyles::ListInstance> { { DocxStyles::ListKind::ordered, 0, c.registered } }));
        // A list without items registers its instance all the same, while the body falls back to
        // the empty paragraph.
        EXPECT_EQ(body.body(), "<w:p/>");
    }
}

TEST(DocxBody, NestedListsDeepenUpToLevelEight)
{
    Block block = paragraph("leaf");
    // Builds from the inside out: the list made last is the outermost and has level 0, and "leaf"
    // sits in the innermost, ten lists deep.
    for (int i = 0; i < 10; ++i) {
        List list;
        list.items = { { std::nullopt, { paragraph("item"), block } } };
        block = Block::list(list);
    }
    const DocxBody body = Fixture { { block } }.body();
    ASSERT_EQ(body.lists().size(), 10u);
    // The cap applies to the level, not to the number of instances. Word numbering has levels 0 to
    // 8, so the lists at index 8 and 9 both get 8 but keep separate instances.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(body.lists()[i].level, std::min(i, 8));
    // The second level sits at 1440, which the numbering supplies; deeper items past level 8
    // keep moving right by their own indent.
    EXPECT_TRUE(contains(body.body(), "<w:ilvl w:val=\"1\"/><w:numId w:val=\"2\"/></w:numPr></w:pPr>"));
    // The tenth list is at index 9, so its numId is 10 and its indent 10 * 720 = 7200.
    EXPECT_TRUE(contains(body.body(), "<w:ilvl w:val=\"8\"/><w:numId w:val=\"10\"/></w:numPr><w:ind w:left=\"7200\" w:hanging=\"360\"/>"));
    // The paragraph after the first in an item is indented, not numbered.
    EXPECT_TRUE(contains(body.body(), "<w:p><w:pPr><w:ind w:left=\"7200\"/></w:pPr>" + plainRun("leaf") + "</w:p>"));
}

TEST(DocxBody, TaskItems)
{
    List list;
    // nullopt stands for an item without a checkbox, false for an open one and true for a done
    // one.
    list.items = { { false, { paragraph("open") } }, { std::nullopt, { paragraph("plain") } }, { true, { paragraph("done") } } };
    const DocxBody body = Fixture { { Block::list(list) } }.body();
    // The bullet instance comes first although the first item is a task. Plain items therefore use
    // numId 1 and task items numId 2.
    EXPECT_EQ(body.lists(), (std::vector<DocxStyles::ListInstance> {
                                { DocxStyles::ListKind::bullet, 0, 1 }, { DocxStyles::ListKind::task, 0, 1 } }));
    const std::string& xml = body.body();
    // The box is a run of its own before the text: U+2610 is an empty ballot box, U+2612 one with
    // an x.
    EXPECT_TRUE(contains(xml, "<w:numId w:val=\"2\"/></w:numPr></w:pPr>" + plainRun("\u2610 ") + plainRun("open")));
    EXPECT_TRUE(contains(xml, "<w:numId w:val=\"1\"/></w:numPr></w:pPr>" + plainRun("plain")));
    EXPECT_TRUE(contains(xml, "<w:numId w:val=\"2\"/></w:numPr></w:pPr>" + plainRun("\u2612 ") + plainRun("done")));

    // In an ordered list the tasks keep their numbers. No task instance is registered and the
    // three items share numId 1, but the box is still written.
    list.ordered = true;
    const DocxBody ordered = Fixture { { Block::list(list) } }.body();
    EXPECT_EQ(ordered.lists().size(), 1u);
    EXPECT_EQ(occurrences(ordered.body(), "<w:numId w:val=\"1\"/>"), 3u);
    EXPECT_TRUE(contains(ordered.body(), plainRun("\u2612 ") + plainRun("done")));
}

TEST(DocxBody, ItemsStartingWithOtherBlocks)
{
    List list;
    list.items = { { std::nullopt, { Block::heading(2, "", { text("H") }) } }, { std::nullopt, {} } };
    // An item that begins with a heading first gets an empty numbered paragraph to carry the
    // bullet, and the heading follows with an indent of 720. An item without blocks gets just that
    // empty paragraph.
    EXPECT_EQ(bodyOf({ Block::list(list) }),
        "<w:p><w:pPr><w:pStyle w:val=\"ListParagraph\"/><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr></w:p>"
        "<w:p><w:pPr><w:pStyle w:val=\"Heading2\"/><w:ind w:left=\"720\"/></w:pPr>"
            + plainRun("H")
            + "</w:p><w:p><w:pPr><w:pStyle w:val=\"ListParagraph\"/><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/>"
              "</w:numPr></w:pPr></w:p>");
}

TEST(DocxBody, NotesBecomeAnOrderedList)
{
    // Notes give the same result as an ordered list that starts at 1, with one numbered item for
    // each note.
    const DocxBody body = Fixture { { Block::notes({ { paragraph("first") }, { paragraph("second") } }) } }.body();
    EXPECT_EQ(body.lists(), (std::vector<DocxStyles::ListInstance> { { DocxStyles::ListKind::ordered, 0, 1 } }));
    EXPECT_EQ(occurrences(body.body(), "<w:numId w:val=\"1\"/>"), 2u);
}

TEST(DocxBody, TablesFillTheTextWidth)
{
    Table table;
    table.alignments = { Table::Alignment::left, Table::Alignment::center, Table::Alignment::right };
    table.header = { { text("A") }, { text("B") }, { text("C") } };
    // One row is longer and one shorter than the header of three, to show how uneven rows are
    // treated.
    table.rows = { { { text("1") }, { text("2") }, { text("3") }, { text("extra") } }, { { text("only") } } };
    const std::string xml = bodyOf({ Block::table(table) });
    // (12240 - 2880) / 3 = 3120 twips for a column, so the table is 9360 wide.
    const std::int64_t column = (12240 - 2 * 1440) / 3;
    EXPECT_TRUE(xml.starts_with("<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"" + std::to_string(3 * column)
        + "\" w:type=\"dxa\"/><w:tblBorders>"));
    EXPECT_TRUE(contains(xml, "</w:tblBorders><w:tblLook w:val=\"04A0\" w:firstRow=\"1\" w:lastRow=\"0\" w:firstColumn=\"0\" "
                              "w:lastColumn=\"0\" w:noHBand=\"0\" w:noVBand=\"1\"/></w:tblPr><w:tblGrid>"));
    EXPECT_EQ(occurrences(xml, "<w:gridCol w:w=\"" + std::to_string(column) + "\"/>"), 3u);
    EXPECT_TRUE(contains(xml, "<w:tr><w:trPr><w:tblHeader/></w:trPr><w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(column)
        + "\" w:type=\"dxa\"/><w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"F3F4F6\"/></w:tcPr><w:p><w:pPr>"
          "<w:pStyle w:val=\"TableText\"/><w:jc w:val=\"left\"/></w:pPr><w:r><w:rPr><w:b/><w:bCs/></w:rPr>"
          "<w:t xml:space=\"preserve\">A</w:t></w:r></w:p></w:tc>"));
    // The fourth cell lies beyond the header and the alignments. It gets the common width but no
    // w:jc.
    EXPECT_TRUE(contains(xml, "<w:jc w:val=\"right\"/></w:pPr>" + plainRun("3") + "</w:p></w:tc><w:tc><w:tcPr><w:tcW w:w=\""
        + std::to_string(column) + "\" w:type=\"dxa\"/></w:tcPr><w:p><w:pPr><w:pStyle w:val=\"TableText\"/></w:pPr>"
        + plainRun("extra")));
    // Rows keep the cells they came with: the short row is not filled up and the long one is not
    // cut.
    EXPECT_EQ(occurrences(xml, "<w:tc>"), 3u + 4u + 1u);
    EXPECT_EQ(occurrences(xml, "<w:tblHeader/>"), 1u);

    Table wide;
    // Thirty columns would get at most 9360 / 30 = 312 twips each. They are expected at 400, which
    // makes the table 12000 wide and lets it run past the text width.
    for (int i = 0; i < 30; ++i)
        wide.header.push_back({ text("c") });
    const std::string wideXML = bodyOf({ Block::quote({ Block::table(wide) }) });
    EXPECT_TRUE(contains(wideXML, "<w:tblW w:w=\"12000\" w:type=\"dxa\"/><w:tblInd w:w=\"720\" w:type=\"dxa\"/>"));
    EXPECT_EQ(occurrences(wideXML, "<w:gridCol w:w=\"400\"/>"), 30u);
    // A table in a quote is moved by w:tblInd; its cells do not take the Quote style.
    EXPECT_FALSE(contains(wideXML, "Quote"));

    EXPECT_EQ(bodyOf({ Block::table(Table {}) }), "<w:p/>");
}

TEST(DocxBody, PicturesFitTheirPlace)
{
    const std::int64_t textWidth = 12240 - 2 * 1440;
    struct Case {
        const char* name;
        DocxImage image;
        std::int64_t cx;
        std::int64_t cy;
    };
    // Sizes are in EMU, 635 to a twip and 9525 to a pixel. The wide picture shrinks to the text
    // width, 9360 * 635 = 5943600, and its height to a third of that. The small one keeps 10 *
    // 9525 = 95250. The tall one is bound by the text height, 12960 * 635 = 8229600, so its width
    // becomes 8229600 / 10000 = 822.96, rounded to 823.
    const Case cases[] = {
        { "wide", picture(3000, 1000), textWidth * 635, textWidth * 635 / 3 },
        { "small", picture(10, 10), 95250, 95250 },
        { "tall", picture(10, 100000), 823, (15840 - 2 * 1440) * 635 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture { { Block::image({ "pic.png", "A \"picture\"", "ignored" }) } };
        // Pictures are looked up by the source named in the image block, so the key must match it.
        fixture.images["pic.png"] = c.image;
        const DocxBody body = fixture.body();
        EXPECT_TRUE(contains(body.body(), "<wp:extent cx=\"" + std::to_string(c.cx) + "\" cy=\"" + std::to_string(c.cy) + "\"/>"));
        // The size appears in the inline frame and again in the picture's own shape, and the two
        // must agree.
        EXPECT_TRUE(contains(body.body(), "<a:ext cx=\"" + std::to_string(c.cx) + "\" cy=\"" + std::to_string(c.cy) + "\"/>"));
        EXPECT_TRUE(contains(body.body(), "<wp:docPr id=\"1\" name=\"Picture 1\" descr=\"A &quot;picture&quot;\"/>"));
        EXPECT_TRUE(body.body().starts_with("<w:p><w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">"));
        // The title is not written; only the alternative text is, as the description.
        EXPECT_FALSE(contains(body.body(), "ignored"));
    }
}

TEST(DocxBody, OnePictureIsStoredOnce)
{
    Fixture fixture { {
        Block::image({ "a.png", "", std::nullopt }),
        paragraph({ Inline::image({ "a.png", "", std::nullopt }), Inline::strong({ Inline::image({ "b.jpg", "", std::nullopt }) }) }),
        Block::image({ "a.png", "", std::nullopt }),
    } };
    fixture.images["a.png"] = picture(10, 10);
    // The type is matched without regard to case, and "image/jpg" gives the extension jpeg.
    fixture.images["b.jpg"] = picture(10, 10, "IMAGE/JPG");
    const DocxBody body = fixture.body();
    ASSERT_EQ(body.media().size(), 2u);
    EXPECT_EQ(body.media()[0], (DocxBody::Media { "media/image1.png", Bytes { 1, 2, 3 } }));
    EXPECT_EQ(body.media()[1].path, "media/image2.jpeg");
    ASSERT_EQ(body.relationships().size(), 2u);
    EXPECT_EQ(body.relationships()[0],
        (DocxBody::Relationship { "rId4", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image",
            "media/image1.png", false }));
    // The block images and the inline one with source a.png share one relationship, so its data is
    // stored once.
    EXPECT_EQ(occurrences(body.body(), "r:embed=\"rId4\""), 3u);
    // Drawing ids count placements, not stored files: four pictures from two files get 1 to 4.
    for (const char* id : { "1", "2", "3", "4" })
        EXPECT_TRUE(contains(body.body(), std::string("<wp:docPr id=\"") + id + "\" name=\"Picture " + id + "\""));
    // An inline picture takes the run's formatting.
    EXPECT_TRUE(contains(body.body(), "<w:r><w:rPr><w:b/><w:bCs/></w:rPr><w:drawing>"));
}

TEST(DocxBody, PicturesThatCannotBeEmbeddedBecomeText)
{
    struct Case {
        const char* name;
        DocxImage image;
    };
    // Each entry has one thing wrong: a type that is not embedded, a size that is not positive, or
    // no data.
    const Case cases[] = {
        { "svg", picture(10, 10, "image/svg+xml") },
        { "webp", picture(10, 10, "image/webp") },
        { "no width", picture(0, 10) },
        { "negative height", picture(10, -1) },
        { "no data", DocxImage { {}, 10, 10, "image/png" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture { { Block::image({ "p", "alt", std::nullopt }), Block::image({ "p", "", std::nullopt }) } };
        fixture.images["p"] = c.image;
        const DocxBody body = fixture.body();
        // The second image has no alternative text either. Its paragraph is written all the same,
        // only empty.
        EXPECT_EQ(body.body(), "<w:p>" + plainRun("alt") + "</w:p><w:p></w:p>");
        // Nothing may be registered for a picture that was not embedded, or the package would hold
        // entries that no drawing uses.
        EXPECT_TRUE(body.media().empty());
        EXPECT_TRUE(body.relationships().empty());
    }
}

TEST(DocxBody, PicturesInListsAndCellsFitTheirWidth)
{
    List list;
    list.items = { { std::nullopt, { Block::image({ "p", "", std::nullopt }) } } };
    Table table;
    table.header = { { Inline::image({ "p", "", std::nullopt }) }, { text("x") } };
    Fixture fixture { { Block::list(list), Block::table(table) } };
    // 5000 pixels are 47625000 EMU, far above both limits below, so either picture has to shrink.
    fixture.images["p"] = picture(5000, 5000);
    const std::string xml = fixture.xml();
    const std::int64_t textWidth = 12240 - 2 * 1440;
    // The item's indent takes 720 of the 9360 twips: 8640 * 635 = 5486400 EMU.
    const std::int64_t listWidth = (textWidth - 720) * 635;
    // An image that opens an item goes into the numbered paragraph itself, where a heading would
    // follow an empty one.
    EXPECT_TRUE(contains(xml, "<w:numId w:val=\"1\"/></w:numPr></w:pPr><w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" "
                              "distL=\"0\" distR=\"0\"><wp:extent cx=\""
            + std::to_string(listWidth) + "\""));
    // A column is 4680 twips wide, of which 216 are held back: 4464 * 635 = 2834640 EMU.
    const std::int64_t cellWidth = (textWidth / 2 - 216) * 635;
    EXPECT_TRUE(contains(xml, "<wp:extent cx=\"" + std::to_string(cellWidth) + "\""));
}

TEST(DocxBody, DiagramsTakeTheirPictureInOrder)
{
    Fixture fixture { { Block::mermaid("graph A"), Block::quote({ Block::mermaid("graph B") }), Block::mermaid("graph C") } };
    // Diagrams have no name to look up, so pictures are matched by position in document order, and
    // the one inside the quote counts too. The first diagram has a PNG, the second an SVG, which
    // cannot be embedded, and the third has no entry.
    fixture.diagrams = { picture(10, 10), picture(10, 10, "image/svg+xml") };
    const DocxBody body = fixture.body();
    EXPECT_TRUE(body.body().starts_with("<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:drawing>"));
    EXPECT_TRUE(contains(body.body(), "descr=\"Diagram 1\""));
    // Without a usable picture the diagram's source is shown as a code block, with the 806 indent
    // that code has in a quote.
    EXPECT_TRUE(contains(body.body(), "<w:p><w:pPr><w:pStyle w:val=\"Code\"/><w:ind w:left=\"806\"/></w:pPr>"
                                      "<w:r><w:t xml:space=\"preserve\">graph B</w:t></w:r></w:p>"));
    EXPECT_TRUE(body.body().ends_with("<w:p><w:pPr><w:pStyle w:val=\"Code\"/></w:pPr><w:r><w:t xml:space=\"preserve\">"
                                      "graph C</w:t></w:r></w:p>"));
    EXPECT_EQ(body.media().size(), 1u);

    Fixture same { { Block::mermaid("a"), Block::mermaid("b") } };
    same.diagrams = { picture(10, 10), picture(10, 10) };
    // Equal pictures for two diagrams are stored twice, unlike images that name the same source.
    EXPECT_EQ(same.body().media().size(), 2u);
}
