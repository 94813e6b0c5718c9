/*
 * Assembles ZIP archives byte by byte, so a test can make a single header field disagree with the
 * rest, and opens archives through a real file. The entries collected by rawArchive are laid out
 * by RawArchive::build, which derives each unset field from the entry's data and writes numbers
 * through the little-endian put helpers. The result is plain bytes, which fileReader can write to
 * a temporary file and hand to a ZipReader by descriptor.
 */
#include "ZipTestSupport.h"

#include <DocumentKit/Crc32.h>
#include <PlatformKit/FileDescriptor.h>

#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace ostrel::testing {

namespace {

// Writes the low byte first and drops bits above 16, so an oversized value wraps: 65536 is written
// as 0.
void put16(Bytes& out, std::uint64_t value)
{
    out.push_back(std::uint8_t(value));
    out.push_back(std::uint8_t(value >> 8));
}

void put32(Bytes& out, std::uint64_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, (value >> 16) & 0xFFFF);
}

void put64(Bytes& out, std::uint64_t value)
{
    put32(out, value & 0xFFFFFFFF);
    put32(out, value >> 32);
}

void append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }
void append(Bytes& out, const Bytes& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

}

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }
std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

ZipReader fileReader(const Bytes& archive, const ZipReader::Limits& limits)
{
    // An unset or empty TMPDIR falls back to /tmp.
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/ostrel-zip-XXXXXX";
    // mkostemp replaces the six X characters in place, so pattern afterwards holds the real name
    // that unlink needs. Unlinking before the write means that a failed write leaves no file
    // behind, while the open descriptor keeps the contents readable.
    FileDescriptor file(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!file)
        throw std::runtime_error("fileReader: mkostemp failed");
    ::unlink(pattern.c_str());
    if (::write(file.get(), archive.data(), archive.size()) != ssize_t(archive.size()))
        throw std::runtime_error("fileReader: short write");
    return ZipReader(std::move(file), std::int64_t(archive.size()), limits);
}

