/*
 * Checks that the standard blob codec restores its own output and refuses everything else. The
 * refused streams are either built with zstd directly, leaving out a header field or checksum, or
 * made by damaging a good stream. Decompression takes the recorded size as well as the bytes, and
 * both must fit.
 */
#include <HistoryKit/BlobCodec.h>

#include <gtest/gtest.h>

#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

namespace ostrel {
namespace {

std::string compressWith(std::string_view content, bool checksum, bool contentSize)
{
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, checksum ? 1 : 0);
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, contentSize ? 1 : 0);
    // The bound covers the worst case, so one call completes the frame in either branch; the
    // string is cut to the written length afterwards.
    std::string output(ZSTD_compressBound(content.size()), '\0');
    size_t written = 0;
    if (contentSize) {
        written = ZSTD_compress2(context, output.data(), output.size(), content.data(), content.size());
    } else {
        // A streamed frame does not record its size.
        ZSTD_inBuffer in { content.data(), content.size(), 0 };
        ZSTD_outBuffer out { output.data(), output.size(), 0 };
        ZSTD_compressStream2(context, &out, &in, ZSTD_e_end);
        written = out.pos;
    }
    ZSTD_freeCCtx(context);
    output.resize(written);
    return output;
}

TEST(ZstdBlobCodec, RoundTripsIntoExactlyTheRecordedSize)
{
    const auto& codec = BlobCodec::standard();
    EXPECT_EQ(codec.fileExtension(), ".zst");
    std::string content;
    // Only 37 distinct lines repeat, which makes the quarter-size expectation below easy to meet.
    for (int index = 0; index < 5000; ++index)
        content += "line " + std::to_string(index % 37) + "\n";
    auto compressed = codec.compress(content);
    ASSERT_TRUE(compressed);
    EXPECT_LT(compressed->size(), content.size() / 4);
    EXPECT_EQ(ZSTD_getFrameContentSize(compressed->data(), compressed->size()), content.size());
    EXPECT_EQ(codec.decompress(*compressed, content.size()), content);
    // The size is an exact demand, not an upper limit: one byte off in either direction is
    // refused.
    EXPECT_FALSE(codec.decompress(*compressed, content.size() - 1));
    EXPECT_FALSE(codec.decompress(*compressed, content.size() + 1));
}

TEST(ZstdBlobCodec, RejectsStreamsItDidNotWrite)
{
    const auto& codec = BlobCodec::standard();
    std::string content(20000, 'k');
    content += "end";
    auto good = *codec.compress(content);
    auto flipped = good;
    // The checksum is the frame's last four bytes, so the compressed blocks stay intact and only
    // the final comparison can fail.
    flipped[flipped.size() - 2] ^= 0x01; // inside the checksum
    char skippable[8] = { 0x50, 0x2A, 0x4D, 0x18, 0, 0, 0, 0 };
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        { "no checksum", compressWith(content, false, true) },
        { "no content size", compressWith(content, true, false) },
        { "truncated", good.substr(0, good.size() - 1) },
        { "header only", good.substr(0, 6) },
        { "checksum altered", flipped },
        { "trailing frame", good + good },
        { "trailing garbage", good + "x" },
        { "skippable frame", std::string(skippable, sizeof skippable) },
        { "not zstd", std::string(64, 'n') },
        { "empty", std::string() },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // The true content size is passed, so streams made from `content` are refused for their
        // form, not for a wrong size.
        EXPECT_FALSE(codec.decompress(test.bytes, content.size()));
    }
}

}
}
