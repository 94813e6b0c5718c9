/*
 * Builds Word packages around chosen pictures, writes them to a temporary file and checks that
 * reading through a file descriptor agrees with reading the same bytes from memory. documentWith
 * makes the package and readFromFile imports it, with PartCheck deciding whether a damaged picture
 * is found during the import or only when its data is read. The memory import serves as the
 * expected result for both choices. A last test feeds in bytes that are no zip archive and expects
 * a specific failure.
 */
#include "DocxFixture.h"

#include <ImportKit/DocxReader.h>

#include <DocumentKit/ZipReader.h>
#include <PlatformKit/FileDescriptor.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <fcntl.h>

#include <random>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// Two full pieces and 99 bytes more, so reading it in pieces of at most pieceSize takes at least
// three.
const std::size_t largePicture = ZipReader::pieceSize * 2 + 99;

// The fixed start counts toward size, so a size below 8 still gives 8 bytes. The generator is
// seeded with the size, which makes equal arguments give equal bytes on every run. Compressible
// content draws on four letters only, while the other kind uses whole random bytes that deflate
// can hardly shrink.
Bytes pngOf(std::size_t size, bool compressible)
{
    Bytes bytes = { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A };
    std::mt19937 random(static_cast<unsigned>(size));
    while (bytes.size() < size)
        bytes.push_back(compressible ? std::uint8_t('a' + random() % 4) : std::uint8_t(random()));
    return bytes;
}

// A 2 x 2 24-bit bitmap, which the reader turns into a PNG.
Bytes smallBitmap()
{
    Bytes bytes = { 'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0 };
    bytes.resize(54, 0);
    // Two rows of two 3-byte pixels, each row padded from 6 to 8 bytes, add 16 bytes to the 54 of
    // headers, 70 in all.
    bytes.resize(70, 0x80);
    return bytes;
}

// The number goes into both the alt text and the relationship id, so picture 3 has "alt 3" and
// refers to rP3. The main part's relationships must define that id, as documentWith does.
std::string pictureRun(int number)
{
    return "<w:r><w:drawing><wp:inline><wp:docPr id=\"1\" name=\"P\" descr=\"alt " + std::to_string(number)
        + "\"/><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic><pic:blipFill>"
          "<a:blip r:embed=\"rP"
        + std::to_string(number) + "\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
}

struct Picture {
    std::string name;
    Bytes bytes;
    bool deflate = false;
    bool damage = false; // one byte of its stored data flipped
};

// A document showing each picture in turn, stored or deflated as asked, damaged where asked.
Bytes documentWith(const std::vector<Picture>& pictures)
{
    DocxParts parts;
    for (std::size_t index = 0; index < pictures.size(); ++index) {
        int number = int(index) + 1;
        parts.body += "<w:p>" + pictureRun(number) + "</w:p>";
        parts.relationships += "<Relationship Id=\"rP" + std::to_string(number) + "\" Type=\"" + relationshipType
            + "image\" Target=\"media/" + pictures[index].name + "\"/>";
    }
    // makeDocx stores its extra files uncompressed, so the package is first built without pictures
    // and then copied entry by entry into a new archive, where each picture can choose its own
    // compression.
    const ZipReader plain(makeDocx(parts));
    ZipWriter zip(std::chrono::system_clock::time_point {});
    for (const auto& entry : plain.entries())
        zip.add(entry.name, plain.data(entry), ZipWriter::Compress::yes);
    for (const auto& picture : pictures)
        zip.add("word/media/" + picture.name, picture.bytes, picture.deflate ? ZipWriter::Compress::yes : ZipWriter::Compress::no);
    Bytes docx = zip.finish();
    // Opened only to learn where each picture's data lies. Damage is done after the archive is
    // finished, so the recorded checksums are still those of the intact bytes.
    const ZipReader made(docx);
    for (const auto& picture : pictures) {
        if (picture.damage) {
            auto entry = *made.entry("word/media/" + picture.name);
            // The middle of the stored data is hit, which leaves the zip headers and the directory
            // intact. XOR with a nonzero value is sure to change the byte.
            docx[std::size_t(entry.dataOffset + entry.compressedSize / 2)] ^= 0x5A;
        }
    }
    return docx;
}

// The folder name "pics" matches the one given to the memory import, so the picture paths of the
// two can be compared.
DocxImport readFromFile(const TemporaryFolder& folder, const Bytes& docx, PartCheck check)
{
    auto path = folder.write("document.docx", std::string_view(reinterpret_cast<const char*>(docx.data()), docx.size()));
    return DocxReader::read(FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), std::int64_t(docx.size()), "pics", check);
}

}

