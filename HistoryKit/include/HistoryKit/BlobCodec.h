#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// How version contents are compressed into blob files. Writing, reading and pruning all take
// the file extension from here, so a blob is always looked for under the name it was written with.
class BlobCodec {
public:
    virtual ~BlobCodec() = default;

    // The blob file extension, with its dot.
    virtual std::string_view fileExtension() const = 0;
    // Compresses non-empty content. Empty when the encoder fails.
    virtual std::optional<std::string> compress(std::string_view content) const = 0;
    // Decompresses `compressed` into exactly `expectedSize` bytes. Empty when the data is not one
    // well-formed stream of that size (truncated, altered, trailing bytes, other size).
    virtual std::optional<std::string> decompress(std::string_view compressed, std::uint64_t expectedSize) const = 0;

    // The codec of the history: one zstd frame with the content size and a checksum, ".zst".
    static const BlobCodec& standard();
};

// The one extension of the history's blob files.
inline constexpr std::string_view zstdBlobExtension = ".zst";

}
