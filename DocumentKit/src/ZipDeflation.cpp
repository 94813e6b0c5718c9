#include <DocumentKit/ZipDeflation.h>

#include <DocumentKit/Crc32.h>

#include <zlib.h>

#include <algorithm>
#include <new>

namespace ostrel {

namespace {

// The last of zlib's greedy levels: on the repetitive markup of office documents it is more than
// twice as fast as the lazy levels from 4 up, and packs the largest parts smaller still.
constexpr int deflateLevel = 3;
constexpr std::size_t outputChunk = 64 * 1024;
// zlib counts its input in 32 bits.
constexpr std::size_t largestInput = std::size_t(1) << 30;

}

struct ZipDeflation::Stream {
    z_stream zlib {};
    ~Stream() { deflateEnd(&zlib); } // harmless on a stream whose set-up failed
};

ZipDeflation::ZipDeflation(std::uint64_t limit)
    : m_stream(std::make_unique<Stream>())
    , m_limit(limit)
{
    // Only memory can fail with these constant settings.
    if (deflateInit2(&m_stream->zlib, deflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
}

ZipDeflation::ZipDeflation(ZipDeflation&&) noexcept = default;
ZipDeflation& ZipDeflation::operator=(ZipDeflation&&) noexcept = default;
ZipDeflation::~ZipDeflation() = default;

void ZipDeflation::append(std::span<const std::uint8_t> bytes)
{
    if (m_finished || bytes.empty())
        return;
    m_size += bytes.size();
    m_crc = crc32Update(m_crc, bytes);
    if (m_stream)
        deflateInto(bytes, false);
}

void ZipDeflation::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (!m_stream)
        return;
    deflateInto({}, true);
    m_complete = m_stream != nullptr;
    m_stream.reset();
}

std::optional<Bytes> ZipDeflation::takeStream()
{
    if (!m_complete)
        return std::nullopt;
    m_complete = false;
    return std::move(m_out);
}

// The output grows as it is written, so a large entry that packs well never holds a buffer of
// its own size.
void ZipDeflation::deflateInto(std::span<const std::uint8_t> bytes, bool last)
{
    z_stream& zlib = m_stream->zlib;
    std::size_t offset = 0;
    do {
        const std::size_t length = std::min(largestInput, bytes.size() - offset);
        const bool end = last && offset + length == bytes.size();
        zlib.next_in = const_cast<Bytef*>(bytes.data() + offset);
        zlib.avail_in = uInt(length);
        offset += length;
        int result = Z_OK;
        do {
            const std::size_t written = m_out.size();
            m_out.resize(written + outputChunk);
            zlib.next_out = m_out.data() + written;
            zlib.avail_out = uInt(outputChunk);
            result = deflate(&zlib, end ? Z_FINISH : Z_NO_FLUSH);
            m_out.resize(written + outputChunk - zlib.avail_out);
            if (m_out.size() >= m_limit)
                return giveUp();
        } while (result == Z_OK && (end || zlib.avail_in > 0));
        if (result != (end ? Z_STREAM_END : Z_OK))
            return giveUp();
    } while (offset < bytes.size());
}

void ZipDeflation::giveUp()
{
    m_stream.reset();
    m_out = Bytes();
}

}
