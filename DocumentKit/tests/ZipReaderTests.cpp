/*
 * Checks on small hand-made archives which ones the reader opens, which it refuses and with what
 * failure. Tests set fields of RawEntry and RawArchive, build the bytes and pass them to a reader
 * or to openFailure, which tries a file as well as memory. Damage to the directory, the headers or
 * the layout is expected to show when the reader is constructed; damage to an entry's content
 * shows only when that entry is read. Field changes must be made before build, while tests that
 * alter finished bytes compute their offsets from the fixed sizes of the zip records.
 */
#include <DocumentKit/ZipReader.h>

#include <DocumentKit/Crc32.h>

#include "ZipTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ostrel;
using ostrel::testing::bytesOf;
using ostrel::testing::RawArchive;
using ostrel::testing::RawEntry;
using ostrel::testing::textOf;
using ReadFailure = ZipReader::Failure::Code;

namespace {

// Returns the refusal from memory after comparing it with the one from a file. If only the file
// opens, that comparison fails; if memory opens, the test is marked as failed and a placeholder
// comes back.
ZipReader::Failure openFailure(const Bytes& archive, const ZipReader::Limits& limits = ZipReader::Limits::standard)
{
    // Read from a file, the archive must be refused for the same reason as in memory.
    std::optional<ZipReader::Failure> fromFile;
    try {
        (void)ostrel::testing::fileReader(archive, limits);
    } catch (const ZipReader::Failure& failure) {
        fromFile = failure;
    }
    try {
        ZipReader reader(archive, limits);
    } catch (const ZipReader::Failure& failure) {
        EXPECT_EQ(fromFile, failure) << "from a file";
        return failure;
    }
    ADD_FAILURE() << "archive opened";
    return ZipReader::Failure(ReadFailure::notAnArchive, "(opened)");
}

// Reads an entry by name and returns the refusal. When the read succeeds, the test is marked as
// failed and goes on with a placeholder.
ZipReader::Failure dataFailure(const ZipReader& reader, std::string_view name)
{
    try {
        (void)reader.data(name);
    } catch (const ZipReader::Failure& failure) {
        return failure;
    }
    ADD_FAILURE() << "entry extracted";
    return ZipReader::Failure(ReadFailure::notAnArchive, "(extracted)");
}

RawEntry textEntry(std::string name, std::string_view text, bool deflate = false)
{
    return rawEntry(std::move(name), bytesOf(text), deflate);
}

// Allows 2,000 entries, 100,000,000 bytes for one entry and 400,000,000 in total. The ratio limit
// of 2^40 is out of reach for these sizes, so entries declaring huge sizes over a single stored
// byte can test the size limits alone.
const ZipReader::Limits noRatio { 2000, 100'000'000, 400'000'000, std::int64_t(1) << 40, 1'000'000 };

}

TEST(ZipReader, ReadsStoredAndDeflatedEntriesInDirectoryOrder)
{
    std::string long_text(5000, 'x');
    Bytes archive = rawArchive({ textEntry("b.txt", "hello"), textEntry("a/long.txt", long_text, true),
                                  textEntry("empty", "") })
                        .build();
    ZipReader reader(archive);
    ASSERT_EQ(reader.entries().size(), 3u);
    EXPECT_EQ(reader.entries()[0].name, "b.txt");
    EXPECT_EQ(reader.entries()[1].method, 8);
    EXPECT_EQ(reader.entries()[1].size, 5000);
    EXPECT_LT(reader.entries()[1].compressedSize, 100);
    // The first local header is at offset 0 and has 30 fixed bytes, followed by the 5 bytes of
    // "b.txt", so the data starts at 35.
    EXPECT_EQ(reader.entries()[0].dataOffset, 30 + 5);
    EXPECT_EQ(textOf(reader.data("b.txt")), "hello");
    EXPECT_EQ(textOf(reader.data("A/LONG.TXT")), long_text);
    EXPECT_TRUE(reader.data("empty").empty());
    // Lookup ignores case, but the entry keeps the spelling of the archive. A failed lookup
    // reports the name as it was asked for.
    ASSERT_TRUE(reader.entry("B.Txt"));
    EXPECT_EQ(reader.entry("B.Txt")->name, "b.txt");
    EXPECT_FALSE(reader.entry("c.txt"));
    EXPECT_EQ(dataFailure(reader, "C.txt"), ZipReader::Failure(ReadFailure::notFound, "C.txt"));
}

