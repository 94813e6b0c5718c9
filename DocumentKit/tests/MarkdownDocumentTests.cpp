/*
 * Tests the document model on trees built by hand, without the parser. They cover the walks that
 * gather blocks, images and diagram sources from nested content, then equality, which treats
 * canonically equivalent Unicode text as the same, and the text form of table alignments. Expected
 * results are written in document order, so a walk that visits the right nodes in the wrong order
 * fails too.
 */
#include <DocumentKit/DocumentKit.h>
#include <DocumentKit/MarkdownDocument.h>

#include <DocumentKitTesting/DocumentBuilders.h>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// An image with a source only: empty alternative text and no title.
Image image(std::string src) { return { std::move(src), "", std::nullopt }; }

// Names the blocks in the order of the walk, so that a test can compare a whole tree as a list of
// words.
std::vector<std::string> kindsOf(const MarkdownDocument& document)
{
    // Looked up by the variant's index, so the names must follow the order of its alternatives. A
    // new kind of block needs its name at the same place here.
    static const char* names[] = { "heading", "paragraph", "list", "table", "code", "mermaid", "quote", "image", "html", "notes", "rule" };
    std::vector<std::string> kinds;
    for (const Block& block : document.allBlocks())
        kinds.push_back(names[block.value.index()]);
    return kinds;
}

}

TEST(MarkdownDocument, EmptyDocumentHasEmptyWalks)
{
    MarkdownDocument document;
    EXPECT_TRUE(document.allBlocks().empty());
    EXPECT_TRUE(document.images().empty());
    EXPECT_TRUE(document.imageSources().empty());
    EXPECT_TRUE(document.mermaidSources().empty());
    EXPECT_EQ(DocumentKit::name, "DocumentKit");
}

TEST(MarkdownDocument, WalksBlocksInPreOrder)
{
    // The second item holds a paragraph, a code block and a quote around a diagram, so the walk
    // has to return from one depth before going on at another.
    List list { false, 1, { ListItem { std::nullopt, { paragraph({ text("one") }) } },
                              ListItem { std::nullopt, { paragraph({ text("two") }), Block::code("", "x"),
                                                             Block::quote({ Block::mermaid("graph") }) } } } };
    MarkdownDocument document { { Block::quote({ Block::list(list) }), Block::rule(),
        Block::notes({ { paragraph({ text("n1") }) }, { Block::mermaid("second") } }) } };
    // A container comes before its contents. List items and the separate notes are not blocks, so
    // they add no names of their own.
    EXPECT_EQ(kindsOf(document), (std::vector<std::string> { "quote", "list", "paragraph", "paragraph", "code", "quote",
                                     "mermaid", "rule", "notes", "paragraph", "mermaid" }));
    EXPECT_EQ(document.mermaidSources(), (std::vector<std::string> { "graph", "second" }));
    // What counts is the kind of block: a code block whose language is "mermaid" is not a diagram.
    MarkdownDocument codeOnly { { Block::code("mermaid", "not a diagram") } };
    EXPECT_TRUE(codeOnly.mermaidSources().empty());
}

TEST(MarkdownDocument, CollectsImagesInDocumentOrder)
{
    Table table;
    table.alignments = { Table::Alignment::none };
    table.header = { { Inline::image(image("head.png")) } };
    table.rows = { { { text("plain") } },
        { { Inline::strong({ Inline::link("https://x", std::nullopt, { Inline::image(image("deep.png")) }) }) } } };
    // Images stand in a heading, a table's header and rows, nested inlines, notes and blocks of
    // their own. The one inside raw HTML must not be found, as that text is not searched.
    MarkdownDocument document { {
        Block::heading(1, "", { Inline::image(image("same.png")) }),
        Block::table(table),
        Block::html("<img src=\"html.png\">"),
        paragraph({ Inline::emphasis({ Inline::image(image("same.png")) }), Inline::image(image("")) }),
        Block::notes({ { Block::image(image("note.png")) } }),
        Block::image(image("after.png")),
    } };
    std::vector<std::string> sources;
    for (const Image& found : document.images())
        sources.push_back(found.src);
    // images() keeps repeats, seven here. imageSources() keeps the first of equal sources, so the
    // second "same.png" drops out and six remain; the empty source counts like others.
    EXPECT_EQ(sources, (std::vector<std::string> { "same.png", "head.png", "deep.png", "same.png", "", "note.png", "after.png" }));
    EXPECT_EQ(document.imageSources(), (std::vector<std::string> { "same.png", "head.png", "deep.png", "", "note.png", "after.png" }));
}

TEST(MarkdownDocument, ComparesStructurallyUnderCanonicalEquivalence)
{
    // The same word in two encodings: é as one code point, and as a plain e followed by a
    // combining accent.
    const std::string composed = "caf\xC3\xA9";
    const std::string decomposed = "cafe\xCC\x81";
    struct Case {
        const char* label;
        Block a;
        Block b;
        bool equal;
    };
    // Absent and empty values differ: no checkbox is not an unchecked one, and no title is not an
    // empty title. Code languages are compared with their case.
    const Case cases[] = {
        { "same paragraphs", paragraph({ text("a") }), paragraph({ text("a") }), true },
        { "canonically equivalent text", paragraph({ text(composed) }), paragraph({ text(decomposed) }), true },
        { "equivalent link", paragraph({ Inline::link(decomposed, composed, {}) }), paragraph({ Inline::link(composed, decomposed, {}) }), true },
        { "different text", paragraph({ text("a") }), paragraph({ text("b") }), false },
        { "checked absent and false",
            Block::list({ false, 1, { ListItem { std::nullopt, {} } } }),
            Block::list({ false, 1, { ListItem { false, {} } } }), false },
        { "title absent and empty", paragraph({ Inline::link("u", std::nullopt, {}) }), paragraph({ Inline::link("u", "", {}) }), false },
        { "different cases", Block::rule(), paragraph({}), false },
        { "code languages", Block::code("c", "x"), Block::code("C", "x"), false },
        { "list start", Block::list({ true, 0, {} }), Block::list({ true, 1, {} }), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.a == c.b, c.equal);
    }
    // Equality never rewrites what is stored.
    MarkdownDocument document { { paragraph({ text(decomposed) }) } };
    EXPECT_EQ(document, (MarkdownDocument { { paragraph({ text(composed) }) } }));
    // Compared as plain strings, byte for byte, so this fails if the text was normalized when
    // stored or compared.
    EXPECT_EQ(document.blocks[0].as<Block::Paragraph>()->content[0].as<Inline::Text>()->text, decomposed);
    // Sources are made unique under the same equivalence, so the two spellings leave one.
    EXPECT_EQ(MarkdownDocument { { paragraph({ Inline::image({ composed, "", std::nullopt }), Inline::image({ decomposed, "", std::nullopt }) }) } }
                  .imageSources()
                  .size(),
        1u);
}

TEST(MarkdownDocument, AlignmentRawValues)
{
    // Names must match in case, so "Left" gives no value. "none" is a valid name and gives an
    // alignment, not a failure.
    EXPECT_EQ(Table::alignmentFromRawValue("center"), Table::Alignment::center);
    EXPECT_EQ(Table::alignmentFromRawValue("none"), Table::Alignment::none);
    EXPECT_EQ(Table::alignmentFromRawValue("Left"), std::nullopt);
    EXPECT_EQ(Table::rawValue(Table::Alignment::right), "right");
}
