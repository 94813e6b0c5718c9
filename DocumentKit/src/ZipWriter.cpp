#include <DocumentKit/ZipWriter.h>

#include <DocumentKit/Crc32.h>

#include "UnicodePrivate.h"

#include <zlib.h>

#include <ctime>
#include <optional>

namespace ostrel {

namespace {

using WriteFailure = ZipWriter::Failure::Code;

constexpr std::uint64_t largestField = 0xFFFFFFFF;
constexpr int largestCount = 0xFFFF;
// The last of zlib's greedy levels: on the repetitive markup of office documents it is more than
// twice as fast as the lazy levels from 4 up, and packs the largest parts smaller still.
constexpr int deflateLevel = 3;

std::string describe(WriteFailure code, const std::string& path)
{
    switch (code) {
    case WriteFailure::invalidPath: return "Zip: invalid entry path: " + path;
    case WriteFailure::duplicatePath: return "Zip: duplicate entry path: " + path;
    case WriteFailure::tooLarge: return "Zip: archive too large";
    }
    return "Zip: failure";
}

bool isValidPath(std::string_view path)
{
    if (path.empty() || path.size() > 0xFFFF || path.find('\\') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = path.find('/', start);
        std::string_view piece = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (piece.empty() || piece == "." || piece == "..")
            return false;
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

// Raw deflate of the pieces joined; nothing when that does not shrink them. The output grows as
// it is written, so a large entry that packs well never holds a buffer of its own size.
std::optional<Bytes> deflated(std::span<const std::span<const std::uint8_t>> pieces, std::size_t size)
{
    if (size == 0 || size > largestField)
        return std::nullopt;
    z_stream stream {};
    if (deflateInit2(&stream, deflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    constexpr std::size_t chunk = 64 * 1024;
    Bytes out;
    int result = Z_OK;
    for (std::size_t index = 0; index < pieces.size() && result == Z_OK; ++index) {
        const bool last = index + 1 == pieces.size();
        if (!last && pieces[index].empty())
            continue;
        stream.next_in = const_cast<Bytef*>(pieces[index].data());
        stream.avail_in = uInt(pieces[index].size());
        do {
            const std::size_t written = out.size();
            out.resize(written + chunk);
            stream.next_out = out.data() + written;
            stream.avail_out = uInt(chunk);
            result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            out.resize(written + chunk - stream.avail_out);
            if (out.size() >= size)
                result = Z_BUF_ERROR;
        } while (result == Z_OK && (last || stream.avail_in > 0));
    }
    const std::size_t length = stream.total_out;
    deflateEnd(&stream);
    if (result != Z_STREAM_END || length == 0 || length >= size)
        return std::nullopt;
    out.shrink_to_fit();
    return out;
}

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

}

ZipWriter::Failure::Failure(Code code, std::string path)
    : DocumentKitError(describe(code, path))
    , m_code(code)
    , m_path(std::move(path))
{
}

ZipWriter::ZipWriter(std::chrono::system_clock::time_point date)
{
    std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm local {};
    if (!localtime_r(&seconds, &local))
        return;
    int year = local.tm_year + 1900;
    if (year < 1980 || year > 2107)
        return;
    m_time = std::uint16_t(local.tm_hour * 2048 + local.tm_min * 32 + local.tm_sec / 2);
    m_date = std::uint16_t((year - 1980) * 512 + (local.tm_mon + 1) * 32 + local.tm_mday);
}

void ZipWriter::add(std::string_view path, std::span<const std::uint8_t> data, Compress compress)
{
    const std::span<const std::uint8_t> pieces[] = { data };
    addInPieces(path, pieces, compress);
}

void ZipWriter::addInPieces(std::string_view path, std::span<const std::span<const std::uint8_t>> pieces, Compress compress)
{
    if (!isValidPath(path))
        throw Failure(WriteFailure::invalidPath, std::string(path));
    if (!m_names.insert(documentText::lowercased(path)).second)
        throw Failure(WriteFailure::duplicatePath, std::string(path));

    std::size_t size = 0;
    for (const auto& piece : pieces)
        size += piece.size();
    std::optional<Bytes> packed = compress == Compress::yes ? deflated(pieces, size) : std::nullopt;
    const std::size_t storedSize = packed ? packed->size() : size;
    if (m_count >= largestCount || size > largestField || m_body.size() + 30 + path.size() + storedSize > largestField)
        throw Failure(WriteFailure::tooLarge);

    std::uint32_t crc = 0;
    for (const auto& piece : pieces)
        crc = crc32Update(crc, piece);
    std::uint16_t method = packed ? 8 : 0;
    std::uint16_t version = packed ? 20 : 10;
    std::uint64_t offset = m_body.size();

    put32(m_body, 0x04034B50);
    put16(m_body, version);
    put16(m_body, 0);
    put16(m_body, method);
    put16(m_body, m_time);
    put16(m_body, m_date);
    put32(m_body, crc);
    put32(m_body, storedSize);
    put32(m_body, size);
    put16(m_body, path.size());
    put16(m_body, 0);
    m_body.insert(m_body.end(), path.begin(), path.end());
    if (packed) {
        m_body.insert(m_body.end(), packed->begin(), packed->end());
    } else {
        for (const auto& piece : pieces)
            m_body.insert(m_body.end(), piece.begin(), piece.end());
    }

    put32(m_directory, 0x02014B50);
    put16(m_directory, 20);
    put16(m_directory, version);
    put16(m_directory, 0);
    put16(m_directory, method);
    put16(m_directory, m_time);
    put16(m_directory, m_date);
    put32(m_directory, crc);
    put32(m_directory, storedSize);
    put32(m_directory, size);
    put16(m_directory, path.size());
    put16(m_directory, 0); // extra
    put16(m_directory, 0); // comment
    put16(m_directory, 0); // disk
    put16(m_directory, 0); // internal attributes
    put32(m_directory, 0); // external attributes
    put32(m_directory, offset);
    m_directory.insert(m_directory.end(), path.begin(), path.end());
    ++m_count;
}

Bytes ZipWriter::finish() const
{
    if (m_body.size() + m_directory.size() > largestField)
        throw Failure(WriteFailure::tooLarge);
    Bytes archive;
    archive.reserve(m_body.size() + m_directory.size() + 22);
    archive.insert(archive.end(), m_body.begin(), m_body.end());
    archive.insert(archive.end(), m_directory.begin(), m_directory.end());
    put32(archive, 0x06054B50);
    put16(archive, 0);
    put16(archive, 0);
    put16(archive, m_count);
    put16(archive, m_count);
    put32(archive, m_directory.size());
    put32(archive, m_body.size());
    put16(archive, 0);
    return archive;
}

}
