#pragma once

#include <DocumentKit/Bytes.h>

#include <cstdint>
#include <span>

namespace ostrel::zipdetail {

// Reads `into.size()` bytes at `offset` of a file with pread. Throws ZipReader::Failure
// `unreadable` when the file gives fewer (it shrank, or a read failed).
void readAt(int descriptor, std::int64_t offset, std::span<std::uint8_t> into);

// The archive's bytes as the directory reader sees them: all of them in memory, or a file read
// through one small window that moves as the reads do. Every read outside the archive is
// `truncated`; a span returned lives until the next call.
class ArchiveBytes {
public:
    explicit ArchiveBytes(std::span<const std::uint8_t> bytes);
    ArchiveBytes(int descriptor, std::int64_t length);

    std::int64_t length() const { return m_length; }
    std::span<const std::uint8_t> range(std::int64_t offset, std::int64_t count);
    std::uint16_t read16(std::int64_t offset);
    std::uint32_t read32(std::int64_t offset);
    // Values past 2^53 are `truncated`: no archive we can hold is that large.
    std::int64_t read64(std::int64_t offset);

private:
    std::span<const std::uint8_t> m_bytes; // all of them, or the window
    std::int64_t m_base = 0; // where m_bytes starts in the archive
    std::int64_t m_length = 0;
    int m_descriptor = -1;
    Bytes m_window;
};

}
