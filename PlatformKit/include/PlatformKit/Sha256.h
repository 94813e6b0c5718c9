#pragma once

#include <PlatformKit/RandomSource.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

using Sha256Digest = std::array<std::uint8_t, 32>;

// An incremental SHA-256 hasher (OpenSSL). Feed it with update() and read the digest once with
// finish() or finishHex(); after that the hasher starts over, empty.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::string_view bytes);
    void update(std::span<const std::uint8_t> bytes);

    Sha256Digest finish();
    // The digest as 64 lowercase hexadecimal digits.
    std::string finishHex();

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

// Lowercase hexadecimal of any bytes.
std::string hexString(std::span<const std::uint8_t> bytes);

// The digest of bytes given whole.
Sha256Digest sha256Digest(std::string_view bytes);
Sha256Digest sha256Digest(std::span<const std::uint8_t> bytes);

std::string sha256Hex(std::string_view bytes);
std::string sha256Hex(std::span<const std::uint8_t> bytes);

// The SHA-256 of a regular file's contents, read in chunks so memory use stays flat.
// Throws FileError: noSuchFile, readNoPermission, isFolder, notRegularFile (devices, pipes,
// sockets are never opened for reading), or readUnknown for an I/O failure.
std::string sha256HexOfFile(const std::filesystem::path& path);

// `count` bytes from libcrypto's cryptographic random source (or `source`). Throws
// RandomSourceError if that source fails.
std::vector<std::uint8_t> randomBytes(std::size_t count);
std::vector<std::uint8_t> randomBytes(std::size_t count, RandomSource source);

}
