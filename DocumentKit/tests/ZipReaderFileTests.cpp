/*
 * Builds archives, some with chosen flaws, and checks that a reader working from an open file
 * gives what a reader over memory gives. Both are opened on the same bytes, and the helpers turn a
 * thrown failure into a value, so that success and refusal are compared in the same way. Entries
 * are read whole with data, in portions with readPieces, or only at their start with head. Further
 * tests change the file after the reader has opened it, or pass a size that differs from the
 * file's own.
 */
#include <DocumentKit/ZipReader.h>

#include <DocumentKit/Crc32.h>
#include <PlatformKit/FileDescriptor.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include "ZipTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>

using namespace ostrel;
using ostrel::testing::bytesOf;
using ostrel::testing::fileReader;
using ostrel::testing::RawArchive;
using ostrel::testing::RawEntry;
using ReadFailure = ZipReader::Failure::Code;

namespace {

// The same seed gives the same bytes on each run, and such bytes hardly compress. Different seeds
// keep the pictures within one archive distinct.
Bytes noiseBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& byte : bytes)
        byte = std::uint8_t(random());
    return bytes;
}

// Text that deflates well but not so well that the ratio limit applies.
Bytes numberedLines(std::size_t count)
{
    std::string text;
    for (std::size_t line = 0; line < count; ++line)
        text += "line " + std::to_string(line * 7919 % 100003) + " of the part\n";
    return bytesOf(text);
}

// Reads the entry in one go and returns the refusal, or nothing if the read succeeded. An
// exception of another type is not caught and fails the test.
std::optional<ZipReader::Failure> wholeFailure(const ZipReader& reader, const ZipReader::Entry& entry)
{
    try {
        (void)reader.data(entry);
    } catch (const ZipReader::Failure& failure) {
        return failure;
    }
    return std::nullopt;
}

struct Pieces {
    Bytes joined;
    std::size_t largest = 0;
    std::optional<ZipReader::Failure> failure;
};

// Collects the portions in the order they arrive and notes the largest. Portions delivered before
// a failure stay in joined, so joined is the entry's content only when failure is empty.
Pieces piecesOf(const ZipReader& reader, const ZipReader::Entry& entry)
{
    Pieces pieces;
    try {
        reader.readPieces(entry, [&](std::span<const std::uint8_t> piece) {
            // The bytes are copied because the span is only a view handed to the callback.
            pieces.joined.insert(pieces.joined.end(), piece.begin(), piece.end());
            pieces.largest = std::max(pieces.largest, piece.size());
        });
    } catch (const ZipReader::Failure& failure) {
        pieces.failure = failure;
    }
    return pieces;
}

}