// Pictures left in the file come out as the reader from memory gives them: the same bytes, in
// pieces no larger than the reader's, and the same damaged ones left out and counted.
TEST(DocxFile, PicturesLeftInTheFileReadAsFromMemory)
{
    // Two of the six are damaged, one stored and one deflated, hence the 2 unreadable and 4
    // remaining images expected below.
    const std::vector<Picture> pictures = {
        { "large.png", pngOf(largePicture, false) },
        { "damaged.png", pngOf(largePicture, false), false, true },
        { "deflated.png", pngOf(largePicture, true), true },
        { "damaged-deflated.png", pngOf(largePicture, true), true, true },
        { "small.png", pngOf(100, false) },
        { "picture.bmp", smallBitmap() },
    };
    const Bytes docx = documentWith(pictures);
    const DocxImport memory = DocxReader::read(docx, "pics");
    ASSERT_EQ(memory.report.unreadableImages, 2);
    ASSERT_EQ(memory.images.size(), 4u);
    TemporaryFolder folder;

    // Checked when found, the import is the one from memory.
    const DocxImport checked = readFromFile(folder, docx, PartCheck::whenFound);
    EXPECT_EQ(checked, memory);
    for (const auto& image : checked.images) {
        SCOPED_TRACE(image.path);
        // Damaged pictures take no number: large, deflated and small become 1 to 3, and the bitmap
        // becomes image4. Its converted bytes exist nowhere in the file, so it alone may be held
        // in memory.
        EXPECT_TRUE(image.data.span().empty() || image.path == "pics/image4.png") << "left in the file, but for the converted bitmap";
        std::size_t largest = 0;
        image.data.readPieces([&](std::span<const std::uint8_t> piece) { largest = std::max(largest, piece.size()); });
        EXPECT_LE(largest, ZipReader::pieceSize);
    }

    // Checked only when read, the damaged pictures are taken in and fail as they are read.
    const DocxImport deferred = readFromFile(folder, docx, PartCheck::whenRead);
    EXPECT_EQ(deferred.report.unreadableImages, 0);
    ASSERT_EQ(deferred.images.size(), pictures.size());
    // Index into the memory import, which lacks the damaged pictures. It advances for intact ones
    // only: deflated.png is number 2 here but number 1 there, counting from 0.
    std::size_t intact = 0;
    for (std::size_t index = 0; index < pictures.size(); ++index) {
        SCOPED_TRACE(pictures[index].name);
        const PartBytes& data = deferred.images[index].data;
        if (pictures[index].damage) {
            EXPECT_THROW(data.readPieces([](std::span<const std::uint8_t>) { }), ZipReader::Failure);
            continue;
        }
        EXPECT_EQ(data, memory.images[intact++].data);
    }
}

TEST(DocxFile, AnOlderWordFileIsRecognisedFromItsFirstBytes)
{
    TemporaryFolder folder;
    Bytes compound = { 0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1 };
    compound.resize(4096, 0);
    // Caught by hand rather than with EXPECT_THROW, so that the failure's value can be compared
    // too.
    try {
        readFromFile(folder, compound, PartCheck::whenFound);
        ADD_FAILURE() << "read";
    } catch (const DocxReader::Failure& failure) {
        EXPECT_EQ(failure, DocxReader::Failure::compoundFile());
    }
}
