/*
 * Opens a zip archive by checking its whole directory first, then hands out entry data by name or
 * by entry. Opening finds the end record, follows it to the directory, reads each central record
 * against its local header, and applies the limits and the overlap check; the first failure
 * throws, so no reader exists for a refused archive. Lookups go through m_byName, which maps
 * lower-cased names to indexes in m_entries. Reading data relies on the ranges and sizes
 * established at opening, and checks sizes and checksums of in-memory entries when they are read.
 */
#include <DocumentKit/ZipReader.h>

#include <DocumentKit/Crc32.h>

#include "RawInflatePrivate.h"
#include "UnicodePrivate.h"
#include "ZipArchiveBytesPrivate.h"

#include <PlatformKit/FileDescriptor.h>

#include <algorithm>
#include <limits>

namespace ostrel {

namespace {

using ReadFailure = ZipReader::Failure::Code;
using zipdetail::ArchiveBytes;

// The signatures are written as read32 returns them, low byte first: 0x04034B50 is 50 4B 03 04 in
// the archive.
constexpr std::uint32_t localHeaderSignature = 0x04034B50;
constexpr std::uint32_t centralHeaderSignature = 0x02014B50;
constexpr std::uint32_t endSignature = 0x06054B50;
constexpr std::uint32_t zip64LocatorSignature = 0x07064B50;
constexpr std::uint32_t zip64EndSignature = 0x06064B50;
constexpr std::int64_t endRecordSize = 22;
constexpr std::int64_t maximumCommentLength = 0xFFFF;
constexpr std::uint16_t encryptionFlags = 0x2041; // encrypted, strong encryption, masked directory

// The number is the entry count for tooManyEntries and the method for unsupportedMethod; the other
// messages ignore it.
std::string describe(ReadFailure code, const std::string& name, std::int64_t number)
{
    auto named = [&](const std::string& text) { return std::string("Zip: ") + text + ": " + name; };
    switch (code) {
    case ReadFailure::tooManyEntries: return "Zip: too many entries: " + std::to_string(number);
    case ReadFailure::entryTooLarge: return named("entry too large");
    case ReadFailure::ratioTooHigh: return named("compression ratio too high");
    case ReadFailure::encrypted: return named("entry is encrypted");
    case ReadFailure::unsupportedMethod: return named("unsupported compression method " + std::to_string(number));
    case ReadFailure::headerMismatch: return named("local header does not match the directory");
    case ReadFailure::overlapping: return named("entry overlaps the next one");
    case ReadFailure::duplicateName: return named("duplicate entry name");
    case ReadFailure::badData: return named("entry data is corrupt");
    case ReadFailure::badChecksum: return named("entry checksum does not match");
    case ReadFailure::notFound: return named("no such entry");
    case ReadFailure::notAnArchive: return "Zip: not a zip archive";
    case ReadFailure::truncated: return "Zip: archive is truncated or damaged";
    case ReadFailure::multipleDisks: return "Zip: archives split over several disks are not supported";
    case ReadFailure::totalTooLarge: return "Zip: archive expands to too many bytes";
    case ReadFailure::unreadable: return "Zip: the archive file could not be read";
    }
    return "Zip: failure";
}

std::int64_t findEndRecord(ArchiveBytes& archive)
{
    std::int64_t count = archive.length();
    if (count < endRecordSize)
        throw ZipReader::Failure(ReadFailure::notAnArchive);
    // The end record is followed only by a comment of at most 65535 bytes, so the search covers no
    // more than the last 65557 bytes.
    std::int64_t lowest = std::max<std::int64_t>(0, count - endRecordSize - maximumCommentLength);
    for (std::int64_t candidate = count - endRecordSize; candidate >= lowest; --candidate) {
        if (archive.read32(candidate) != endSignature)
            continue;
        // The signature may also occur by chance inside the comment, so the record's own comment
        // length must lead exactly to the end of the archive. In 1000 bytes with a 10-byte
        // comment, the record at 968 fits: 968 + 22 + 10 = 1000.
        if (candidate + endRecordSize + archive.read16(candidate + 20) == count)
            return candidate;
    }
    throw ZipReader::Failure(ReadFailure::notAnArchive);
}

struct Directory {
    std::int64_t count = 0;
    std::int64_t size = 0;
    std::int64_t offset = 0;
};

Directory readDirectoryLocation(ArchiveBytes& archive, std::int64_t end)
{
    if (archive.read16(end + 4) != 0 || archive.read16(end + 6) != 0)
        throw ZipReader::Failure(ReadFailure::multipleDisks);
    Directory directory { archive.read16(end + 10), archive.read32(end + 12), archive.read32(end + 16) };
    // A field at its maximum may mean that the real value is in the Zip64 record. It may also be
    // the true value, as with exactly 65535 entries, so without a locator the classic values
    // stand.
    bool saturated = directory.count == 0xFFFF || directory.size == 0xFFFFFFFF || directory.offset == 0xFFFFFFFF;
    if (saturated && end >= 20 && archive.read32(end - 20) == zip64LocatorSignature) {
        // The 20-byte locator sits directly before the end record: its offset field, 8 bytes in,
        // is at end - 12, and its disk count, 16 bytes in, at end - 4.
        std::int64_t record = archive.read64(end - 12);
        if (archive.read32(end - 4) >= 2)
            throw ZipReader::Failure(ReadFailure::multipleDisks);
        if (archive.read32(record) != zip64EndSignature)
            throw ZipReader::Failure(ReadFailure::truncated);
        if (archive.read32(record + 16) != 0 || archive.read32(record + 20) != 0)
            throw ZipReader::Failure(ReadFailure::multipleDisks);
        directory = { archive.read64(record + 32), archive.read64(record + 40), archive.read64(record + 48) };
    }
    // From here on offset + size lies within the archive, which lets open add them without a
    // further check.
    if (directory.offset > archive.length() || archive.length() - directory.offset < directory.size)
        throw ZipReader::Failure(ReadFailure::truncated);
    return directory;
}

struct CentralRecord {
    ZipReader::Entry entry;
    std::int64_t next = 0;
};

// Applies a Zip64 extended-information field to the values whose classic fields are saturated.
void applyZip64Extra(ArchiveBytes& archive, std::int64_t data, std::int64_t length, ZipReader::Entry& entry,
    std::int64_t& diskStart)
{
    std::int64_t cursor = data;
    std::int64_t end = data + length;
    auto take64 = [&](std::int64_t& value) {
        if (end - cursor < 8)
            throw ZipReader::Failure(ReadFailure::truncated);
        value = archive.read64(cursor);
        cursor += 8;
    };
    // The field holds values only for saturated members, packed in this fixed order, so the order
    // of these tests matters. If size and headerOffset are saturated but compressedSize is not,
    // size takes bytes 0 to 7 and headerOffset bytes 8 to 15.
    if (entry.size == 0xFFFFFFFF)
        take64(entry.size);
    if (entry.compressedSize == 0xFFFFFFFF)
        take64(entry.compressedSize);
    if (entry.headerOffset == 0xFFFFFFFF)
        take64(entry.headerOffset);
    if (diskStart == 0xFFFF) {
        if (end - cursor < 4)
            throw ZipReader::Failure(ReadFailure::truncated);
        diskStart = archive.read32(cursor);
    }
}

// Reads the record at `cursor` and proves it against its local header, returning the entry and the
// position of the following record. One bad record throws and so refuses the whole archive.
CentralRecord readCentralRecord(ArchiveBytes& archive, std::int64_t cursor, std::int64_t directoryEnd)
{
    if (cursor + 46 > directoryEnd || archive.read32(cursor) != centralHeaderSignature)
        throw ZipReader::Failure(ReadFailure::truncated);
    std::uint16_t flags = archive.read16(cursor + 8);
    ZipReader::Entry entry;
    entry.method = archive.read16(cursor + 10);
    entry.crc = archive.read32(cursor + 16);
    entry.compressedSize = archive.read32(cursor + 20);
    entry.size = archive.read32(cursor + 24);
    std::int64_t nameLength = archive.read16(cursor + 28);
    std::int64_t extraLength = archive.read16(cursor + 30);
    std::int64_t commentLength = archive.read16(cursor + 32);
    std::int64_t diskStart = archive.read16(cursor + 34);
    entry.headerOffset = archive.read32(cursor + 42);
    std::int64_t next = cursor + 46 + nameLength + extraLength + commentLength;
    if (next > directoryEnd)
        throw ZipReader::Failure(ReadFailure::truncated);
    // A copy: a file's window moves on before the local header's name is compared with it.
    auto nameRange = archive.range(cursor + 46, nameLength);
    const Bytes nameBytes(nameRange.begin(), nameRange.end());
    entry.name = documentText::decodeUTF8Lossy(nameBytes);

    std::int64_t extra = cursor + 46 + nameLength;
    std::int64_t extraEnd = extra + extraLength;
    // An extra field has a 4-byte header of id and length; fewer than 4 bytes left over at the end
    // are ignored.
    while (extraEnd - extra >= 4) {
        std::uint16_t id = archive.read16(extra);
        std::int64_t length = archive.read16(extra + 2);
        if (extra + 4 + length > extraEnd)
            throw ZipReader::Failure(ReadFailure::truncated);
        if (id == 0x0001)
            applyZip64Extra(archive, extra + 4, length, entry, diskStart);
        extra += 4 + length;
    }

    // Tested only after the extra fields, because a saturated disk number gets its real value from
    // the Zip64 field. The header offset used below depends on that step in the same way.
    if (diskStart != 0)
        throw ZipReader::Failure(ReadFailure::multipleDisks);
    if (flags & encryptionFlags)
        throw ZipReader::Failure(ReadFailure::encrypted, entry.name);
    if (entry.method != 0 && entry.method != 8)
        throw ZipReader::Failure(ReadFailure::unsupportedMethod, entry.name, entry.method);

    std::int64_t local = entry.headerOffset;
    // The tests run left to right: the bound keeps the 30-byte fixed header inside the archive,
    // and equal name lengths let nameLength be used for both names.
    if (local + 30 > archive.length() || archive.read32(local) != localHeaderSignature
        || archive.read16(local + 26) != nameLength)
        throw ZipReader::Failure(ReadFailure::headerMismatch, entry.name);
    auto localName = archive.range(local + 30, nameLength);
    // Raw bytes are compared, not decoded names, since different invalid sequences can decode to
    // the same text. The comparison ends before read16, which may move the window under localName.
    if (!std::equal(localName.begin(), localName.end(), nameBytes.begin(), nameBytes.end())
        || archive.read16(local + 8) != entry.method)
        throw ZipReader::Failure(ReadFailure::headerMismatch, entry.name);
    // The extra field's length comes from the local header, as it may differ from the directory's.
    // A header at 0 with a 5-byte name and no extra field puts the data at 35.
    entry.dataOffset = local + 30 + nameLength + archive.read16(local + 28);
    if (entry.dataOffset > archive.length() || archive.length() - entry.dataOffset < entry.compressedSize)
        throw ZipReader::Failure(ReadFailure::truncated);
    return { std::move(entry), next };
}

}

const ZipReader::Limits ZipReader::Limits::standard {};

// The base class is initialised first, so describe sees the name before it is moved into m_name.
ZipReader::Failure::Failure(Code code, std::string name, std::int64_t number)
    : DocumentKitError(describe(code, name, number))
    , m_code(code)
    , m_name(std::move(name))
    , m_number(number)
{
}

// A null archive becomes an empty one, which open refuses as notAnArchive.
ZipReader::ZipReader(SharedBytes archive, const Limits& limits)
    : m_archive(archive ? std::move(archive) : std::make_shared<const Bytes>())
{
    open(limits);
}

ZipReader::ZipReader(Bytes archive, const Limits& limits)
    : m_archive(std::make_shared<const Bytes>(std::move(archive)))
{
    open(limits);
}

// A negative size counts as zero and is refused the same way. If the file is shorter than the
// given size, reads past its end fail as unreadable.
ZipReader::ZipReader(FileDescriptor file, std::int64_t size, const Limits& limits)
    : m_file(std::make_shared<const FileDescriptor>(std::move(file)))
    , m_size(std::max<std::int64_t>(size, 0))
{
    open(limits);
}

void ZipReader::open(const Limits& limits)
{
    if (m_archive)
        m_size = std::int64_t(m_archive->size());
    ArchiveBytes archive = m_archive ? ArchiveBytes(*m_archive) : ArchiveBytes(m_file->get(), m_size);
    std::int64_t end = findEndRecord(archive);
    Directory directory = readDirectoryLocation(archive, end);
    // Checked before the reserve below, so a huge claimed count cannot cause a huge allocation.
    if (directory.count > limits.entries)
        throw Failure(ReadFailure::tooManyEntries, {}, directory.count);

    std::int64_t directoryEnd = directory.offset + directory.size;
    std::int64_t cursor = directory.offset;
    std::int64_t total = 0;
    m_entries.reserve(std::size_t(directory.count));
    for (std::int64_t index = 0; index < directory.count; ++index) {
        CentralRecord record = readCentralRecord(archive, cursor, directoryEnd);
        cursor = record.next;
        Entry& entry = record.entry;
        if (entry.size > limits.entrySize)
            throw Failure(ReadFailure::entryTooLarge, entry.name);
        total += entry.size;
        if (total > limits.totalSize)
            throw Failure(ReadFailure::totalTooLarge);
        // The division rounds down, so 1009 bytes from 10 count as a ratio of 100. A compressed
        // size of 0 is taken as 1 to avoid dividing by zero, and entries up to ratioFloor are
        // exempt.
        if (entry.size > limits.ratioFloor && entry.size / std::max<std::int64_t>(entry.compressedSize, 1) > limits.ratio)
            throw Failure(ReadFailure::ratioTooHigh, entry.name);
        // Lower-casing makes "Word/a.xml" and "word/A.xml" duplicates. The index stored is the one
        // the entry gets from the push_back below, so the two steps must stay together.
        auto [position, inserted] = m_byName.emplace(documentText::lowercased(entry.name), m_entries.size());
        if (!inserted)
            throw Failure(ReadFailure::duplicateName, entry.name);
        m_entries.push_back(std::move(entry));
    }

    // The pointers stay valid because m_entries no longer grows.
    std::vector<const Entry*> byOffset;
    byOffset.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        byOffset.push_back(&entry);
    std::stable_sort(byOffset.begin(), byOffset.end(),
        [](const Entry* a, const Entry* b) { return a->headerOffset < b->headerOffset; });
    for (std::size_t index = 0; index < byOffset.size(); ++index) {
        // Each entry must end by the next header, and the last by the start of the directory; gaps
        // are allowed. Data from 35 with 100 bytes ends at 135, so a next header at 135 passes and
        // one at 134 fails. Two entries sharing one header fail too.
        std::int64_t limit = index + 1 < byOffset.size() ? byOffset[index + 1]->headerOffset : directory.offset;
        if (byOffset[index]->dataOffset + byOffset[index]->compressedSize > limit)
            throw Failure(ReadFailure::overlapping, byOffset[index]->name);
    }
}

std::optional<ZipReader::Entry> ZipReader::entry(std::string_view name) const
{
    auto found = m_byName.find(documentText::lowercased(name));
    if (found == m_byName.end())
        return std::nullopt;
    return m_entries[found->second];
}

Bytes ZipReader::data(std::string_view name) const
{
    auto found = m_byName.find(documentText::lowercased(name));
    if (found == m_byName.end())
        throw Failure(ReadFailure::notFound, std::string(name));
    return data(m_entries[found->second]);
}

Bytes ZipReader::data(const Entry& entry) const
{
    // own is called before the reserve, so the size allocated is one that passed the limits.
    if (m_file) {
        Bytes result;
        result.reserve(std::size_t(own(entry).size));
        readPieces(entry, [&](std::span<const std::uint8_t> piece) { result.insert(result.end(), piece.begin(), piece.end()); });
        return result;
    }
    // This call also runs the own check for the in-memory path. With files handled above, an empty
    // result means the entry is deflated.
    if (auto stored = storedData(entry))
        return Bytes(stored->begin(), stored->end());
    // The span outlives the temporary ArchiveBytes because in memory it points into m_archive, not
    // into a window.
    auto stored = ArchiveBytes(*m_archive).range(entry.dataOffset, entry.compressedSize);
    Bytes result = allocateLargeBuffer(std::size_t(entry.size));
    // Inflating must give exactly the declared size. An empty entry skips it, but its checksum is
    // still compared.
    if (!result.empty() && zipdetail::inflateRaw(stored, result).count != result.size())
        throw Failure(ReadFailure::badData, entry.name);
    if (crc32(result) != entry.crc)
        throw Failure(ReadFailure::badChecksum, entry.name);
    return result;
}

// Returns the reader's own copy of the entry, or throws notFound if the name is unknown or the
// entry differs from the one read at opening.
const ZipReader::Entry& ZipReader::own(const Entry& entry) const
{
    // An entry made up by the caller could name any range or size; only our own are read,
    // so the limits checked at opening bound what is allocated or lent.
    auto found = m_byName.find(documentText::lowercased(entry.name));
    if (found == m_byName.end() || !(m_entries[found->second] == entry))
        throw Failure(ReadFailure::notFound, entry.name);
    return m_entries[found->second];
}

// Lends the bytes of an uncompressed entry without copying; the span is valid only while the
// archive's bytes live. An empty result means that data must be used instead, not that the entry
// is bad. The checksum is computed on every call.
std::optional<std::span<const std::uint8_t>> ZipReader::storedData(const Entry& entry) const
{
    own(entry);
    if (entry.method == 8 || m_file)
        return std::nullopt;
    // Stored data is its own output, so differing sizes cannot both be true.
    if (entry.compressedSize != entry.size)
        throw Failure(ReadFailure::badData, entry.name);
    auto stored = ArchiveBytes(*m_archive).range(entry.dataOffset, entry.compressedSize);
    if (crc32(stored) != entry.crc)
        throw Failure(ReadFailure::badChecksum, entry.name);
    return stored;
}

}
