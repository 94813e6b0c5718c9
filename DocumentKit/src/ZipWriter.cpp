/*
 * Builds a ZIP archive in memory. An added entry has its path claimed, is deflated where that
 * makes it smaller, and then goes to store(), which appends a local header and the bytes to m_body
 * and a matching record to m_directory. finish() joins those two buffers and closes them with the
 * end record. Sizes and offsets are written in 32-bit fields and the entry count in 16 bits, so
 * whatever would not fit is refused with a Failure before it is written.
 */
#include <DocumentKit/ZipWriter.h>

#include <DocumentKit/Crc32.h>
#include <DocumentKit/ZipDeflation.h>

#include "RawInflatePrivate.h"
#include "UnicodePrivate.h"

#include <ctime>
#include <new>
#include <optional>
#include <stdexcept>

namespace ostrel {

namespace {

using WriteFailure = ZipWriter::Failure::Code;

// The largest value put32() can write whole. Sizes, offsets and the archive up to its end record
// are held to it, as no 64-bit fields are written.
constexpr std::uint64_t largestField = 0xFFFFFFFF;
constexpr int largestCount = 0xFFFF;

std::string describe(WriteFailure code, const std::string& path)
{
    switch (code) {
    case WriteFailure::invalidPath: return "Zip: invalid entry path: " + path;
    case WriteFailure::duplicatePath: return "Zip: duplicate entry path: " + path;
    case WriteFailure::tooLarge: return "Zip: archive too large";
    }
    return "Zip: failure";
}

// Accepts relative paths with '/' between non-empty pieces. "a/b.txt" passes, while "/a", "a//b"
// and "a/" each yield an empty piece and fail, so an entry naming a folder cannot be added. The
// length limit is that of the 16-bit name length field.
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

// The bytes of a raw deflate stream made here, which inflate to exactly `size` bytes (at most
// largestField).
Bytes inflatedAgain(const Bytes& packed, std::uint64_t size)
{
    Bytes bytes(size);
    // An empty entry has nothing to inflate into, so the inflater is not run.
    if (size == 0)
        return bytes;
    // Fills the buffer already sized to the expected result. A start that fails is reported as
    // lack of memory. A stream that does not end, or ends at another size, contradicts the size
    // its deflation reported, hence a logic_error.
    const zipdetail::Inflated inflated = zipdetail::inflateRaw(packed, bytes);
    if (!inflated.started)
        throw std::bad_alloc();
    if (!inflated.ended || inflated.count != size)
        throw std::logic_error("Zip: a deflate stream of our own does not inflate");
    return bytes;
}

// Low byte first, as ZIP stores its numbers: 0x1234 becomes 34 12. Higher bits are dropped
// silently, so callers must have checked the range.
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

// Turns the date into the two 16-bit DOS fields that the entries share, in the machine's local
// time. If the conversion fails or the year does not fit, both fields keep the values they are
// declared with.
ZipWriter::ZipWriter(std::chrono::system_clock::time_point date)
{
    std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm local {};
    if (!localtime_r(&seconds, &local))
        return;
    int year = local.tm_year + 1900;
    // The year has seven bits counted from 1980, so 1980 + 127 = 2107 is the last.
    if (year < 1980 || year > 2107)
        return;
    // Seconds are halved to fit five bits, so odd ones are lost. 13:45:30 gives 13 * 2048 + 45 *
    // 32 + 15 = 28079, and 5 March 2024 gives 44 * 512 + 3 * 32 + 5 = 22629.
    m_time = std::uint16_t(local.tm_hour * 2048 + local.tm_min * 32 + local.tm_sec / 2);
    m_date = std::uint16_t((year - 1980) * 512 + (local.tm_mon + 1) * 32 + local.tm_mday);
}

void ZipWriter::add(std::string_view path, std::span<const std::uint8_t> data, Compress compress)
{
    const std::span<const std::uint8_t> pieces[] = { data };
    addInPieces(path, pieces, compress);
}

// The pieces are joined into one entry. They may be read twice, once to deflate and again to store
// them as they are, so they must stay unchanged until the call returns.
void ZipWriter::addInPieces(std::string_view path, std::span<const std::span<const std::uint8_t>> pieces, Compress compress)
{
    // Claimed before anything else, so a path stays taken even if store() then refuses the entry
    // as too large.
    claimPath(path);
    std::size_t size = 0;
    for (const auto& piece : pieces)
        size += piece.size();
    // Empty data gains nothing from deflation, and oversized data is bound to be refused in
    // store().
    if (compress == Compress::yes && size > 0 && size <= largestField) {
        ZipDeflation deflation(size);
        for (const auto& piece : pieces)
            deflation.append(piece);
        deflation.finish();
        std::optional<Bytes> packed = deflation.takeStream();
        // The stream is missing when deflation reached its limit. Without a stream smaller than
        // the data, the plain bytes are stored, and the checksum gathered while deflating still
        // serves.
        if (packed && packed->size() < size)
            return store(path, pieces, size, deflation.crc(), std::move(packed));
        return store(path, pieces, size, deflation.crc(), std::nullopt);
    }
    std::uint32_t crc = 0;
    for (const auto& piece : pieces)
        crc = crc32Update(crc, piece);
    store(path, pieces, size, crc, std::nullopt);
}

// Adds data that was deflated beforehand. The plain bytes are no longer at hand, so when the
// stream is not smaller than they were, they are recovered by inflating it.
void ZipWriter::addDeflated(std::string_view path, ZipDeflation deflation)
{
    deflation.finish();
    std::optional<Bytes> packed = deflation.takeStream();
    // Checked before the path is claimed, so the path remains free after this error.
    if (!packed)
        throw std::invalid_argument("Zip: the deflation of " + std::string(path) + " reached its limit");
    claimPath(path);
    const std::uint64_t size = deflation.size();
    if (size > 0 && packed->size() < size)
        return store(path, {}, size, deflation.crc(), std::move(packed));
    // Checked here as well as in store(), because inflatedAgain() would allocate the full size
    // first.
    if (size > largestField)
        throw Failure(WriteFailure::tooLarge);
    const Bytes bytes = inflatedAgain(*packed, size);
    // Frees the stream before store() copies the plain bytes into the body.
    packed.reset();
    const std::span<const std::uint8_t> pieces[] = { bytes };
    store(path, pieces, size, deflation.crc(), std::nullopt);
}

void ZipWriter::claimPath(std::string_view path)
{
    if (!isValidPath(path))
        throw Failure(WriteFailure::invalidPath, std::string(path));
    // Compares lowercased paths, so "A.txt" and "a.txt" count as duplicates. The entry itself
    // keeps the spelling it was given.
    if (!m_names.insert(documentText::lowercased(path)).second)
        throw Failure(WriteFailure::duplicatePath, std::string(path));
}

// Writes one entry to both buffers. With `packed` the pieces are ignored and may be empty; `size`
// and `crc` describe the uncompressed data either way.
void ZipWriter::store(std::string_view path, std::span<const std::span<const std::uint8_t>> pieces, std::uint64_t size,
    std::uint32_t crc, std::optional<Bytes> packed)
{
    const std::size_t storedSize = packed ? packed->size() : size;
    // Tested before the first write, so a refused entry leaves both buffers and the count as they
    // were. The 30 is the fixed part of the local header written below.
    if (m_count >= largestCount || size > largestField || m_body.size() + 30 + path.size() + storedSize > largestField)
        throw Failure(WriteFailure::tooLarge);

    std::uint16_t method = packed ? 8 : 0;
    std::uint16_t version = packed ? 20 : 10;
    // Taken before the header is appended, because the directory record must point at the header's
    // first byte.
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

    // The directory repeats the header's values; the two must agree, so a change to one belongs in
    // the other.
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

// Copies the buffers and changes nothing, so it can be called again, also after further entries.
Bytes ZipWriter::finish() const
{
    // Covers the directory's size and its offset, which are both written as 32-bit fields below.
    if (m_body.size() + m_directory.size() > largestField)
        throw Failure(WriteFailure::tooLarge);
    Bytes archive;
    // The end record takes 22 bytes.
    archive.reserve(m_body.size() + m_directory.size() + 22);
    archive.insert(archive.end(), m_body.begin(), m_body.end());
    archive.insert(archive.end(), m_directory.begin(), m_directory.end());
    put32(archive, 0x06054B50);
    put16(archive, 0);
    put16(archive, 0);
    put16(archive, m_count);
    put16(archive, m_count);
    put32(archive, m_directory.size());
    // The directory starts where the body ends, which holds only because the body is copied in
    // first.
    put32(archive, m_body.size());
    put16(archive, 0);
    return archive;
}

}