// Whole or in pieces, from memory or from a file: the same bytes and the same refusals.
TEST(ZipReaderFile, ReadsEveryEntryAsMemoryDoes)
{
    // Two full pieces and a remainder, so a stored entry of this size cannot arrive in fewer than
    // three portions.
    const std::size_t large = ZipReader::pieceSize * 2 + 12345;
    RawEntry wrongCrc = rawEntry("crc.png", noiseBytes(large, 1));
    wrongCrc.crc = 7;
    RawEntry alteredDeflated = rawEntry("altered.xml", numberedLines(30000), true);
    // Flipping one bit of the correct checksum guarantees a wrong one, while the deflated stream
    // itself stays intact.
    alteredDeflated.crc = crc32(numberedLines(30000)) ^ 1;
    RawEntry sizes = rawEntry("sizes", bytesOf("payload"));
    // The stored data has 7 bytes and the directory claims 8.
    sizes.size = 8;
    RawEntry corrupt = rawEntry("corrupt", bytesOf("payload"), true);
    corrupt.stored = bytesOf("\xFF\xFF\xFF\xFF");
    RawEntry shortInflate = rawEntry("short", numberedLines(30000), true);
    // The stream ends one byte before the declared size.
    shortInflate.size = numberedLines(30000).size() + 1;
    RawEntry longerStream = rawEntry("longer", numberedLines(30000), true);
    // Here the stream holds more than is declared, and the checksum is that of the declared part,
    // so a read that stops at the declared size matches. The text must be longer than pieceSize +
    // 1 bytes, or first() would reach past its end.
    longerStream.size = ZipReader::pieceSize + 1;
    const Bytes text = numberedLines(30000);
    longerStream.crc = crc32(std::span(text).first(ZipReader::pieceSize + 1));
    RawEntry described = rawEntry("described.xml", numberedLines(20000), true);
    described.dataDescriptor = true;
    RawArchive archive = rawArchive({ rawEntry("small.xml", bytesOf("<a/>")), rawEntry("empty", {}),
        rawEntry("large.png", noiseBytes(large, 2)), rawEntry("exact.png", noiseBytes(ZipReader::pieceSize, 3)),
        rawEntry("deflated.xml", numberedLines(30000), true), described, wrongCrc, alteredDeflated, sizes, corrupt,
        shortInflate, longerStream });
    const Bytes bytes = archive.build();
    const ZipReader memory(bytes);
    const ZipReader file = fileReader(bytes);

    EXPECT_EQ(file.entries(), memory.entries());
    // With a file behind it the reader holds no archive in memory, so it has none to hand out and
    // cannot lend stored entries either.
    EXPECT_FALSE(file.archive());
    for (const auto& entry : memory.entries()) {
        SCOPED_TRACE(entry.name);
        EXPECT_FALSE(file.storedData(entry));
        // The result from memory is the reference for the file and for both ways of reading. The
        // entries come from the memory reader and are given to the file reader too, so they must
        // be recognised by their values and not by their address.
        std::optional<ZipReader::Failure> failure = wholeFailure(memory, entry);
        EXPECT_EQ(wholeFailure(file, entry), failure);
        for (const ZipReader* reader : { &memory, &file }) {
            Pieces pieces = piecesOf(*reader, entry);
            EXPECT_EQ(pieces.failure, failure);
            EXPECT_LE(pieces.largest, ZipReader::pieceSize);
            if (!failure) {
                EXPECT_EQ(pieces.joined, memory.data(entry));
                EXPECT_EQ(file.data(entry), pieces.joined);
            }
        }
    }
    // A copy with a changed size no longer equals an entry of the directory, and the reader must
    // report it as not found instead of believing the size.
    ZipReader::Entry forged = *memory.entry("small.xml");
    forged.size = 1'000'000;
    EXPECT_EQ(piecesOf(file, forged).failure, ZipReader::Failure(ReadFailure::notFound, "small.xml"));
}

// The directory is read once; a file changed after that must never give short or altered bytes.
TEST(ZipReaderFile, AFileChangedAfterOpeningIsRefused)
{
    const Bytes picture = noiseBytes(ZipReader::pieceSize * 2 + 5000, 4);
    const Bytes text = numberedLines(30000);
    const Bytes bytes = rawArchive({ rawEntry("word/document.xml", text, true), rawEntry("word/media/image1.png", picture) }).build();
    // An empty expected code means the entry must still be read without a failure after the
    // change.
    struct Case {
        const char* label;
        std::function<void(const std::filesystem::path&)> change;
        std::optional<ReadFailure> document;
        std::optional<ReadFailure> picture;
    };
    // Opening for both input and output keeps the existing content, where output alone would empty
    // the file. Writing at the old end makes the file longer.
    auto overwrite = [](const std::filesystem::path& path, std::int64_t offset, const Bytes& with) {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(offset);
        file.write(reinterpret_cast<const char*>(with.data()), std::streamsize(with.size()));
    };
    // The offset is taken from a reader over the intact bytes. The document lies before the
    // picture, so cuts at or near the picture leave it readable.
    const std::int64_t pictureOffset = ZipReader(bytes).entry("word/media/image1.png")->dataOffset;
    const Case cases[] = {
        { "cut inside the picture", [&](auto& path) { std::filesystem::resize_file(path, pictureOffset + 300000); },
            std::nullopt, ReadFailure::unreadable },
        { "cut before the picture", [&](auto& path) { std::filesystem::resize_file(path, pictureOffset - 10); },
            std::nullopt, ReadFailure::unreadable },
        { "emptied", [](auto& path) { std::filesystem::resize_file(path, 0); }, ReadFailure::unreadable,
            ReadFailure::unreadable },
        { "picture altered in place", [&](auto& path) { overwrite(path, pictureOffset + 270000, bytesOf("xyz")); },
            std::nullopt, ReadFailure::badChecksum },
        { "grown", [&](auto& path) { overwrite(path, std::int64_t(bytes.size()), Bytes(1000, 1)); }, std::nullopt,
            std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ostrel::testing::TemporaryFolder folder;
        auto path = folder / "document.docx";
        folder.write("document.docx", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        ZipReader reader(FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), std::int64_t(bytes.size()));
        // The change must come after the reader has opened the file, and it alters that same file
        // in place. A new file under the same path would leave the open descriptor on the old
        // content.
        c.change(path);
        for (const auto& [name, code] : { std::pair { "word/document.xml", c.document }, std::pair { "word/media/image1.png", c.picture } }) {
            SCOPED_TRACE(name);
            auto failure = piecesOf(reader, *reader.entry(name)).failure;
            EXPECT_EQ(failure ? std::optional(failure->code()) : std::nullopt, code);
            failure = wholeFailure(reader, *reader.entry(name));
            EXPECT_EQ(failure ? std::optional(failure->code()) : std::nullopt, code);
        }
    }
}

TEST(ZipReaderFile, ReadsOnlyTheGivenSize)
{
    Bytes bytes = rawArchive({ rawEntry("a", bytesOf("abc")) }).build();
    Bytes grown = bytes;
    // If the reader looked at the whole file, these four bytes would follow the end record and the
    // archive would be refused.
    grown.insert(grown.end(), { 'j', 'u', 'n', 'k' });
    // The first `size` bytes are the archive, whatever follows them in the file.
    ostrel::testing::TemporaryFolder folder;
    auto path = folder.write("a.zip", std::string_view(reinterpret_cast<const char*>(grown.data()), grown.size()));
    ZipReader reader(FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), std::int64_t(bytes.size()));
    EXPECT_EQ(reader.data("a"), bytesOf("abc"));
    // A size the file does not reach.
    auto failure = [&] {
        // The size is 100 bytes more than the file has, and the constructor itself must fail. An
        // empty result means that it opened.
        try {
            ZipReader(FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), std::int64_t(grown.size()) + 100);
        } catch (const ZipReader::Failure& caught) {
            return std::optional(caught.code());
        }
        return std::optional<ReadFailure>();
    }();
    EXPECT_EQ(failure, ReadFailure::unreadable);
}

