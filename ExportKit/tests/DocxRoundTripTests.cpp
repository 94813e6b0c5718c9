// Markdown model -> .docx -> our own Word reader -> markdown gives back the same text for the
// constructs both directions carry.
#include <ExportKit/DocxWriter.h>
#include <ImportKit/DocxReader.h>
#include <ImportKit/MarkdownWriter.h>

#include "DocxTestSupport.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// Passed to keep the written package the same on each run; no check below reads it.
const std::chrono::system_clock::time_point sampleDate = std::chrono::system_clock::time_point(std::chrono::seconds(1741944413));

// Gives three tokens without surrounding brackets, to be joined with others inside
// paragraphTokens. The href goes into the JSON as it stands, so a quote or backslash in it must
// already be escaped.
std::string linkTokens(std::string_view href, std::string_view text)
{
    return R"({"type":"link_open","href":")" + std::string(href) + R"("},)" + textToken(text) + R"(,{"type":"link_close"})";
}

// The kind becomes the stem of both token types: "em" gives "em_open" and "em_close" around the
// text.
std::string wrapped(std::string_view kind, std::string_view text)
{
    return R"({"type":")" + std::string(kind) + R"(_open"},)" + textToken(text) + R"(,{"type":")" + std::string(kind) + R"(_close"})";
}

}

// Sends each token list down two paths, directly to markdown and through a .docx and back, and
// compares the two texts.
TEST(DocxRoundTrip, OwnReaderGivesBackTheDocument)
{
    struct Case {
        const char* name;
        std::string tokens;
    };
    // Each case holds one group of constructs, so a failure names what was lost. The lists case
    // puts an ordered list starting at 4 right after a bullet list: the reader must keep them
    // apart and recover the 4. The links case pairs "#target" with a heading of that id, so the
    // inner link must survive as well as the outer one.
    const Case cases[] = {
        { "headings and paragraphs",
            "[" + headingTokens(1, "first-part", "First part") + "," + paragraphTokens(textToken("Plain text.")) + ","
                + headingTokens(3, "third", "Third") + "]" },
        { "inline formatting",
            "[" + paragraphTokens(wrapped("strong", "bold") + "," + textToken(" and ") + "," + wrapped("em", "slanted") + ","
                + textToken(" and ") + R"(,{"type":"code_inline","content":"code"})") + "]" },
        { "links",
            "[" + headingTokens(2, "target", "Target") + ","
                + paragraphTokens(linkTokens("https://example.com/a?b=1", "out") + "," + textToken(" and ") + "," + linkTokens("#target", "in"))
                + "]" },
        { "lists",
            R"([{"type":"bullet_list_open"},)" + itemTokens(textToken("one")) + "," + itemTokens(textToken("two"))
                + R"(,{"type":"bullet_list_close"},{"type":"ordered_list_open","start":4},)" + itemTokens(textToken("four"))
                + "," + itemTokens(textToken("five")) + R"(,{"type":"ordered_list_close"}])" },
        { "quote", R"([{"type":"blockquote_open"},)" + paragraphTokens(textToken("Said.")) + R"(,{"type":"blockquote_close"}])" },
        { "code", R"([{"type":"fence","info":"","content":"first line\n  indented\n"}])" },
        { "table",
            R"([{"type":"table_open"},{"type":"thead_open"},{"type":"tr_open"},{"type":"th_open"},)" + inlineToken(textToken("A"))
                + R"(,{"type":"th_close"},{"type":"th_open"},)" + inlineToken(textToken("B"))
                + R"(,{"type":"th_close"},{"type":"tr_close"},{"type":"thead_close"},{"type":"tbody_open"},{"type":"tr_open"},)"
                + R"({"type":"td_open"},)" + inlineToken(textToken("1")) + R"(,{"type":"td_close"},{"type":"td_open"},)"
                + inlineToken(textToken("2")) + R"(,{"type":"td_close"},{"type":"tr_close"},{"type":"tbody_close"},)"
                + R"({"type":"table_close"}])" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MarkdownDocument original = MarkdownDocument::fromTokenJSON(std::string_view(c.tokens));
        const Bytes archive = DocxWriter::write(bytesOf(c.tokens), "", {}, {}, PageSize::a4(), sampleDate);
        const DocxImport imported = DocxReader::read(archive, "images");
        // The expected text comes from the same MarkdownWriter, so its choice of markers does not
        // matter; only what changes on the way through Word makes a difference.
        const std::string expected = MarkdownWriter::markdown(original);
        // Without this, tokens that produced no markdown at all would let two empty strings
        // compare equal.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(MarkdownWriter::markdown(imported.document), expected);
        // The report must equal a default one, so text that matches is not enough if the reader
        // recorded something on the way.
        EXPECT_EQ(imported.report, ImportReport {});
    }
}
