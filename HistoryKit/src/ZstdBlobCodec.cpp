#include "ZstdBlobCodecPrivate.h"

#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <memory>

namespace ostrel {

namespace {

struct CompressContextDeleter {
    void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};
struct DecompressContextDeleter {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

}

std::optional<std::string> ZstdBlobCodec::compress(std::string_view content) const
{
    std::unique_ptr<ZSTD_CCtx, CompressContextDeleter> context(ZSTD_createCCtx());
    if (!context)
        return std::nullopt;
    // One frame that records its size and checks itself, so a reader can refuse any other size
    // and catch altered bytes even before the content hash is compared.
    if (ZSTD_isError(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, compressionLevel))
        || ZSTD_isError(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1))
        || ZSTD_isError(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_contentSizeFlag, 1)))
        return std::nullopt;
    std::string output(ZSTD_compressBound(content.size()), '\0');
    size_t written = ZSTD_compress2(context.get(), output.data(), output.size(), content.data(), content.size());
    if (ZSTD_isError(written))
        return std::nullopt;
    output.resize(written);
    return output;
}

std::optional<std::string> ZstdBlobCodec::decompress(std::string_view compressed, std::uint64_t expectedSize) const
{
    unsigned long long declared = ZSTD_getFrameContentSize(compressed.data(), compressed.size());
    if (declared == ZSTD_CONTENTSIZE_ERROR || declared == ZSTD_CONTENTSIZE_UNKNOWN || declared != expectedSize)
        return std::nullopt;
    // Exactly one frame and nothing after it.
    size_t frameSize = ZSTD_findFrameCompressedSize(compressed.data(), compressed.size());
    if (ZSTD_isError(frameSize) || frameSize != compressed.size())
        return std::nullopt;
    ZSTD_frameHeader header {};
    if (ZSTD_getFrameHeader(&header, compressed.data(), compressed.size()) != 0 || header.frameType != ZSTD_frame
        || !header.checksumFlag)
        return std::nullopt;
    std::unique_ptr<ZSTD_DCtx, DecompressContextDeleter> context(ZSTD_createDCtx());
    if (!context)
        return std::nullopt;
    std::string output(static_cast<size_t>(expectedSize), '\0');
    size_t produced = ZSTD_decompressDCtx(context.get(), output.data(), output.size(), compressed.data(), compressed.size());
    if (ZSTD_isError(produced) || produced != expectedSize)
        return std::nullopt;
    return output;
}

const BlobCodec& BlobCodec::standard()
{
    // Never destroyed: a history write may still run on a worker while statics are torn down at exit.
    static const auto& codec = *new ZstdBlobCodec;
    return codec;
}

}