// A picture's first bytes tell its format: they come without reading the rest, so only an entry
// no longer than them has its CRC-32 checked.
TEST(ZipReaderFile, HeadsAreTheFirstBytes)
{
    const Bytes text = numberedLines(30000);
    RawEntry wrongCrc = rawEntry("crc.png", noiseBytes(ZipReader::pieceSize * 2, 5));
    // The checksum is wrong, but the entry is far longer than the 512 bytes asked for, so its head
    // must still be returned.
    wrongCrc.crc = 7;
    RawEntry smallWrongCrc = rawEntry("small-crc.png", noiseBytes(100, 6));
    smallWrongCrc.crc = 7;
    RawEntry sizes = rawEntry("sizes", noiseBytes(2000, 7));
    // Stored data of 2,000 bytes against 2,001 declared is refused even though the head would fit.
    sizes.size = 2001;
    RawEntry corrupt = rawEntry("corrupt", text, true);
    corrupt.stored = bytesOf("\xFF\xFF\xFF\xFF");
    RawEntry shortInflate = rawEntry("short", text, true);
    // The missing byte would show only at the end of the stream, which a head of 512 bytes does
    // not reach, so this entry is expected to succeed.
    shortInflate.size = text.size() + 1;
    const std::vector<RawEntry> entries = { rawEntry("large.png", noiseBytes(ZipReader::pieceSize * 2, 8)), rawEntry("deflated.xml", text, true),
        rawEntry("tiny", bytesOf("abc")), rawEntry("empty", {}), wrongCrc, smallWrongCrc, sizes, corrupt, shortInflate };
    // Entries not listed here must return their head.
    const std::map<std::string, std::optional<ReadFailure>> failures = {
        { "small-crc.png", ReadFailure::badChecksum },
        { "sizes", ReadFailure::badData },
        { "corrupt", ReadFailure::badData },
    };
    const Bytes bytes = rawArchive(entries).build();
    const ZipReader memory(bytes);
    const ZipReader file = fileReader(bytes);
    for (const RawEntry& raw : entries) {
        SCOPED_TRACE(raw.name);
        const auto failure = failures.contains(raw.name) ? failures.at(raw.name) : std::nullopt;
        // An entry shorter than 512 bytes gives what it has: 3 bytes for "tiny" and none for
        // "empty".
        const Bytes expected(raw.data.begin(), raw.data.begin() + std::ptrdiff_t(std::min<std::size_t>(raw.data.size(), 512)));
        for (const ZipReader* reader : { &memory, &file }) {
            try {
                EXPECT_EQ(reader->head(*memory.entry(raw.name), 512), expected);
                // Reached only when head returned, so it fails if a refusal was expected.
                EXPECT_FALSE(failure);
            } catch (const ZipReader::Failure& caught) {
                EXPECT_EQ(std::optional(caught.code()), failure);
            }
        }
    }
}
