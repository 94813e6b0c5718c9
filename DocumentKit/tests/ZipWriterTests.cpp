/*
 * Checks ZipWriter mostly by reading its output back, either through ZipReader or as raw header
 * fields at fixed offsets. Writers get a fixed local date, so two writers given the same content
 * can be compared byte for byte. Refusals go through addFailure, which turns the thrown Failure
 * into a value to compare.
 */
#include <DocumentKit/ZipWriter.h>

#include <DocumentKit/Crc32.h>
#include <DocumentKit/ZipDeflation.h>
#include <DocumentKit/ZipReader.h>

#include "ZipTestSupport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <random>

using namespace ostrel;
using ostrel::testing::bytesOf;
using ostrel::testing::textOf;
using WriteFailure = ZipWriter::Failure::Code;

namespace {

// Converts wall-clock fields in the machine's time zone. tm counts years from 1900 and months from
// 0, so February 2024 becomes 124 and 1; tm_isdst of -1 leaves it to mktime to decide whether
// daylight saving applies.
std::chrono::system_clock::time_point localTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm parts {};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    parts.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&parts));
}

// Returns the Failure that add throws; other exceptions pass through. If add succeeds, ADD_FAILURE
// fails the test without stopping it, and the tooLarge returned is only a filler, so even a caller
// expecting tooLarge fails.
ZipWriter::Failure addFailure(ZipWriter& writer, std::string_view path, const Bytes& data = {})
{
    try {
        writer.add(path, data, ZipWriter::Compress::yes);
    } catch (const ZipWriter::Failure& failure) {
        return failure;
    }
    ADD_FAILURE() << "added " << path;
    return ZipWriter::Failure(WriteFailure::tooLarge);
}

// Little-endian reads without a bounds check: offset + 1 here, and offset + 3 in read32, must lie
// inside bytes.
std::uint16_t read16(const Bytes& bytes, std::size_t offset) { return std::uint16_t(bytes[offset] | bytes[offset + 1] << 8); }
// The upper half is widened to unsigned before the shift, since a uint16_t would be promoted to
// signed int and a set top bit would land in the sign.
std::uint32_t read32(const Bytes& bytes, std::size_t offset) { return read16(bytes, offset) | std::uint32_t(read16(bytes, offset + 2)) << 16; }

}

TEST(ZipWriter, StampsDOSDateAndTime)
{
    struct Case {
        std::chrono::system_clock::time_point date;
        std::uint16_t time;
        std::uint16_t dosDate;
    };
    // Time is hour * 2048 + minute * 32 + second / 2, so 59 seconds become 29 and 1 second becomes
    // 0. Date is (year - 1980) * 512 + month * 32 + day, which makes 2107, at 127, the last year
    // that fits in 7 bits. Dates outside 1980 to 2107 are stamped as midnight on 1 January 1980,
    // 0x0021.
    const Case cases[] = {
        { localTime(2107, 12, 31, 23, 59, 59), 23 * 2048 + 59 * 32 + 29, 127 * 512 + 12 * 32 + 31 },
        { localTime(1980, 1, 1, 0, 0, 1), 0, 0x0021 },
        { localTime(2024, 2, 29, 13, 7, 42), 13 * 2048 + 7 * 32 + 21, 44 * 512 + 2 * 32 + 29 },
        { localTime(1979, 12, 31, 23, 59, 59), 0, 0x0021 },
        { localTime(2108, 1, 1, 0, 0, 0), 0, 0x0021 },
    };
    for (const Case& c : cases) {
        ZipWriter writer(c.date);
        SCOPED_TRACE(c.dosDate);
        EXPECT_EQ(writer.dosTime(), c.time);
        EXPECT_EQ(writer.dosDate(), c.dosDate);
    }
}

