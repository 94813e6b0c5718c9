#pragma once

#include <DocumentKit/Bytes.h>
#include <DocumentKit/DocumentKitError.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostrel {

class FileDescriptor;

// A zip archive held in memory or read from an open file, opened for untrusted input: the whole
// central directory is read and checked against the local headers and the limits before anything
// is inflated. A reader is immutable once made and may be read from any thread.
class ZipReader {
public:
    struct Entry {
        std::string name; // as stored, decoded as UTF-8 (invalid sequences become U+FFFD)
        std::int64_t size = 0; // uncompressed
        std::int64_t compressedSize = 0;
        int method = 0; // 0 stored, 8 deflated
        std::uint32_t crc = 0;
        std::int64_t headerOffset = 0;
        std::int64_t dataOffset = 0;
        bool operator==(const Entry&) const = default;
    };

    struct Limits {
        std::int64_t entries = 2000;
        std::int64_t entrySize = 100'000'000;
        std::int64_t totalSize = 400'000'000;
        std::int64_t ratio = 200;
        std::int64_t ratioFloor = 1'000'000; // entries up to this size are never ratio-tested
        bool operator==(const Limits&) const = default;
        static const Limits standard;
    };

    class Failure : public DocumentKitError {
    public:
        enum class Code {
            tooManyEntries, // count()
            entryTooLarge, // name()
            ratioTooHigh, // name()
            encrypted, // name()
            unsupportedMethod, // name(), method()
            headerMismatch, // name()
            overlapping, // name()
            duplicateName, // name()
            badData, // name()
            badChecksum, // name()
            notFound, // name() as asked for
            notAnArchive,
            truncated,
            multipleDisks,
            totalTooLarge,
            unreadable, // the file gave fewer bytes than it held when opened, or a read failed
        };

        explicit Failure(Code code, std::string name = {}, std::int64_t number = 0);

        Code code() const { return m_code; }
        const std::string& name() const { return m_name; }
        int method() const { return int(m_number); }
        std::int64_t count() const { return m_number; }
        bool operator==(const Failure& other) const
        {
            return m_code == other.m_code && m_name == other.m_name && m_number == other.m_number;
        }

    private:
        Code m_code;
        std::string m_name;
        std::int64_t m_number;
    };

    // Opens the archive; throws Failure. The bytes are shared, never copied.
    ZipReader(SharedBytes archive, const Limits& limits = Limits::standard);
    ZipReader(Bytes archive, const Limits& limits = Limits::standard);
    // Opens the first `size` bytes of a regular file as the archive, read with pread when they are
    // needed and never mapped, so that a file cut short meanwhile gives `unreadable`, not a signal.
    // Throws Failure. The descriptor stays open as long as the reader or a copy of it.
    ZipReader(FileDescriptor file, std::int64_t size, const Limits& limits = Limits::standard);

    // Every central-directory record, in directory order.
    const std::vector<Entry>& entries() const { return m_entries; }

    // The entry whose name equals `name` ignoring case, or nothing.
    std::optional<Entry> entry(std::string_view name) const;

    // The entry's bytes, verified by size and CRC-32. Throws Failure notFound (name as asked),
    // badData or badChecksum. `entry` must be one of entries().
    Bytes data(std::string_view name) const;
    Bytes data(const Entry& entry) const;
    // A stored entry's bytes where the archive holds them, verified as data() verifies them,
    // without copying them; nothing for a deflated entry or an archive read from a file. They live
    // as long as archive().
    std::optional<std::span<const std::uint8_t>> storedData(const Entry& entry) const;
    // The archive in memory; null when it is read from a file.
    const SharedBytes& archive() const { return m_archive; }

    // Hands the entry's bytes to `consume` in order, at most pieceSize at a time, inflating a
    // deflated entry as it goes, and checks them as data() does. Throws Failure notFound, badData,
    // badChecksum or unreadable, possibly after some pieces were handed over; exceptions from
    // `consume` pass through. However large the entry, only a piece or two is held at once.
    void readPieces(const Entry& entry, const std::function<void(std::span<const std::uint8_t>)>& consume) const;
    static constexpr std::size_t pieceSize = 256 * 1024;
    // The entry's first `count` bytes, or all when it is shorter. Only when they are all of it is
    // the CRC-32 checked; throws as readPieces() does.
    Bytes head(const Entry& entry, std::size_t count) const;

private:
    void open(const Limits& limits);
    const Entry& own(const Entry& entry) const;

    SharedBytes m_archive;
    std::shared_ptr<const FileDescriptor> m_file;
    std::int64_t m_size = 0;
    std::vector<Entry> m_entries;
    std::unordered_map<std::string, std::size_t> m_byName; // lower-cased name -> index
};

}
