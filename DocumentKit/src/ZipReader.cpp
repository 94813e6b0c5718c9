#include <DocumentKit/ZipReader.h>

#include <DocumentKit/Crc32.h>

#include "UnicodePrivate.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace ostrel {

namespace {

using ReadFailure = ZipReader::Failure::Code;

constexpr std::uint32_t localHeaderSignature = 0x04034B50;
constexpr std::uint32_t centralHeaderSignature = 0x02014B50;
constexpr std::uint32_t endSignature = 0x06054B50;
constexpr std::uint32_t zip64LocatorSignature = 0x07064B50;
constexpr std::uint32_t zip64EndSignature = 0x06064B50;
constexpr std::int64_t endRecordSize = 22;
constexpr std::int64_t maximumCommentLength = 0xFFFF;
constexpr std::uint16_t encryptionFlags = 0x2041; // encrypted, strong encryption, masked directory
constexpr std::int64_t largestOffset = std::int64_t(1) << 53;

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
    }
    return "Zip: failure";
}

// Bounds-checked little-endian reads over the archive; every miss is `truncated`.
class Fields {
public:
    explicit Fields(const Bytes& bytes) : m_bytes(bytes) { }

    std::int64_t length() const { return std::int64_t(m_bytes.size()); }

    std::uint16_t read16(std::int64_t offset) const
    {
        if (offset < 0 || offset > length() - 2)
            throw ZipReader::Failure(ReadFailure::truncated);
        return std::uint16_t(m_bytes[std::size_t(offset)] | (m_bytes[std::size_t(offset) + 1] << 8));
    }

    std::uint32_t read32(std::int64_t offset) const
    {
        return std::uint32_t(read16(offset)) | (std::uint32_t(read16(offset + 2)) << 16);
    }

    std::int64_t read64(std::int64_t offset) const
    {
        std::uint64_t value = std::uint64_t(read32(offset)) | (std::uint64_t(read32(offset + 4)) << 32);
        if (value >= std::uint64_t(largestOffset))
            throw ZipReader::Failure(ReadFailure::truncated);
        return std::int64_t(value);
    }

    std::span<const std::uint8_t> range(std::int64_t offset, std::int64_t count) const
    {
        if (offset < 0 || count < 0 || offset > length() || length() - offset < count)
            throw ZipReader::Failure(ReadFailure::truncated);
        return { m_bytes.data() + offset, std::size_t(count) };
    }

private:
    const Bytes& m_bytes;
};

std::int64_t findEndRecord(const Fields& fields)
{
    std::int64_t count = fields.length();
    if (count < endRecordSize)
        throw ZipReader::Failure(ReadFailure::notAnArchive);
    std::int64_t lowest = std::max<std::int64_t>(0, count - endRecordSize - maximumCommentLength);
    for (std::int64_t candidate = count - endRecordSize; candidate >= lowest; --candidate) {
        if (fields.read32(candidate) != endSignature)
            continue;
        if (candidate + endRecordSize + fields.read16(candidate + 20) == count)
            return candidate;
    }
    throw ZipReader::Failure(ReadFailure::notAnArchive);
}

struct Directory {
    std::int64_t count = 0;
    std::int64_t size = 0;
    std::int64_t offset = 0;
};

Directory readDirectoryLocation(const Fields& fields, std::int64_t end)
{
    if (fields.read16(end + 4) != 0 || fields.read16(end + 6) != 0)
        throw ZipReader::Failure(ReadFailure::multipleDisks);
    Directory directory { fields.read16(end + 10), fields.read32(end + 12), fields.read32(end + 16) };
    bool saturated = directory.count == 0xFFFF || directory.size == 0xFFFFFFFF || directory.offset == 0xFFFFFFFF;
    if (saturated && end >= 20 && fields.read32(end - 20) == zip64LocatorSignature) {
        std::int64_t record = fields.read64(end - 12);
        if (fields.read32(end - 4) >= 2)
            throw ZipReader::Failure(ReadFailure::multipleDisks);
        if (fields.read32(record) != zip64EndSignature)
            throw ZipReader::Failure(ReadFailure::truncated);
        if (fields.read32(record + 16) != 0 || fields.read32(record + 20) != 0)
            throw ZipReader::Failure(ReadFailure::multipleDisks);
        directory = { fields.read64(record + 32), fields.read64(record + 40), fields.read64(record + 48) };
    }
    if (directory.offset > fields.length() || fields.length() - directory.offset < directory.size)
        throw ZipReader::Failure(ReadFailure::truncated);
    return directory;
}

