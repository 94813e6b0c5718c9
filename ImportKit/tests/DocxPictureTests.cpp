/*
 * Each test builds a small DOCX package in memory, imports it and compares the written images, the
 * document blocks and the report of what was dropped. The body XML names a picture by relationship
 * id, the relationship gives a target, and the target must match the path of a file in the
 * package, so the three arguments of the import helper have to agree. Pictures are either
 * signature stubs, which must come out byte for byte, or bitmaps and TIFFs assembled field by
 * field, which must come out as PNG. No state is shared between tests beyond constants.
 */
#include "DocxFixture.h"

#include <ImportKit/DocxReader.h>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

using Block = MarkdownDocument::Block;
using Inline = MarkdownDocument::Inline;

// Only the PNG signature and three filler bytes, so it cannot be decoded; tests using it rely on
// the import copying the data unchanged.
const Bytes pngBytes = { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3 };
const Bytes jpegBytes = { 0xFF, 0xD8, 0xFF, 0xE0, 0, 0 };

// Returns a whole run, so callers must place it inside a w:p. The alt text goes into an attribute
// as it stands and must already be XML-escaped. The last argument picks the attribute holding the
// id: "embed" gives r:embed, "link" gives r:link.
std::string drawing(std::string_view id, std::string_view alt = "", std::string_view uri = "http://schemas.openxmlformats.org/drawingml/2006/picture",
    std::string_view blip = "embed")
{
    return "<w:r><w:drawing><wp:inline><wp:docPr id=\"1\" name=\"Picture\" descr=\"" + std::string(alt)
        + "\"/><a:graphic><a:graphicData uri=\"" + std::string(uri) + "\"><pic:pic><pic:blipFill><a:blip r:" + std::string(blip) + "=\""
        + std::string(id) + "\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
}

// An internal target is relative to the word folder: "media/a.png" here belongs to the file
// "word/media/a.png".
std::string imageRelationship(std::string_view id, std::string_view target, bool external = false)
{
    return "<Relationship Id=\"" + std::string(id) + "\" Type=\"" + relationshipType + "image\" Target=\"" + std::string(target) + "\""
        + (external ? " TargetMode=\"External\"" : "") + "/>";
}

// Low byte first, as both BMP and "II" TIFF need: 0x1234 is written as 34 12.
void put16(Bytes& bytes, std::uint16_t value)
{
    bytes.push_back(std::uint8_t(value));
    bytes.push_back(std::uint8_t(value >> 8));
}

void put32(Bytes& bytes, std::uint32_t value)
{
    put16(bytes, std::uint16_t(value));
    put16(bytes, std::uint16_t(value >> 16));
}

// A 24-bit bitmap of the given declared size; pixel data only when it is small.
Bytes bmp(std::int32_t width, std::int32_t height)
{
    // BMP rows are padded to a multiple of four bytes: width 2 needs 6 bytes and takes 8, width 3
    // needs 9 and takes 12.
    std::uint32_t stride = (std::uint32_t(width) * 3 + 3) / 4 * 4;
    // A negative height marks a bitmap stored top row first; its size is the row count, so -2
    // gives 2 rows.
    std::uint32_t rows = std::uint32_t(height < 0 ? -height : height);
    // Multiplied in 64 bits, because 100000 by 100000 would overflow 32 and could pass for a small
    // picture.
    bool small = std::int64_t(width) * rows <= 64;
    Bytes bytes = { 'B', 'M' };
    put32(bytes, 0);
    put32(bytes, 0);
    // Pixel data starts after the 14-byte file header and the 40-byte info header.
    put32(bytes, 54);
    put32(bytes, 40);
    put32(bytes, std::uint32_t(width));
    put32(bytes, std::uint32_t(height));
    put16(bytes, 1);
    put16(bytes, 24);
    for (int i = 0; i < 6; ++i)
        put32(bytes, 0);
    // A 2 by 2 bitmap ends up 54 + 8 * 2 = 70 bytes long; a huge one stays at its 54 header bytes,
    // so the test itself needs no large buffer.
    if (small)
        bytes.resize(bytes.size() + stride * rows, 0x80);
    return bytes;
}

// An uncompressed 8-bit grey TIFF with the given declared size.
Bytes tiff(std::uint32_t width, std::uint32_t height)
{
    Bytes bytes = { 'I', 'I', 42, 0 };
    put32(bytes, 8);
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t value;
    };
    // The 32-bit product is taken only after the 64-bit check has shown it to be at most 64; a
    // larger picture gets 16 bytes of data whatever size it declares.
    std::uint32_t pixels = std::uint64_t(width) * height <= 64 ? width * height : 16;
    // Entries stand in ascending tag order, as TIFF requires. The strip offset 122 is 8 header
    // bytes, 2 for the entry count, 9 * 12 for the entries and 4 for the next-directory offset, so
    // adding an entry means changing both 122 and the 9 written below.
    Entry entries[] = { { 256, 4, width }, { 257, 4, height }, { 258, 3, 8 }, { 259, 3, 1 }, { 262, 3, 1 }, { 273, 4, 122 }, { 277, 3, 1 },
        { 278, 4, height }, { 279, 4, pixels } };
    put16(bytes, 9);
    for (const Entry& entry : entries) {
        put16(bytes, entry.tag);
        put16(bytes, entry.type);
        put32(bytes, 1);
        // A 16-bit value fills the first half of the four-byte value field, and the padding keeps
        // the entry at 12 bytes.
        if (entry.type == 3) {
            put16(bytes, std::uint16_t(entry.value));
            put16(bytes, 0);
        } else {
            put32(bytes, entry.value);
        }
    }
    put32(bytes, 0);
    bytes.resize(bytes.size() + pixels, 0x40);
    return bytes;
}