TEST(ZipWriter, RefusesUnsafePaths)
{
    struct Case {
        const char* path;
        bool valid;
    };
    // Empty segments, "." and ".." segments and backslashes are refused. Dots are fine as part of
    // a longer name, as in "a..b" or "...".
    const Case cases[] = {
        { "", false }, { "/word/document.xml", false }, { "word/", false }, { "word//document.xml", false },
        { "./a", false }, { "a/../b", false }, { "..", false }, { "a\\b", false },
        { ".rels", true }, { "_rels/.rels", true }, { "a..b/c", true }, { "...", true }, { "word/media/image1.png", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A fresh writer for each case lets count() show that a refused path added nothing.
        ZipWriter writer(localTime(2024, 1, 1, 0, 0, 0));
        if (c.valid) {
            EXPECT_NO_THROW(writer.add(c.path, bytesOf("x"), ZipWriter::Compress::no));
        } else {
            EXPECT_EQ(addFailure(writer, c.path), ZipWriter::Failure(WriteFailure::invalidPath, c.path));
            EXPECT_EQ(writer.count(), 0);
        }
    }
    ZipWriter writer(localTime(2024, 1, 1, 0, 0, 0));
    // One byte more than a 16-bit name length can express. Only the code is compared, which keeps
    // the long path out of the expectation.
    EXPECT_EQ(addFailure(writer, std::string(65536, 'a')).code(), WriteFailure::invalidPath);
}

TEST(ZipWriter, RefusesPathsThatDifferOnlyInCase)
{
    ZipWriter writer(localTime(2024, 1, 1, 0, 0, 0));
    writer.add("word/document.xml", bytesOf("a"), ZipWriter::Compress::yes);
    // The failure carries the path as passed in, not the spelling already in the archive.
    EXPECT_EQ(addFailure(writer, "Word/Document.XML"), ZipWriter::Failure(WriteFailure::duplicatePath, "Word/Document.XML"));
    EXPECT_EQ(writer.count(), 1);
}

TEST(ZipWriter, StoresWhatDeflateCannotShrink)
{
    // A fixed seed gives the same noise on every run, so whether deflate can shrink it does not
    // vary.
    std::mt19937 random(7);
    Bytes noise(4096);
    for (auto& byte : noise)
        byte = std::uint8_t(random());
    ZipWriter writer(localTime(2024, 5, 6, 7, 8, 10));
    writer.add("empty", {}, ZipWriter::Compress::yes);
    writer.add("noise.png", noise, ZipWriter::Compress::yes);
    writer.add("text.xml", bytesOf(std::string(1000, 'w')), ZipWriter::Compress::yes);
    writer.add("plain.xml", bytesOf(std::string(1000, 'w')), ZipWriter::Compress::no);
    Bytes archive = writer.finish();

    ZipReader reader(archive);
    struct Case {
        const char* name;
        int method;
        int version;
    };
    // Method 0 is stored and 8 is deflated, with version needed 10 or 20 to match. "empty" and
    // "noise.png" ask for compression but end up stored, while "plain.xml" would shrink yet stays
    // stored because compression was declined.
    const Case cases[] = { { "empty", 0, 10 }, { "noise.png", 0, 10 }, { "text.xml", 8, 20 }, { "plain.xml", 0, 10 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto entry = reader.entry(c.name);
        // Must be an ASSERT, since the lines below dereference entry.
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->method, c.method);
        EXPECT_EQ(read16(archive, std::size_t(entry->headerOffset) + 4), c.version);
        EXPECT_EQ(read16(archive, std::size_t(entry->headerOffset) + 6), 0); // flags
        EXPECT_EQ(read16(archive, std::size_t(entry->headerOffset) + 10), writer.dosTime());
        EXPECT_EQ(read16(archive, std::size_t(entry->headerOffset) + 12), writer.dosDate());
    }
    EXPECT_EQ(reader.entry("empty")->crc, 0u);
    EXPECT_EQ(reader.data("noise.png"), noise);
    EXPECT_EQ(textOf(reader.data("text.xml")), std::string(1000, 'w'));
}

TEST(ZipWriter, AnEntryInPiecesIsTheEntryJoined)
{
    // Larger than the packer's output steps, compressible and not, with empty pieces between.
    std::mt19937 random(11);
    std::string noise(200'000, ' ');
    for (char& byte : noise)
        byte = char(random());
    std::string text;
    for (int line = 0; text.size() < 3'000'000; ++line)
        text += "<w:p><w:r><w:t>line " + std::to_string(line % 977) + "</w:t></w:r></w:p>";
    // Covers a compressible entry cut at 10 and 2'000'010, incompressible noise cut at 70'000, an
    // entry made only of empty pieces, and one that ends in an empty piece.
    const std::vector<std::vector<std::string>> cases = {
        { text.substr(0, 10), "", text.substr(10, 2'000'000), "", text.substr(2'000'010) },
        { noise.substr(0, 70'000), noise.substr(70'000) },
        { "", "", "" },
        { "tail only", "" },
    };
    const auto date = localTime(2024, 5, 6, 7, 8, 10);
    // Iterates by reference because the spans built below point into these strings, which must
    // outlive the calls that read them.
    for (const auto& pieces : cases) {
        std::string joined;
        std::vector<std::span<const std::uint8_t>> spans;
        for (const std::string& piece : pieces) {
            joined += piece;
            spans.emplace_back(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size());
        }
        SCOPED_TRACE(joined.size());
        for (const auto compress : { ZipWriter::Compress::yes, ZipWriter::Compress::no }) {
            ZipWriter whole(date);
            whole.add("part.xml", bytesOf(joined), compress);
            ZipWriter inPieces(date);
            inPieces.addInPieces("part.xml", spans, compress);
            const Bytes archive = inPieces.finish();
            // Compares whole archives, so headers, method choice and compressed bytes must all
            // match, not just the content read back.
            EXPECT_EQ(archive, whole.finish());
            EXPECT_EQ(textOf(ZipReader(archive).data("part.xml")), joined);
        }
        // Deflated before it is added, its pieces gone: what deflate cannot shrink is inflated
        // again and stored.
        ZipDeflation deflation;
        for (const auto& span : spans)
            deflation.append(span);
        ZipWriter whole(date);
        whole.add("part.xml", bytesOf(joined), ZipWriter::Compress::yes);
        ZipWriter deflated(date);
        deflated.addDeflated("part.xml", std::move(deflation));
        EXPECT_EQ(deflated.finish(), whole.finish());
    }
}

TEST(ZipWriter, WritesTheEmptyArchiveAsAnEndRecord)
{
    ZipWriter writer(localTime(2024, 1, 1, 0, 0, 0));
    Bytes archive = writer.finish();
    // The end record is 22 bytes: a 4-byte signature, then counts, sizes, offset and comment
    // length, all zero when there are no entries.
    Bytes expected { 'P', 'K', 5, 6 };
    expected.resize(22, 0);
    EXPECT_EQ(archive, expected);
}

// finish() does not close the writer: an entry added afterwards appears in the next archive along
// with the earlier ones.
TEST(ZipWriter, FinishesRepeatedlyAndReadsBack)
{
    ZipWriter writer(localTime(2024, 1, 1, 0, 0, 0));
    writer.add("[Content_Types].xml", bytesOf("<Types/>"), ZipWriter::Compress::yes);
    Bytes first = writer.finish();
    // The literal is split because a hex escape takes every hex digit that follows; unsplit, the
    // "d" of "dia" would join \xA9.
    writer.add("word/m\xC3\xA9" "dia.png", bytesOf("png"), ZipWriter::Compress::no);
    Bytes second = writer.finish();
    EXPECT_EQ(ZipReader(first).entries().size(), 1u);
    ZipReader reader(second);
    ASSERT_EQ(reader.entries().size(), 2u);
    EXPECT_EQ(reader.entries()[1].name, "word/m\xC3\xA9" "dia.png");
    // Lookup ignores case: the entry was added as "[Content_Types].xml".
    EXPECT_EQ(textOf(reader.data("[content_types].xml")), "<Types/>");
    // Every flag word is 0, even for a path outside ASCII.
    EXPECT_EQ(read16(second, std::size_t(reader.entries()[1].headerOffset) + 6), 0);
    // Without an archive comment the end record is exactly the last 22 bytes.
    EXPECT_EQ(read32(second, second.size() - 22), 0x06054B50u);
}

TEST(ZipWriter, StopsAtTheClassicEntryCount)
{
    ZipWriter writer(localTime(2024, 1, 1, 0, 0, 0));
    // 65535 is the largest count that fits the end record's 16-bit field. Empty entries keep the
    // archive small, so the count is the limit that is reached.
    for (int i = 0; i < 65535; ++i)
        writer.add("f" + std::to_string(i), {}, ZipWriter::Compress::no);
    EXPECT_EQ(addFailure(writer, "last"), ZipWriter::Failure(WriteFailure::tooLarge));
    // The refused path stays recorded.
    EXPECT_EQ(addFailure(writer, "LAST").code(), WriteFailure::duplicatePath);
    // The two refusals leave the writer usable, and the archive still holds the 65535 accepted
    // entries.
    EXPECT_EQ(ZipReader(writer.finish(), { 70000, 1, 1, 1, 1 }).entries().size(), 65535u);
}
