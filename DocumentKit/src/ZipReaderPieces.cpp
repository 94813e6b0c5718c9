#include <DocumentKit/ZipReader.h>

#include <DocumentKit/Crc32.h>

#include "ZipArchiveBytesPrivate.h"

#include <PlatformKit/FileDescriptor.h>

#include <zlib.h>

#include <algorithm>
#include <memory>

namespace ostrel {

namespace {

using PieceFailure = ZipReader::Failure::Code;
using Consume = std::function<void(std::span<const std::uint8_t>)>;

// Compressed bytes read a step; a picture's first bytes need only the first step or so.
constexpr std::size_t inflateInput = 64 * 1024;

// The bytes an entry occupies in the archive, in order: lent from memory, or read from the file
// into one buffer that each piece reuses.
class EntryInput {
public:
    explicit EntryInput(std::span<const std::uint8_t> bytes)
        : m_bytes(bytes)
        , m_remaining(std::int64_t(bytes.size()))
    {
    }

    EntryInput(int descriptor, std::int64_t offset, std::int64_t count)
        : m_descriptor(descriptor)
        , m_offset(offset)
        , m_remaining(count)
    {
    }

    bool done() const { return m_remaining == 0; }

    // The next at most `most` bytes; empty at the end.
    std::span<const std::uint8_t> next(std::size_t most)
    {
        std::size_t count = std::size_t(std::min<std::int64_t>(m_remaining, std::int64_t(most)));
        std::span<const std::uint8_t> piece;
        if (m_descriptor < 0) {
            piece = m_bytes.subspan(m_bytes.size() - std::size_t(m_remaining), count);
        } else {
            if (m_capacity < count) {
                // Not zeroed first: every byte is read over at once.
                m_buffer = std::make_unique_for_overwrite<std::uint8_t[]>(count);
                m_capacity = count;
            }
            zipdetail::readAt(m_descriptor, m_offset, { m_buffer.get(), count });
            piece = { m_buffer.get(), count };
            m_offset += std::int64_t(count);
        }
        m_remaining -= std::int64_t(count);
        return piece;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    int m_descriptor = -1;
    std::int64_t m_offset = 0;
    std::int64_t m_remaining = 0;
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::size_t m_capacity = 0;
};

// Where an entry's bytes come from: the file when the archive is read from one, else memory.
EntryInput inputOf(const FileDescriptor* file, const SharedBytes& archive, const ZipReader::Entry& entry)
{
    if (file)
        return EntryInput(file->get(), entry.dataOffset, entry.compressedSize);
    return EntryInput(zipdetail::ArchiveBytes(*archive).range(entry.dataOffset, entry.compressedSize));
}

class Inflater {
public:
    Inflater() { m_ready = inflateInit2(&m_stream, -MAX_WBITS) == Z_OK; }
    ~Inflater()
    {
        if (m_ready)
            inflateEnd(&m_stream);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool ready() const { return m_ready; }
    z_stream& stream() { return m_stream; }

private:
    z_stream m_stream {};
    bool m_ready = false;
};

// Raw deflate from `input`, handed on a piece at a time and stopped at exactly `size` bytes, as
// data() stops. Says whether `size` bytes came out; corrupt input or a stream that ends early
// does not.
bool inflatePieces(EntryInput& input, std::int64_t size, const Consume& consume)
{
    if (size == 0)
        return true;
    Inflater inflater;
    if (!inflater.ready())
        return false;
    z_stream& stream = inflater.stream();
    const std::size_t capacity = std::size_t(std::min<std::int64_t>(size, ZipReader::pieceSize));
    auto output = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    std::int64_t produced = 0;
    for (;;) {
        if (stream.avail_in == 0) {
            auto piece = input.next(inflateInput);
            stream.next_in = const_cast<Bytef*>(piece.data());
            stream.avail_in = uInt(piece.size());
        }
        std::size_t room = std::size_t(std::min<std::int64_t>(std::int64_t(capacity), size - produced));
        stream.next_out = output.get();
        stream.avail_out = uInt(room);
        uLong takenBefore = stream.total_in;
        int result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_BUF_ERROR && result != Z_STREAM_END)
            return false;
        std::size_t got = room - stream.avail_out;
        if (got > 0) {
            consume({ output.get(), got });
            produced += std::int64_t(got);
        }
        if (produced == size)
            return true;
        if (result == Z_STREAM_END)
            return false;
        bool stuck = got == 0 && stream.total_in == takenBefore;
        if (stuck && stream.avail_in == 0 && input.done())
            return false;
        if (stuck && stream.avail_in != 0)
            return false;
    }
}

// Hands on the entry's first `count` bytes and returns their CRC-32; throws badData where
// the entry cannot give them.
std::uint32_t handOver(const ZipReader::Entry& entry, EntryInput& input, std::int64_t count, const Consume& consume)
{
    std::uint32_t crc = 0;
    auto checked = [&](std::span<const std::uint8_t> piece) {
        crc = crc32Update(crc, piece);
        consume(piece);
    };
    if (entry.method == 8) {
        if (!inflatePieces(input, count, checked))
            throw ZipReader::Failure(PieceFailure::badData, entry.name);
        return crc;
    }
    if (entry.compressedSize != entry.size)
        throw ZipReader::Failure(PieceFailure::badData, entry.name);
    for (std::int64_t handed = 0; handed < count;) {
        auto piece = input.next(std::size_t(std::min<std::int64_t>(count - handed, ZipReader::pieceSize)));
        checked(piece);
        handed += std::int64_t(piece.size());
    }
    return crc;
}

}

void ZipReader::readPieces(const Entry& asked, const Consume& consume) const
{
    const Entry& entry = own(asked);
    EntryInput input = inputOf(m_file.get(), m_archive, entry);
    if (handOver(entry, input, entry.size, consume) != entry.crc)
        throw Failure(PieceFailure::badChecksum, entry.name);
}

Bytes ZipReader::head(const Entry& asked, std::size_t count) const
{
    const Entry& entry = own(asked);
    EntryInput input = inputOf(m_file.get(), m_archive, entry);
    std::int64_t wanted = std::int64_t(std::min<std::uint64_t>(std::uint64_t(entry.size), count));
    Bytes head;
    head.reserve(std::size_t(wanted));
    std::uint32_t crc = handOver(entry, input, wanted, [&](std::span<const std::uint8_t> piece) {
        head.insert(head.end(), piece.begin(), piece.end());
    });
    if (wanted == entry.size && crc != entry.crc)
        throw Failure(PieceFailure::badChecksum, entry.name);
    return head;
}

}
