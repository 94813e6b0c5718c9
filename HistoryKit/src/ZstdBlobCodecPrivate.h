#pragma once

#include <HistoryKit/BlobCodec.h>

namespace ostrel {

// zstd at level 3: one frame with the content size in its header and a content checksum.
class ZstdBlobCodec final : public BlobCodec {
public:
    static constexpr int compressionLevel = 3;

    std::string_view fileExtension() const override { return zstdBlobExtension; }
    std::optional<std::string> compress(std::string_view content) const override;
    std::optional<std::string> decompress(std::string_view compressed, std::uint64_t expectedSize) const override;
};

}