TEST(ZipReader, FindsTheEndRecord)
{
    // An end record takes 22 bytes, so 21 bytes cannot hold one.
    Bytes tiny(21, 0);
    EXPECT_EQ(openFailure(tiny), ZipReader::Failure(ReadFailure::notAnArchive));
    EXPECT_EQ(openFailure(Bytes {}), ZipReader::Failure(ReadFailure::notAnArchive));

    RawArchive empty;
    Bytes endOnly = empty.build();
    // An archive without entries is nothing but its end record.
    ASSERT_EQ(endOnly.size(), 22u);
    EXPECT_TRUE(ZipReader(endOnly).entries().empty());

    RawArchive longComment = rawArchive({ textEntry("a", "1") });
    // The comment length is a 16-bit field, so 65,535 bytes is the longest comment and puts the
    // record as far from the end as it can be.
    longComment.comment = std::string(65535, 'c');
    EXPECT_EQ(ZipReader(longComment.build()).entries().size(), 1u);

    RawArchive trailing = rawArchive({ textEntry("a", "1") });
    // The comment length in the record is 0, yet four bytes follow, so the record does not end
    // where the archive ends.
    trailing.trailing = bytesOf("junk");
    EXPECT_EQ(openFailure(trailing.build()), ZipReader::Failure(ReadFailure::notAnArchive));

    // A comment holding a record signature whose length field does not reach the end.
    RawArchive decoy = rawArchive({ textEntry("a", "1") });
    // The signature and 18 zero bytes form a complete 22-byte record with a comment length of 0,
    // but "tail" follows it. A search from the end meets this one first and must go on to the real
    // record.
    decoy.comment = std::string("PK\x05\x06", 4) + std::string(18, '\0') + "tail";
    ZipReader reader(decoy.build());
    EXPECT_EQ(textOf(reader.data("a")), "1");

    // Only a 65,535-byte comment is searched past: a record further up is not found.
    RawArchive buried = rawArchive({ textEntry("a", "1") });
    buried.comment = std::string(100, 'c');
    Bytes bytes = buried.build();
    // The 70,000 bytes added after building are more than the longest comment, which puts the real
    // record out of reach.
    bytes.insert(bytes.end(), 70000, 'z');
    EXPECT_EQ(openFailure(bytes), ZipReader::Failure(ReadFailure::notAnArchive));
}

