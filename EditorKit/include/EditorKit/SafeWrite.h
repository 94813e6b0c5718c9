#pragma once

#include <PlatformKit/Sha256.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ostrel {

// Writes new bytes over a user's file so that a crash never leaves it half written: a hidden
// temporary file in the document's own folder, fsync, rename over the file, fsync of the folder.
// The temporary file's name is short (any name the folder takes can be saved), and the next save of
// the document removes one that a killed save left behind.
// The file's permission bits and extended attributes are kept; a symbolic link is written through
// to its target and stays a link. The whole check-and-write holds the file's write claim
// (FileCoordinator), the same lock coordinated reads take.
class SafeWrite {
public:
    struct Result {
        enum class Kind { written, conflict };
        Kind kind = Kind::written;
        // For a conflict: the file's current bytes, or nothing when it could not be read.
        std::optional<std::vector<std::uint8_t>> currentBytes;

        static Result written() { return {}; }
        static Result conflict(std::optional<std::vector<std::uint8_t>> bytes) { return { Kind::conflict, std::move(bytes) }; }
        friend bool operator==(const Result&, const Result&) = default;
    };

    using ExtendedAttributes = std::map<std::string, std::vector<std::uint8_t>>;

    // With an expected digest, the file is read first: unreadable or missing gives a conflict without
    // bytes, different content a conflict with its bytes, and nothing is written in either case.
    // Without one, the file is replaced (or created) whatever it holds. Blocks; call it off the main
    // thread. Throws FileError: writeNoPermission, isFolder, notRegularFile, or writeUnknown (and the
    // errno-mapped codes) when writing fails; the file then still holds its old content.
    static Result write(std::span<const std::uint8_t> bytes, const std::filesystem::path& path,
        const std::optional<Sha256Digest>& expected);

    // Writes `bytes` over the file without a content check, keeping its attributes. A file whose
    // permissions forbid writing it (or that has no write bit at all) is refused with
    // writeNoPermission and left as it is. When the folder refuses the replacement but the file
    // itself is writable, the bytes are written in place; should that fail midway, the old bytes are
    // put back before the error is thrown. Throws as write().
    static void replace(std::span<const std::uint8_t> bytes, const std::filesystem::path& path);

    // Every extended attribute of the file (following links); empty when there are none or they
    // cannot be read.
    static ExtendedAttributes readExtendedAttributes(const std::filesystem::path& path);
    // Sets each attribute; failures are ignored.
    static void writeExtendedAttributes(const ExtendedAttributes& attributes, const std::filesystem::path& path);

    SafeWrite() = delete;
};

}