Bytes deflateRaw(const Bytes& data)
{
    z_stream stream {};
    // Negative window bits make zlib emit bare deflate data without its own header and checksum,
    // which is the form a ZIP entry holds.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound gives the worst-case length, so one deflate call with Z_FINISH can reach
    // Z_STREAM_END; the buffer is then cut to total_out.
    Bytes out(deflateBound(&stream, uLong(data.size())));
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = uInt(data.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        throw std::runtime_error("deflate");
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Builds body and directory side by side, because each directory record repeats values from its
// local header, then joins them and adds the end records.
Bytes RawArchive::build() const
{
    Bytes body;
    Bytes directory;
    for (const RawEntry& entry : entries) {
        // An explicit stored value wins over deflating. CRC and size still come from data: with
        // 1000 bytes of data and 3 stored bytes, size is 1000 and compressed is 3.
        Bytes stored = entry.stored ? *entry.stored : entry.deflate ? deflateRaw(entry.data) : entry.data;
        std::uint16_t method = entry.method.value_or(entry.deflate ? 8 : 0);
        std::uint32_t crc = entry.crc.value_or(crc32(entry.data));
        std::uint64_t size = entry.size.value_or(entry.data.size());
        std::uint64_t compressed = entry.compressedSize.value_or(stored.size());
        // Has to be read before the header is appended, while body.size() is still the position
        // where this entry starts.
        std::uint64_t offset = entry.headerOffset.value_or(body.size());
        std::uint16_t flags = entry.flags | (entry.dataDescriptor ? 0x0008 : 0);
        std::string localName = entry.localName.value_or(entry.name);

        Bytes localExtra;
        // The extra field lists size before compressed size, the reverse of the fixed header; 16
        // is the length of its two 8-byte values.
        if (entry.zip64) {
            put16(localExtra, 0x0001);
            put16(localExtra, 16);
            put64(localExtra, size);
            put64(localExtra, compressed);
        }
        put32(body, 0x04034B50);
        put16(body, entry.zip64 ? 45 : 20);
        put16(body, flags);
        put16(body, entry.localMethod.value_or(method));
        put16(body, 0);
        put16(body, 0x21);
        put32(body, entry.dataDescriptor ? 0 : crc);
        // The descriptor case is tested first, so with both options set the header holds zeros
        // rather than saturated sizes.
        put32(body, entry.dataDescriptor ? 0 : entry.zip64 ? 0xFFFFFFFF : compressed);
        put32(body, entry.dataDescriptor ? 0 : entry.zip64 ? 0xFFFFFFFF : size);
        put16(body, localName.size());
        put16(body, localExtra.size());
        append(body, localName);
        append(body, localExtra);
        append(body, stored);
        if (entry.dataDescriptor) {
            put32(body, 0x08074B50);
            put32(body, crc);
            put32(body, compressed);
            put32(body, size);
        }

        Bytes extra;
        if (entry.zip64) {
            put16(extra, 0x0001);
            put16(extra, 24);
            put64(extra, size);
            put64(extra, compressed);
            // Only the directory's extra field carries the offset, hence 24 bytes instead of 16.
            put64(extra, offset);
        }
        append(extra, entry.centralExtra);
        put32(directory, 0x02014B50);
        put16(directory, 20);
        put16(directory, entry.zip64 ? 45 : 20);
        put16(directory, flags);
        put16(directory, method);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, crc);
        put32(directory, entry.zip64 ? 0xFFFFFFFF : compressed);
        put32(directory, entry.zip64 ? 0xFFFFFFFF : size);
        // The directory uses name and method, so localName and localMethod affect only the local
        // header and can make the two disagree.
        put16(directory, entry.name.size());
        put16(directory, extra.size());
        put16(directory, 0);
        put16(directory, entry.diskStart);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, entry.zip64 ? 0xFFFFFFFF : offset);
        append(directory, entry.name);
        append(directory, extra);
    }

    Bytes archive = body;
    append(archive, directory);
    std::uint64_t count = declaredCount.value_or(entries.size());
    if (zip64End) {
        std::uint64_t recordOffset = archive.size();
        put32(archive, 0x06064B50);
        // Counts the bytes that follow this field: two 16-bit, two 32-bit and four 64-bit values,
        // 4 + 8 + 32 = 44.
        put64(archive, 44);
        put16(archive, 45);
        put16(archive, 45);
        put32(archive, diskNumber);
        put32(archive, directoryDisk);
        put64(archive, count);
        put64(archive, count);
        put64(archive, directory.size());
        // The directory directly follows body, so the length of body is also the directory's
        // offset.
        put64(archive, body.size());
        put32(archive, 0x07064B50);
        put32(archive, 0);
        // The locator points back to the start of the Zip64 end record, which is why recordOffset
        // was taken before that record was appended.
        put64(archive, recordOffset);
        put32(archive, zip64Disks);
    }
    put32(archive, 0x06054B50);
    put16(archive, zip64End ? 0 : diskNumber);
    put16(archive, zip64End ? 0 : directoryDisk);
    put16(archive, zip64End ? 0xFFFF : count);
    put16(archive, zip64End ? 0xFFFF : count);
    put32(archive, zip64End ? 0xFFFFFFFF : directory.size());
    put32(archive, zip64End ? 0xFFFFFFFF : body.size());
    put16(archive, comment.size());
    append(archive, comment);
    append(archive, trailing);
    return archive;
}

RawEntry rawEntry(std::string name, Bytes data, bool deflate)
{
    RawEntry entry;
    entry.name = std::move(name);
    entry.data = std::move(data);
    entry.deflate = deflate;
    return entry;
}

RawArchive rawArchive(std::vector<RawEntry> entries)
{
    RawArchive archive;
    archive.entries = std::move(entries);
    return archive;
}

}