TEST(ZipReader, RefusesSplitArchives)
{
    struct Case {
        const char* label;
        std::function<void(RawArchive&)> change;
    };
    // Each change makes one field speak of a second disk: in the end record, in the Zip64 locator
    // or record, or in an entry. An archive in one part numbers its disk 0 and counts 1 disk in
    // the locator.
    const Case cases[] = {
        { "end record disk", [](RawArchive& a) { a.diskNumber = 1; } },
        { "directory disk", [](RawArchive& a) { a.directoryDisk = 1; } },
        { "zip64 locator disks", [](RawArchive& a) { a.zip64End = true; a.zip64Disks = 2; } },
        { "zip64 record disk", [](RawArchive& a) { a.zip64End = true; a.diskNumber = 1; } },
        { "entry disk start", [](RawArchive& a) { a.entries[0].diskStart = 1; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RawArchive archive = rawArchive({ textEntry("a", "1") });
        c.change(archive);
        EXPECT_EQ(openFailure(archive.build()), ZipReader::Failure(ReadFailure::multipleDisks));
    }
}

TEST(ZipReader, ReadsZip64RecordsAndExtraFields)
{
    RawArchive archive = rawArchive({ textEntry("big.xml", std::string(3000, 'q'), true), textEntry("small", "s") });
    // Only the first entry gets its sizes through the extra field, so both forms must be read from
    // one directory.
    archive.entries[0].zip64 = true;
    archive.zip64End = true;
    ZipReader reader(archive.build());
    ASSERT_EQ(reader.entries().size(), 2u);
    EXPECT_EQ(reader.entries()[0].size, 3000);
    EXPECT_EQ(textOf(reader.data("big.xml")), std::string(3000, 'q'));
    EXPECT_EQ(textOf(reader.data("small")), "s");
}

TEST(ZipReader, RefusesDamagedZip64Values)
{
    struct Case {
        const char* label;
        std::function<void(Bytes&)> change;
    };
    // Each call builds the same bytes, so offsets computed from one build fit the next, and each
    // case damages a fresh copy.
    auto build = [] {
        RawArchive archive = rawArchive({ textEntry("a", "abc") });
        archive.entries[0].zip64 = true;
        archive.zip64End = true;
        return archive.build();
    };
    // The archive ends with the 56-byte Zip64 record, the 20-byte locator and the 22-byte end
    // record, so both offsets are counted back from the end.
    const std::size_t locator = build().size() - 22 - 20;
    const std::size_t record = locator - 56;
    // The local part is 30 + 1 + 20 + 3 = 54 bytes, where the directory begins. Another 46 + 1 + 4
    // lead to 105, the first value of the entry's Zip64 extra field.
    const std::size_t extraData = 30 + 1 + 20 + 3 + 46 + 1 + 4; // body, then record, name, extra header
    // Numbers are little-endian, so setting byte 6 of an 8-byte value to 0x20 adds 2^53. The
    // directory offset gets a low byte of 240 instead of 54. The byte two before extraData is the
    // field's length, and 8 leaves room for one value where two sizes are needed.
    const Case cases[] = {
        { "record signature", [=](Bytes& b) { b[record] = 'X'; } },
        { "record offset out of range", [=](Bytes& b) { b[locator + 8 + 3] = 0x7F; } },
        { "entry count of 2^53", [=](Bytes& b) { b[record + 32 + 6] = 0x20; } },
        { "directory past the end", [=](Bytes& b) { b[record + 48] = 0xF0; } },
        { "extra size of 2^53", [=](Bytes& b) { b[extraData + 6] = 0x20; } },
        { "extra field too short", [=](Bytes& b) { b[extraData - 2] = 8; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Bytes bytes = build();
        c.change(bytes);
        EXPECT_EQ(openFailure(bytes).code(), ReadFailure::truncated);
    }
}

TEST(ZipReader, CountsEntriesBeforeReadingThem)
{
    RawArchive saturated;
    // The value 0xFFFF usually refers to a Zip64 record, but this archive has none, so it must be
    // taken as a count of 65,535 and exceed the limit.
    saturated.declaredCount = 0xFFFF;
    EXPECT_EQ(openFailure(saturated.build()), ZipReader::Failure(ReadFailure::tooManyEntries, {}, 65535));

    std::vector<RawEntry> entries;
    // Exactly 2,000 entries are still accepted; the limit is inclusive.
    for (int i = 0; i < 2000; ++i)
        entries.push_back(textEntry("e" + std::to_string(i), ""));
    RawArchive exactly = rawArchive(entries);
    EXPECT_EQ(ZipReader(exactly.build()).entries().size(), 2000u);

    RawArchive declared = rawArchive({ textEntry("a", "") });
    // The archive holds one entry but declares 2,001. The failure carries the declared number, so
    // the refusal rests on the count and not on the entries found.
    declared.declaredCount = 2001;
    EXPECT_EQ(openFailure(declared.build()), ZipReader::Failure(ReadFailure::tooManyEntries, {}, 2001));
}

TEST(ZipReader, EnforcesSizeTotalAndRatioLimits)
{
    // Makes an entry whose declared size is independent of the bytes it stores. Opening does not
    // compare the two for a stored entry; that happens when the data is read.
    auto declared = [](std::string name, std::uint64_t size, std::size_t stored) {
        RawEntry entry = textEntry(std::move(name), std::string(stored, 'x'));
        entry.size = size;
        return entry;
    };
    struct Case {
        const char* label;
        std::vector<RawEntry> entries;
        ZipReader::Limits limits;
        std::optional<ZipReader::Failure> failure;
    };
    // Four entries of 90,000,000 make 360,000,000 and fit; the fifth brings 450,000,000. The ratio
    // is checked only above 1,000,000 bytes and uses whole quotients: 1,000,001 / 4999 is 200.04,
    // counts as 200 and passes, while 1,000,001 / 4975 is 201.005 and is refused. Zero stored
    // bytes must be refused without dividing by them.
    const Case cases[] = {
        { "entry at the size limit", { declared("a", 100'000'000, 1) }, noRatio, std::nullopt },
        { "entry past the size limit", { declared("a", 100'000'001, 1) }, noRatio,
            ZipReader::Failure(ReadFailure::entryTooLarge, "a") },
        { "total past the limit", { declared("a", 90'000'000, 1), declared("b", 90'000'000, 1),
                                      declared("c", 90'000'000, 1), declared("d", 90'000'000, 1),
                                      declared("e", 90'000'000, 1) },
            noRatio, ZipReader::Failure(ReadFailure::totalTooLarge) },
        { "at the ratio floor", { declared("a", 1'000'000, 1) }, ZipReader::Limits::standard, std::nullopt },
        { "quotient 200", { declared("a", 1'000'001, 5000) }, ZipReader::Limits::standard, std::nullopt },
        { "quotient 200 truncated", { declared("a", 1'000'001, 4999) }, ZipReader::Limits::standard, std::nullopt },
        { "quotient 201", { declared("a", 1'000'001, 4975) }, ZipReader::Limits::standard,
            ZipReader::Failure(ReadFailure::ratioTooHigh, "a") },
        { "empty stored data", { declared("a", 2'000'000, 0) }, ZipReader::Limits::standard,
            ZipReader::Failure(ReadFailure::ratioTooHigh, "a") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Bytes bytes = rawArchive(c.entries).build();
        if (c.failure)
            EXPECT_EQ(openFailure(bytes, c.limits), *c.failure);
        else
            EXPECT_NO_THROW(ZipReader(bytes, c.limits));
    }
}

TEST(ZipReader, RefusesARealCompressionBomb)
{
    RawEntry zeros;
    zeros.name = "word/document.xml";
    // Three million zeros are above the 1,000,000 bytes where the ratio starts to count, and
    // deflate shrinks them far beyond 200 to 1. The refusal comes at opening, from the declared
    // sizes, with nothing inflated.
    zeros.data = Bytes(3'000'000, 0);
    zeros.deflate = true;
    EXPECT_EQ(openFailure(rawArchive({ zeros }).build()), ZipReader::Failure(ReadFailure::ratioTooHigh, "word/document.xml"));
}

TEST(ZipReader, RefusesEncryptedAndUnsupportedEntries)
{
    struct Case {
        const char* label;
        std::uint16_t flags;
        std::uint16_t method;
        std::optional<ZipReader::Failure> failure;
    };
    // The AES case sets the encryption flag together with method 99 and expects the encryption
    // failure, so flags must be tested before the method. Otherwise it would be reported as an
    // unsupported method.
    const Case cases[] = {
        { "data descriptor only", 0x0008, 0, std::nullopt },
        { "utf-8 names", 0x0800, 0, std::nullopt },
        { "traditional encryption", 0x0001, 0, ZipReader::Failure(ReadFailure::encrypted, "x") },
        { "strong encryption", 0x0040, 0, ZipReader::Failure(ReadFailure::encrypted, "x") },
        { "masked directory", 0x2000, 0, ZipReader::Failure(ReadFailure::encrypted, "x") },
        { "AES", 0x0001, 99, ZipReader::Failure(ReadFailure::encrypted, "x") },
        { "bzip2", 0, 12, ZipReader::Failure(ReadFailure::unsupportedMethod, "x", 12) },
        { "lzma", 0, 14, ZipReader::Failure(ReadFailure::unsupportedMethod, "x", 14) },
        { "deflate64", 0, 9, ZipReader::Failure(ReadFailure::unsupportedMethod, "x", 9) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RawEntry entry = textEntry("x", "data");
        entry.flags = c.flags;
        entry.method = c.method;
        Bytes bytes = rawArchive({ entry }).build();
        if (c.failure)
            EXPECT_EQ(openFailure(bytes), *c.failure);
        else
            EXPECT_EQ(textOf(ZipReader(bytes).data("x")), "data");
    }
}

TEST(ZipReader, ReadsEntriesWithDataDescriptors)
{
    // A descriptor stands between the data of the first entry and the header of the second, so the
    // reader must accept a gap there, after deflated and after stored data.
    RawArchive archive = rawArchive({ textEntry("a.xml", std::string(400, 'a'), true), textEntry("b.xml", "bb") });
    for (RawEntry& entry : archive.entries)
        entry.dataDescriptor = true;
    ZipReader reader(archive.build());
    EXPECT_EQ(textOf(reader.data("a.xml")), std::string(400, 'a'));
    EXPECT_EQ(textOf(reader.data("b.xml")), "bb");
}

TEST(ZipReader, ComparesLocalHeadersWithTheDirectory)
{
    struct Case {
        const char* label;
        std::function<void(RawEntry&)> change;
        ReadFailure code;
    };
    // The longer local name begins with the directory's name, so comparing only that many bytes
    // would miss it. In the last case both sizes become 1,000 in an archive of 30 + 17 + 13 + 46 +
    // 17 + 22 = 145 bytes, leaving the end of the data as the only fault.
    const Case cases[] = {
        { "name differs in case", [](RawEntry& e) { e.localName = "Word/document.xml"; }, ReadFailure::headerMismatch },
        { "method differs", [](RawEntry& e) { e.localMethod = 8; }, ReadFailure::headerMismatch },
        { "offset past the end", [](RawEntry& e) { e.headerOffset = 1'000'000; }, ReadFailure::headerMismatch },
        { "offset not at a header", [](RawEntry& e) { e.headerOffset = 3; }, ReadFailure::headerMismatch },
        { "longer local name", [](RawEntry& e) { e.localName = "word/document.xmlx"; }, ReadFailure::headerMismatch },
        { "data past the end", [](RawEntry& e) { e.compressedSize = 1'000; e.size = 1'000; }, ReadFailure::truncated },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RawEntry entry = textEntry("word/document.xml", "<w:document/>");
        c.change(entry);
        ZipReader::Failure failure = openFailure(rawArchive({ entry }).build());
        EXPECT_EQ(failure.code(), c.code);
        if (c.code == ReadFailure::headerMismatch) {
            EXPECT_EQ(failure.name(), "word/document.xml");
        }
    }
}

TEST(ZipReader, RefusesNamesThatDifferOnlyInCase)
{
    struct Case {
        const char* first;
        const char* second;
    };
    // The comparison must go beyond ASCII: the second and third pairs are Latin and Greek letters
    // given as UTF-8 bytes. The failure names the later of the two entries.
    const Case cases[] = {
        { "word/document.xml", "WORD/Document.XML" },
        { "media/\xC3\x84pfel.png", "media/\xC3\xA4pfel.png" }, // Ä and ä
        { "\xCE\xA3.txt", "\xCF\x83.txt" }, // Σ and σ
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        Bytes bytes = rawArchive({ textEntry(c.first, "1"), textEntry(c.second, "2") }).build();
        EXPECT_EQ(openFailure(bytes), ZipReader::Failure(ReadFailure::duplicateName, c.second));
    }
    ZipReader reader(rawArchive({ textEntry("media/\xC3\x84pfel.png", "1") }).build());
    // Lookup must fold case in the same way as the duplicate check, or a name counted as equal
    // there could not be found here.
    EXPECT_TRUE(reader.entry("MEDIA/\xC3\xA4PFEL.PNG"));
}

TEST(ZipReader, ReplacesInvalidNameBytes)
{
    ZipReader reader(rawArchive({ textEntry("bad\xFFname", "1") }).build());
    // The byte 0xFF cannot occur in UTF-8 and becomes U+FFFD, the three bytes EF BF BD. The entry
    // must still open and read, although its name now differs from the bytes in the headers.
    EXPECT_EQ(reader.entries()[0].name, "bad\xEF\xBF\xBDname");
    EXPECT_EQ(textOf(reader.data(reader.entries()[0])), "1");
}

TEST(ZipReader, RefusesOverlappingEntries)
{
    // The first entry's data runs one byte into the second local header.
    RawArchive oneByte = rawArchive({ textEntry("a", "abc"), textEntry("b", "def") });
    // Both sizes are raised to 4 while only 3 bytes are stored, so the claimed range ends inside
    // the next header.
    oneByte.entries[0].stored = bytesOf("abc");
    oneByte.entries[0].compressedSize = 4;
    oneByte.entries[0].size = 4;
    EXPECT_EQ(openFailure(oneByte.build()), ZipReader::Failure(ReadFailure::overlapping, "a"));

    // The last entry's data runs into the central directory.
    RawArchive intoDirectory = rawArchive({ textEntry("a", "abc") });
    intoDirectory.entries[0].compressedSize = 4;
    intoDirectory.entries[0].size = 4;
    EXPECT_EQ(openFailure(intoDirectory.build()), ZipReader::Failure(ReadFailure::overlapping, "a"));

    // A bomb whose entries all reuse the data of the entries after them.
    std::vector<RawEntry> entries;
    for (int i = 0; i < 10; ++i)
        entries.push_back(textEntry("f" + std::to_string(i), "data"));
    Bytes honest = rawArchive(entries).build();
    // Each entry takes 30 + 2 + 4 = 36 bytes, so the ten bodies end at 360.
    std::size_t bodyEnd = 10 * (30 + 2 + 4);
    RawArchive bomb = rawArchive(entries);
    for (int i = 0; i < 10; ++i) {
        // Entry i begins at 36 * i and its data 32 bytes later. Entry 0 thus claims 360 - 32 = 328
        // bytes, which covers the nine entries behind it, and entry 8 claims 360 - 320 = 40.
        std::size_t dataStart = std::size_t(i) * 36 + 32;
        bomb.entries[std::size_t(i)].compressedSize = bodyEnd - dataStart;
        bomb.entries[std::size_t(i)].size = bodyEnd - dataStart;
    }
    // The last entry keeps its real 4 bytes, from 356 to 360, so it overlaps nothing itself.
    bomb.entries[9].compressedSize = 4;
    bomb.entries[9].size = 4;
    EXPECT_EQ(openFailure(bomb.build()).code(), ReadFailure::overlapping);
    // The same entries with honest sizes must open, which shows that the refusal is due to the
    // sizes alone.
    EXPECT_EQ(ZipReader(honest).entries().size(), 10u);
}

TEST(ZipReader, VerifiesExtractedData)
{
    RawEntry wrongCrc = textEntry("crc", "payload");
    wrongCrc.crc = 1;
    RawEntry sizes = textEntry("sizes", "payload");
    sizes.size = 8;
    RawEntry corrupt = textEntry("corrupt", "payload", true);
    // Replaces the compressed stream with bytes that cannot be inflated: their first bits select a
    // block type that deflate reserves.
    corrupt.stored = bytesOf("\xFF\xFF\xFF\xFF");
    RawEntry shortInflate = textEntry("short", "payload", true);
    shortInflate.size = 20;
    RawEntry emptyDeflated;
    emptyDeflated.name = "empty";
    emptyDeflated.method = 8;
    // The entry has no content, so these bytes must not be inflated; reading gives an empty
    // result. The checksum is still compared, which is why the copy with checksum 5 is refused.
    emptyDeflated.stored = bytesOf("garbage");
    RawEntry emptyWrongCrc = emptyDeflated;
    emptyWrongCrc.name = "empty-crc";
    emptyWrongCrc.crc = 5;
    // The archive opens in spite of its damaged entries, and each one fails on its own when it is
    // read.
    ZipReader reader(rawArchive({ wrongCrc, sizes, corrupt, shortInflate, emptyDeflated, emptyWrongCrc }).build());

    EXPECT_EQ(dataFailure(reader, "crc"), ZipReader::Failure(ReadFailure::badChecksum, "crc"));
    EXPECT_EQ(dataFailure(reader, "sizes"), ZipReader::Failure(ReadFailure::badData, "sizes"));
    EXPECT_EQ(dataFailure(reader, "corrupt"), ZipReader::Failure(ReadFailure::badData, "corrupt"));
    EXPECT_EQ(dataFailure(reader, "short"), ZipReader::Failure(ReadFailure::badData, "short"));
    EXPECT_TRUE(reader.data("empty").empty());
    EXPECT_EQ(dataFailure(reader, "empty-crc"), ZipReader::Failure(ReadFailure::badChecksum, "empty-crc"));
}

TEST(ZipReader, LendsStoredEntriesWhereTheArchiveHoldsThem)
{
    RawEntry wrongCrc = textEntry("crc", "payload");
    wrongCrc.crc = 1;
    RawEntry sizes = textEntry("sizes", "payload");
    sizes.size = 8;
    ZipReader reader(
        rawArchive({ textEntry("stored", "payload"), textEntry("deflated", std::string(5000, 'x'), true), wrongCrc, sizes })
            .build());

    auto stored = reader.storedData(*reader.entry("stored"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(std::string(stored->begin(), stored->end()), "payload");
    const Bytes& archive = *reader.archive();
    // The lent range must lie within the archive's own bytes, which proves that it is a view and
    // not a copy. It is therefore usable only as long as those bytes are kept.
    EXPECT_GE(stored->data(), archive.data());
    EXPECT_LE(stored->data() + stored->size(), archive.data() + archive.size());
    // A deflated entry does not exist uncompressed in the archive, so there is nothing to lend.
    EXPECT_FALSE(reader.storedData(*reader.entry("deflated")));

    // Lending skips the copy but not the checks: size and checksum must give the same failures as
    // data does.
    auto failure = [&](std::string_view name) {
        try {
            (void)reader.storedData(*reader.entry(name));
        } catch (const ZipReader::Failure& caught) {
            return caught;
        }
        ADD_FAILURE() << "entry lent";
        return ZipReader::Failure(ReadFailure::notAnArchive, "(lent)");
    };
    EXPECT_EQ(failure("crc"), ZipReader::Failure(ReadFailure::badChecksum, "crc"));
    EXPECT_EQ(failure("sizes"), ZipReader::Failure(ReadFailure::badData, "sizes"));
    // A changed copy of an entry would describe a range far past the archive's end, and must be
    // refused.
    ZipReader::Entry forged = *reader.entry("stored");
    forged.size = 1'000'000;
    EXPECT_THROW((void)reader.storedData(forged), ZipReader::Failure);
}

TEST(ZipReader, StopsInflatingAtTheDeclaredSize)
{
    // Declared smaller than the stream: the buffer is never grown; the checksum decides.
    RawEntry entry = textEntry("a", "abcdefgh", true);
    // The stream yields 8 bytes, but 4 are declared and the checksum is that of "abcd", so the
    // read succeeds with just those 4.
    entry.size = 4;
    entry.crc = crc32(bytesOf("abcd"));
    ZipReader reader(rawArchive({ entry }).build());
    EXPECT_EQ(textOf(reader.data("a")), "abcd");
}

TEST(ZipReader, RefusesEntriesItDidNotRead)
{
    ZipReader reader(rawArchive({ textEntry("a", "abc") }).build());
    // The copy differs from the directory's entry only in its size of 1,000,000,000, and must be
    // refused on that account.
    ZipReader::Entry forged = reader.entries()[0];
    forged.size = 1'000'000'000;
    EXPECT_THROW((void)reader.data(forged), ZipReader::Failure);
}

TEST(ZipReader, DirectoryRecordsMustStayInsideTheDirectory)
{
    // Each directory record is 46 + 1 = 47 bytes, 94 in all. The size field lies 12 bytes into the
    // end record, and at 93 the record of "b" reaches one byte past the declared end.
    Bytes bytes = rawArchive({ textEntry("a", "abc"), textEntry("b", "d") }).build();
    // Shrink the declared directory size by one byte.
    bytes[bytes.size() - 22 + 12] -= 1;
    EXPECT_EQ(openFailure(bytes).code(), ReadFailure::truncated);
}