struct CentralRecord {
    ZipReader::Entry entry;
    std::int64_t next = 0;
};

// Applies a Zip64 extended-information field to the values whose classic fields are saturated.
void applyZip64Extra(const Fields& fields, std::int64_t data, std::int64_t length, ZipReader::Entry& entry,
    std::int64_t& diskStart)
{
    std::int64_t cursor = data;
    std::int64_t end = data + length;
    auto take64 = [&](std::int64_t& value) {
        if (end - cursor < 8)
            throw ZipReader::Failure(ReadFailure::truncated);
        value = fields.read64(cursor);
        cursor += 8;
    };
    if (entry.size == 0xFFFFFFFF)
        take64(entry.size);
    if (entry.compressedSize == 0xFFFFFFFF)
        take64(entry.compressedSize);
    if (entry.headerOffset == 0xFFFFFFFF)
        take64(entry.headerOffset);
    if (diskStart == 0xFFFF) {
        if (end - cursor < 4)
            throw ZipReader::Failure(ReadFailure::truncated);
        diskStart = fields.read32(cursor);
    }
}

CentralRecord readCentralRecord(const Fields& fields, std::int64_t cursor, std::int64_t directoryEnd)
{
    if (cursor + 46 > directoryEnd || fields.read32(cursor) != centralHeaderSignature)
        throw ZipReader::Failure(ReadFailure::truncated);
    std::uint16_t flags = fields.read16(cursor + 8);
    ZipReader::Entry entry;
    entry.method = fields.read16(cursor + 10);
    entry.crc = fields.read32(cursor + 16);
    entry.compressedSize = fields.read32(cursor + 20);
    entry.size = fields.read32(cursor + 24);
    std::int64_t nameLength = fields.read16(cursor + 28);
    std::int64_t extraLength = fields.read16(cursor + 30);
    std::int64_t commentLength = fields.read16(cursor + 32);
    std::int64_t diskStart = fields.read16(cursor + 34);
    entry.headerOffset = fields.read32(cursor + 42);
    std::int64_t next = cursor + 46 + nameLength + extraLength + commentLength;
    if (next > directoryEnd)
        throw ZipReader::Failure(ReadFailure::truncated);
    auto nameBytes = fields.range(cursor + 46, nameLength);
    entry.name = documentText::decodeUTF8Lossy(nameBytes);

    std::int64_t extra = cursor + 46 + nameLength;
    std::int64_t extraEnd = extra + extraLength;
    while (extraEnd - extra >= 4) {
        std::uint16_t id = fields.read16(extra);
        std::int64_t length = fields.read16(extra + 2);
        if (extra + 4 + length > extraEnd)
            throw ZipReader::Failure(ReadFailure::truncated);
        if (id == 0x0001)
            applyZip64Extra(fields, extra + 4, length, entry, diskStart);
        extra += 4 + length;
    }

    if (diskStart != 0)
        throw ZipReader::Failure(ReadFailure::multipleDisks);
    if (flags & encryptionFlags)
        throw ZipReader::Failure(ReadFailure::encrypted, entry.name);
    if (entry.method != 0 && entry.method != 8)
        throw ZipReader::Failure(ReadFailure::unsupportedMethod, entry.name, entry.method);

    std::int64_t local = entry.headerOffset;
    if (local + 30 > fields.length() || fields.read32(local) != localHeaderSignature
        || fields.read16(local + 26) != nameLength)
        throw ZipReader::Failure(ReadFailure::headerMismatch, entry.name);
    auto localName = fields.range(local + 30, nameLength);
    if (!std::equal(localName.begin(), localName.end(), nameBytes.begin(), nameBytes.end())
        || fields.read16(local + 8) != entry.method)
        throw ZipReader::Failure(ReadFailure::headerMismatch, entry.name);
    entry.dataOffset = local + 30 + nameLength + fields.read16(local + 28);
    if (entry.dataOffset > fields.length() || fields.length() - entry.dataOffset < entry.compressedSize)
        throw ZipReader::Failure(ReadFailure::truncated);
    return { std::move(entry), next };
}