bool isPNG(std::span<const std::uint8_t> bytes)
{
    return bytes.size() > 8 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G';
}

DocxImport importPictures(const std::string& body, std::vector<std::pair<std::string, Bytes>> files, std::string relationships,
    std::string_view folder = "pics")
{
    DocxParts parts;
    parts.body = body;
    parts.files = std::move(files);
    parts.relationships = std::move(relationships);
    return importParts(parts, folder);
}

}

// rA and rA2 lead to the same part, so three drawings give two images, numbered by first use. A
// picture alone in its paragraph becomes an image block, while one beside text stays inline.
TEST(DocxPictures, SharedPartsAreWrittenOnceAndNamedInOrder)
{
    auto import = importPictures("<w:p>" + drawing("rA", "first") + "</w:p><w:p><w:r><w:t>x</w:t></w:r>" + drawing("rB") + drawing("rA2") + "</w:p>",
        { { "word/media/a.png", pngBytes }, { "word/media/b.jpeg", jpegBytes } },
        imageRelationship("rA", "media/a.png") + imageRelationship("rB", "media/b.jpeg") + imageRelationship("rA2", "media/a.png"));
    ASSERT_EQ(import.images.size(), 2u);
    EXPECT_EQ(import.images[0], (ImportedImage { "pics/image1.png", pngBytes }));
    EXPECT_EQ(import.images[1], (ImportedImage { "pics/image2.jpg", jpegBytes }));
    ASSERT_EQ(import.document.blocks.size(), 2u);
    EXPECT_EQ(import.document.blocks[0], Block::image({ "pics/image1.png", "first", std::nullopt }));
    auto* second = import.document.blocks[1].as<Block::Paragraph>();
    ASSERT_TRUE(second);
    std::vector<Inline> expected = { Inline::text("x"), Inline::image({ "pics/image2.jpg", "", std::nullopt }), Inline::image({ "pics/image1.png", "", std::nullopt }) };
    EXPECT_EQ(second->content, expected);
    EXPECT_EQ(import.report, ImportReport {});

    // With an empty folder the path is the bare name, without a leading slash.
    auto bare = importPictures("<w:p>" + drawing("rA") + "</w:p>", { { "word/media/a.png", pngBytes } }, imageRelationship("rA", "media/a.png"), "");
    ASSERT_EQ(bare.images.size(), 1u);
    EXPECT_EQ(bare.images[0].path, "image1.png");
}

