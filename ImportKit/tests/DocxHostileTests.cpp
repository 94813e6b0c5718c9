// Packages built to hurt the reader end in the package failures or in report entries, within
// bounded time and memory.
#include "DocxFixture.h"

#include <ImportKit/DocxReader.h>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

using PackageCode = OfficePackage::Failure::Code;

// Empty when the read succeeds. Exceptions of other types are not caught and fail the calling
// test.
std::optional<OfficePackage::Failure> packageFailure(const Bytes& bytes)
{
    try {
        DocxReader::read(bytes, "");
    } catch (const DocxReader::Failure& failure) {
        return failure.packageFailure();
    }
    return std::nullopt;
}

}

// The 2001 files come on top of the four entries makeDocx writes itself, 2005 in all. The refusal
// is reported on two levels: the package failure says that the archive is at fault, and the
// archive failure inside it gives the cause.
TEST(DocxHostile, TooManyEntriesAreRefused)
{
    DocxParts parts;
    for (int i = 0; i < 2001; ++i)
        parts.files.push_back({ "word/media/f" + std::to_string(i) + ".bin", bytesOf("x") });
    auto failure = packageFailure(makeDocx(parts));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), PackageCode::archive);
    EXPECT_EQ(failure->archiveFailure()->code(), ZipReader::Failure::Code::tooManyEntries);
}

// The body is wrapped from the inside out. With the document, body, paragraph, run and text
// elements around and within the 300 wrappers, the tree is 305 elements deep.
TEST(DocxHostile, NestingPastTheDepthLimitIsRefused)
{
    std::string body = paragraph("x");
    for (int i = 0; i < 300; ++i)
        body = "<w:customXml>" + body + "</w:customXml>";
    DocxParts parts;
    parts.body = body;
    auto failure = packageFailure(makeDocx(parts));
    ASSERT_TRUE(failure);
    // Compares the whole failure, so the path of the offending part is checked as well as the
    // code.
    EXPECT_EQ(*failure, OfficePackage::Failure(PackageCode::tooLarge, "word/document.xml"));
}

// Each style is based on the next, and the modulo closes the ring: S4999 is based on S0. Following
// the chain without remembering visited styles would never end. H enters the ring from outside, so
// both a member of the cycle and a style leading into it are resolved.
TEST(DocxHostile, DeepStyleInheritanceAndCyclesStayBounded)
{
    DocxParts parts;
    std::string styles;
    for (int i = 0; i < 5000; ++i) {
        styles += "<w:style w:styleId=\"S" + std::to_string(i) + "\"><w:name w:val=\"s" + std::to_string(i) + "\"/><w:basedOn w:val=\"S"
            + std::to_string((i + 1) % 5000) + "\"/><w:rPr><w:b/></w:rPr></w:style>";
    }
    styles += R"(<w:style w:styleId="H"><w:name w:val="heading 1"/><w:basedOn w:val="S0"/></w:style>)";
    parts.styles = styles;
    parts.body = styledParagraph("S0", "deep") + styledParagraph("H", "head");
    auto import = importParts(parts);
    ASSERT_EQ(import.document.blocks.size(), 2u);
    // Bold is inherited by both paragraphs but is written out only for the plain one; the heading
    // shows no strong markers.
    EXPECT_EQ(MarkdownWriter::markdown(import.document), "**deep**\n\n# head\n");
}

// From word/, the first three targets are different spellings of word/document.xml, so the main
// part is also offered as styles, numbering and footnotes. The last picture target climbs above
// the package root.
TEST(DocxHostile, RelationshipsPointingBackIntoThePackage)
{
    DocxParts parts;
    // Styles, numbering and notes parts that are the main part itself, and pictures that are
    // XML parts of the package.
    parts.relationships = R"(<Relationship Id="rS" Type=")" + relationshipType + R"(styles" Target="document.xml"/>)"
        + R"(<Relationship Id="rN" Type=")" + relationshipType + R"(numbering" Target="./document.xml"/>)"
        + R"(<Relationship Id="rF" Type=")" + relationshipType + R"(footnotes" Target="../word/document.xml"/>)"
        + R"(<Relationship Id="rI1" Type=")" + relationshipType + R"(image" Target="document.xml"/>)"
        + R"(<Relationship Id="rI2" Type=")" + relationshipType + R"(image" Target="_rels/document.xml.rels"/>)"
        + R"(<Relationship Id="rI3" Type=")" + relationshipType + R"(image" Target="../../../../etc/passwd"/>)";
    auto drawing = [](std::string_view id) {
        return "<w:r><w:drawing><wp:inline><wp:docPr id=\"1\" name=\"p\"/><a:graphic><a:graphicData uri=\"x\"><a:blip r:embed=\"" + std::string(id)
            + "\"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
    };
    // rI1 is drawn twice, so there are four drawings for three relationships. The expected count
    // of 4 shows that each use is counted, not each distinct target.
    parts.body = "<w:p><w:r><w:t>text</w:t></w:r>" + drawing("rI1") + drawing("rI2") + drawing("rI3") + drawing("rI1") + "</w:p>";
    auto import = importParts(parts);
    EXPECT_EQ(MarkdownWriter::markdown(import.document), "text\n");
    EXPECT_TRUE(import.images.empty());
    EXPECT_EQ(import.report.unreadableImages, 4);
}

// Each level adds three elements, so 60 tables make 180, which with the document, body, paragraph,
// run and text gives a depth of 185. That must stay within the depth limit which the 300 wrappers
// above exceed. The whole nest comes out as a single HTML block.
TEST(DocxHostile, DeeplyNestedTablesConvert)
{
    std::string body = paragraph("core");
    for (int i = 0; i < 60; ++i)
        body = "<w:tbl><w:tr><w:tc>" + body + "</w:tc></w:tr></w:tbl>";
    DocxParts parts;
    parts.body = body;
    auto import = importParts(parts);
    ASSERT_EQ(import.document.blocks.size(), 1u);
    EXPECT_TRUE(import.document.blocks[0].as<MarkdownDocument::Block::Html>());
}

// All headings share one text, the worst case for any step that compares headings or tells them
// apart by it. No time is measured: the test asserts only that every heading arrives as a block,
// so a slow step shows in the running time alone.
TEST(DocxHostile, ManyEqualHeadingsStayFast)
{
    std::string body;
    std::uint32_t seed = 1;
    for (int i = 0; i < 10000; ++i) {
        // Bookmark names of varied text keep the part compressible within the ratio limit.
        seed = seed * 1103515245u + 12345u;
        // Both products wrap modulo 2^32, which is well defined for unsigned values, so the names
        // vary from heading to heading yet are the same on every run.
        body += "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:bookmarkStart w:name=\"b" + std::to_string(seed) + std::to_string(seed * 31u)
            + "\"/><w:r><w:t>Same</w:t></w:r></w:p>";
    }
    DocxParts parts;
    parts.body = body;
    auto import = importParts(parts);
    EXPECT_EQ(import.document.blocks.size(), 10000u);
}
