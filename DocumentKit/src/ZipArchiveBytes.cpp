/*
 * Serves bounds-checked little-endian reads over an archive held in memory or in a file. The
 * integer readers go through range, which checks the request against the archive's length and, for
 * a file, reloads the window through readAt when the bytes are not in it. In memory m_bytes spans
 * the whole archive from base 0, so the window is never loaded.
 */
#include "ZipArchiveBytesPrivate.h"

#include <DocumentKit/ZipReader.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ostrel::zipdetail {

namespace {

// Directory records and local headers are small and mostly close together; aligned blocks let
// the backward search for the end record reuse a window as well as a forward walk does.
constexpr std::int64_t windowBlock = 16 * 1024;
constexpr std::int64_t largestOffset = std::int64_t(1) << 53;

}

void readAt(int descriptor, std::int64_t offset, std::span<std::uint8_t> into)
{
    std::size_t filled = 0;
    while (filled < into.size()) {
        ssize_t got = ::pread(descriptor, into.data() + filled, into.size() - filled, off_t(offset) + off_t(filled));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means end of file; without this exit the loop would never finish on a file that
        // shrank.
        if (got <= 0)
            throw ZipReader::Failure(ZipReader::Failure::Code::unreadable);
        filled += std::size_t(got);
    }
}

ArchiveBytes::ArchiveBytes(std::span<const std::uint8_t> bytes)
    : m_bytes(bytes)
    , m_length(std::int64_t(bytes.size()))
{
}

ArchiveBytes::ArchiveBytes(int descriptor, std::int64_t length)
    : m_length(length)
    , m_descriptor(descriptor)
{
}

std::span<const std::uint8_t> ArchiveBytes::range(std::int64_t offset, std::int64_t count)
{
    // Compared by subtraction, since offset + count could overflow before the check.
    if (offset < 0 || count < 0 || offset > m_length || m_length - offset < count)
        throw ZipReader::Failure(ZipReader::Failure::Code::truncated);
    std::int64_t end = m_base + std::int64_t(m_bytes.size());
    if (offset < m_base || offset + count > end) {
        // With a long enough archive, 46 bytes at 20000 load 16384 to 32768; at 32760 they cross
        // the block, so the window runs from 16384 to 32806.
        std::int64_t start = offset - offset % windowBlock;
        std::int64_t stop = std::min(m_length, std::max(offset + count, start + windowBlock));
        m_window.resize(std::size_t(stop - start));
        readAt(m_descriptor, start, m_window);
        m_base = start;
        m_bytes = m_window;
    }
    return m_bytes.subspan(std::size_t(offset - m_base), std::size_t(count));
}

std::uint16_t ArchiveBytes::read16(std::int64_t offset)
{
    auto bytes = range(offset, 2);
    return std::uint16_t(bytes[0] | (bytes[1] << 8));
}

std::uint32_t ArchiveBytes::read32(std::int64_t offset)
{
    auto bytes = range(offset, 4);
    // Each byte is widened before shifting, because a high byte of 0x80 or more would not fit a
    // signed int.
    return std::uint32_t(bytes[0]) | (std::uint32_t(bytes[1]) << 8) | (std::uint32_t(bytes[2]) << 16)
        | (std::uint32_t(bytes[3]) << 24);
}

std::int64_t ArchiveBytes::read64(std::int64_t offset)
{
    std::uint64_t value = std::uint64_t(read32(offset)) | (std::uint64_t(read32(offset + 4)) << 32);
    // The bound also lets callers add small field offsets to the result without overflowing.
    if (value >= std::uint64_t(largestOffset))
        throw ZipReader::Failure(ZipReader::Failure::Code::truncated);
    return std::int64_t(value);
}

}