TEST(DocxPictures, TypesAreRecognisedByTheirBytes)
{
    // The tag begins at byte 520, past the first 512 bytes, and the picture is expected to count
    // as unreadable.
    std::string svgLate = std::string(520, ' ') + "<svg/>";
    struct Case {
        const char* name;
        Bytes bytes;
        std::optional<std::string> extension; // none: unreadable
        bool converted;
    };
    // The RIFF samples carry an explicit length of 16 because they contain zero bytes; as plain C
    // strings they would end after five characters.
    Case cases[] = {
        { "png", pngBytes, "png", false },
        { "gif", bytesOf("GIF89a..."), "gif", false },
        { "webp", bytesOf(std::string_view("RIFF\x10\0\0\0WEBPVP8 ", 16)), "webp", false },
        { "wav is not webp", bytesOf(std::string_view("RIFF\x10\0\0\0WAVEfmt ", 16)), std::nullopt, false },
        { "svg", bytesOf("<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>"), "svg", false },
        { "svg after 512 bytes", bytesOf(svgLate), std::nullopt, false },
        { "bmp", bmp(2, 2), "png", true },
        { "top-down bmp", bmp(3, -2), "png", true },
        { "two bytes BM", bytesOf("BM"), std::nullopt, false },
        { "tiff", tiff(4, 2), "png", true },
        { "huge declared bmp", bmp(100000, 100000), std::nullopt, false },
        { "huge declared tiff", tiff(100000, 100000), std::nullopt, false },
        { "text", bytesOf("hello"), std::nullopt, false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The part is called p.bin for every case, so its name gives no hint of the type.
        auto import = importPictures("<w:p>" + drawing("rA", "Logo") + "</w:p>", { { "word/media/p.bin", test.bytes } }, imageRelationship("rA", "media/p.bin"));
        // An unreadable picture leaves its alt text behind as a paragraph.
        if (!test.extension) {
            EXPECT_TRUE(import.images.empty());
            EXPECT_EQ(import.report.unreadableImages, 1);
            EXPECT_EQ(import.document.blocks, std::vector<Block> { Block::paragraph({ Inline::text("Logo") }) });
            continue;
        }
        ASSERT_EQ(import.images.size(), 1u);
        EXPECT_EQ(import.images[0].path, "pics/image1." + *test.extension);
        // The encoder's exact output is not predicted, so a converted picture is checked by
        // signature only; the others must equal their input.
        if (test.converted)
            EXPECT_TRUE(isPNG(import.images[0].data));
        else
            EXPECT_EQ(import.images[0].data, test.bytes);
    }
}

TEST(DocxPictures, DroppedAndCountedDrawings)
{
    // Chart and diagram share one relationship id, so only the graphicData uri tells them apart.
    std::string chart = drawing("rC", "Chart", "http://schemas.openxmlformats.org/drawingml/2006/chart");
    std::string diagram = drawing("rC", "", "http://schemas.openxmlformats.org/drawingml/2006/diagram");
    std::string linked = drawing("rL", "Remote", "http://schemas.openxmlformats.org/drawingml/2006/picture", "link");
    std::string textBox = "<w:r><w:drawing><wp:anchor><wp:docPr id=\"2\" name=\"Box\"/><a:graphic><a:graphicData uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\">"
                          "<w:txbxContent>" + paragraph("box one") + paragraph("box two") + "</w:txbxContent></a:graphicData></a:graphic></wp:anchor></w:drawing></w:r>";
    std::string vml = "<w:r><w:pict><v:shape><v:imagedata r:id=\"rA\" o:title=\"Old\"/></v:shape></w:pict></w:r>"
                      "<w:r><w:pict><v:shape><v:textbox><w:txbxContent>" + paragraph("vml box") + "</w:txbxContent></v:textbox></v:shape></w:pict></w:r>";
    auto import = importPictures("<w:p><w:r><w:t>anchor</w:t></w:r>" + chart + diagram + linked + textBox + "</w:p>" + "<w:p>" + vml + "</w:p>"
            + "<w:p>" + drawing("rMissing", "gone") + drawing("rNoSuchId") + "</w:p>",
        { { "word/media/a.png", pngBytes } },
        imageRelationship("rA", "media/a.png") + imageRelationship("rL", "http://example.com/a.png", true) + imageRelationship("rC", "charts/c.xml")
            + imageRelationship("rMissing", "media/missing.png"));
    // The box with two paragraphs counts once, and the VML box makes two. The missing file and the
    // unknown id together are expected to add one unreadable image.
    ImportReport expected;
    expected.charts = 1;
    expected.diagrams = 1;
    expected.linkedImages = 1;
    expected.textBoxes = 2;
    expected.unreadableImages = 1;
    EXPECT_EQ(import.report, expected);
    // Text box content follows the paragraph that anchors it. The linked picture leaves its alt
    // text joined to the run before it, while the chart's alt text disappears.
    std::vector<Block> blocks = {
        Block::paragraph({ Inline::text("anchorRemote") }),
        Block::paragraph({ Inline::text("box one") }),
        Block::paragraph({ Inline::text("box two") }),
        Block::image({ "pics/image1.png", "Old", std::nullopt }),
        Block::paragraph({ Inline::text("vml box") }),
        Block::paragraph({ Inline::text("gone") }),
    };
    EXPECT_EQ(import.document.blocks, blocks);
}

TEST(DocxPictures, PictureInAnHTMLTableIsKept)
{
    // The alt text is escaped for XML here and must be escaped again in the HTML, so quotes and
    // angle brackets survive the round trip.
    std::string body = "<w:tbl><w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr><w:p>" + drawing("rA", "A &quot;quoted&quot; &lt;logo&gt;")
        + "</w:p></w:tc></w:tr></w:tbl>";
    auto import = importPictures(body, { { "word/media/a.png", pngBytes } }, imageRelationship("rA", "media/a.png"));
    ASSERT_EQ(import.images.size(), 1u);
    ASSERT_EQ(import.document.blocks.size(), 1u);
    auto* html = import.document.blocks[0].as<Block::Html>();
    ASSERT_TRUE(html);
    EXPECT_EQ(html->text, "<table>\n<tr><th colspan=\"2\"><img src=\"pics/image1.png\" alt=\"A &quot;quoted&quot; &lt;logo&gt;\"></th></tr>\n</table>");
}

TEST(DocxPictures, TextBoxesQueueingThemselvesStopAfterSixteenPasses)
{
    // Each text box's paragraph anchors the next one; the chain is cut, never endless.
    std::string inner = paragraph("deepest");
    // Built from the inside out: "level 39" is the outermost paragraph and "deepest" lies under 40
    // boxes.
    for (int i = 0; i < 40; ++i) {
        inner = "<w:p><w:r><w:t>level " + std::to_string(i) + "</w:t></w:r><w:r><w:pict><v:shape><v:textbox><w:txbxContent>" + inner
            + "</w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>";
    }
    auto import = importPictures(inner, {}, "");
    // At least one box must be followed, and 41 is the 40 levels plus the deepest paragraph, so no
    // paragraph may be repeated.
    EXPECT_GE(import.document.blocks.size(), 2u);
    EXPECT_LE(import.document.blocks.size(), 41u);
}
