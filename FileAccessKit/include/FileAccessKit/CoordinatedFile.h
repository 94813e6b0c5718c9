#pragma once

#include <PlatformKit/Sha256.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ostrel {

// Whole-file reads that never overlap a safe write or restore of the same file in this process.
class CoordinatedFile {
public:
    // Large enough for any document a person writes; stops a runaway file from taking all memory.
    static constexpr std::uint64_t maximumSize = 512ull * 1024 * 1024;

    // Reads the file at `path` under the file's read claim (FileCoordinator). Blocks, so call it off the
    // main thread. Only regular files are read: a folder fails with FileErrorCode::isFolder, and a FIFO,
    // device or socket with FileErrorCode::notRegularFile, at once. Other failures are FileError as
    // mapped from the system (noSuchFile, readNoPermission, ...); a file above `limit` bytes fails with
    // FileErrorCode::tooLarge. The caller holds the file's scope (ScopeManager) for the call.
    static std::vector<std::uint8_t> read(const std::filesystem::path& path, std::uint64_t limit = maximumSize);
    // The same read into a string, which DecodedText::decodeInPlace can turn into text without a copy.
    static std::string readString(const std::filesystem::path& path, std::uint64_t limit = maximumSize);
    // The SHA-256 of the bytes the same read would give, read a piece at a time; refuses alike.
    static Sha256Digest sha256(const std::filesystem::path& path, std::uint64_t limit = maximumSize);

    CoordinatedFile() = delete;
};

}