// Raw deflate into exactly `size` bytes; returns how many bytes were decoded, stopping once
// the buffer is full. Corrupt input decodes to 0 bytes.
std::size_t inflateInto(std::span<const std::uint8_t> input, Bytes& output)
{
    z_stream stream {};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return 0;
    constexpr std::size_t chunk = std::size_t(1) << 30;
    std::size_t inputUsed = 0;
    std::size_t outputGiven = 0;
    std::size_t decoded = 0;
    for (;;) {
        if (stream.avail_in == 0 && inputUsed < input.size()) {
            std::size_t take = std::min(chunk, input.size() - inputUsed);
            stream.next_in = const_cast<Bytef*>(input.data() + inputUsed);
            stream.avail_in = uInt(take);
            inputUsed += take;
        }
        if (stream.avail_out == 0 && outputGiven < output.size()) {
            std::size_t give = std::min(chunk, output.size() - outputGiven);
            stream.next_out = output.data() + outputGiven;
            stream.avail_out = uInt(give);
            outputGiven += give;
        }
        uLong before = stream.total_out + stream.total_in;
        int result = inflate(&stream, Z_NO_FLUSH);
        decoded = stream.total_out;
        if (result == Z_STREAM_END)
            break;
        if (result != Z_OK && result != Z_BUF_ERROR) {
            decoded = 0;
            break;
        }
        bool outputFull = decoded == output.size();
        bool inputDone = inputUsed == input.size() && stream.avail_in == 0;
        if (outputFull || inputDone || stream.total_out + stream.total_in == before)
            break;
    }
    inflateEnd(&stream);
    return decoded;
}

}

const ZipReader::Limits ZipReader::Limits::standard {};

ZipReader::Failure::Failure(Code code, std::string name, std::int64_t number)
    : DocumentKitError(describe(code, name, number))
    , m_code(code)
    , m_name(std::move(name))
    , m_number(number)
{
}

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

void ZipReader::open(const Limits& limits)
{
    Fields fields(*m_archive);
    std::int64_t end = findEndRecord(fields);
    Directory directory = readDirectoryLocation(fields, end);
    if (directory.count > limits.entries)
        throw Failure(ReadFailure::tooManyEntries, {}, directory.count);

    std::int64_t directoryEnd = directory.offset + directory.size;
    std::int64_t cursor = directory.offset;
    std::int64_t total = 0;
    m_entries.reserve(std::size_t(directory.count));
    for (std::int64_t index = 0; index < directory.count; ++index) {
        CentralRecord record = readCentralRecord(fields, cursor, directoryEnd);
        cursor = record.next;
        Entry& entry = record.entry;
        if (entry.size > limits.entrySize)
            throw Failure(ReadFailure::entryTooLarge, entry.name);
        total += entry.size;
        if (total > limits.totalSize)
            throw Failure(ReadFailure::totalTooLarge);
        if (entry.size > limits.ratioFloor && entry.size / std::max<std::int64_t>(entry.compressedSize, 1) > limits.ratio)
            throw Failure(ReadFailure::ratioTooHigh, entry.name);
        auto [position, inserted] = m_byName.emplace(documentText::lowercased(entry.name), m_entries.size());
        if (!inserted)
            throw Failure(ReadFailure::duplicateName, entry.name);
        m_entries.push_back(std::move(entry));
    }

    std::vector<const Entry*> byOffset;
    byOffset.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        byOffset.push_back(&entry);
    std::stable_sort(byOffset.begin(), byOffset.end(),
        [](const Entry* a, const Entry* b) { return a->headerOffset < b->headerOffset; });
    for (std::size_t index = 0; index < byOffset.size(); ++index) {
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
    if (auto stored = storedData(entry))
        return Bytes(stored->begin(), stored->end());
    Fields fields(*m_archive);
    auto stored = fields.range(entry.dataOffset, entry.compressedSize);
    Bytes result = allocateLargeBuffer(std::size_t(entry.size));
    if (!result.empty() && inflateInto(stored, result) != result.size())
        throw Failure(ReadFailure::badData, entry.name);
    if (crc32(result) != entry.crc)
        throw Failure(ReadFailure::badChecksum, entry.name);
    return result;
}

std::optional<std::span<const std::uint8_t>> ZipReader::storedData(const Entry& entry) const
{
    // An entry made up by the caller could name any range or size; only our own are read,
    // so the limits checked at opening bound what is allocated or lent.
    auto found = m_byName.find(documentText::lowercased(entry.name));
    if (found == m_byName.end() || !(m_entries[found->second] == entry))
        throw Failure(ReadFailure::notFound, entry.name);
    if (entry.method == 8)
        return std::nullopt;
    if (entry.compressedSize != entry.size)
        throw Failure(ReadFailure::badData, entry.name);
    auto stored = Fields(*m_archive).range(entry.dataOffset, entry.compressedSize);
    if (crc32(stored) != entry.crc)
        throw Failure(ReadFailure::badChecksum, entry.name);
    return stored;
}

}
