#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace ostrel {

// Who an item is, as far as the file system can tell: inode numbers are reused, so the birth time
// (where the file system keeps one) tells a new file from the old.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool hasBirthTime = false;
    std::int64_t birthSeconds = 0;
    std::uint32_t birthNanoseconds = 0;

    bool matches(const FileIdentity& other) const;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The stored form of a bookmark, version 1:
//   "OstrelBK", u16 version, u16 flags (1: folder, 2: birth time known), u64 device, u64 inode,
//   i64 birth seconds, u32 birth nanoseconds, u32 length + path, u32 length + mount point.
// Integers are little-endian. Paths are absolute, normal, without NUL, at most 4096 bytes.
struct BookmarkRecord {
    static constexpr std::uint16_t currentVersion = 1;
    static constexpr size_t maximumPathLength = 4096;

    std::filesystem::path path;
    std::filesystem::path mountPoint;
    FileIdentity identity;
    bool isFolder = false;

    std::vector<std::uint8_t> encode() const;
    // Throws FileAccessError (notABookmark, unsupportedBookmarkVersion).
    static BookmarkRecord decode(std::span<const std::uint8_t> data);

    friend bool operator==(const BookmarkRecord&, const BookmarkRecord&) = default;
};

// The identity of the item at `path` (not following a final symbolic link when `followLink` is false).
// `automount` false keeps the look from mounting a volume. Empty with errno set when it fails.
std::optional<FileIdentity> identityAt(int directory, const char* path, bool followLink, bool automount,
    bool* isFolder = nullptr);

}
