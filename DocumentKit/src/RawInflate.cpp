/*
 * Decodes a raw deflate stream in one call by driving zlib's inflate in a loop, handing it the
 * next slice of input or output whenever the current one is used up, and reports how far it got
 * and whether the stream's end was reached.
 */
#include "RawInflatePrivate.h"

#include <zlib.h>

#include <algorithm>

namespace ostrel::zipdetail {

Inflated inflateRaw(std::span<const std::uint8_t> input, std::span<std::uint8_t> output)
{
    z_stream stream {};
    // Negative window bits tell zlib to expect bare deflate data, with no zlib header or checksum
    // around it.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return { 0, false, false };
    constexpr std::size_t chunk = std::size_t(1) << 30;
    std::size_t inputUsed = 0;
    std::size_t outputGiven = 0;
    Inflated inflated;
    for (;;) {
        if (stream.avail_in == 0 && inputUsed < input.size()) {
            std::size_t take = std::min(chunk, input.size() - inputUsed);
            stream.next_in = const_cast<Bytef*>(input.data() + inputUsed);
            stream.avail_in = uInt(take);
            inputUsed += take;
        }
        if (stream.avail_out == 0 && outputGiven < output.size()) {
            std::size_t give = std::min(chunk, output.size() - outputGiven);
            stream.next_out = output.data() + outputGiven;
            stream.avail_out = uInt(give);
            outputGiven += give;
        }
        uLong before = stream.total_out + stream.total_in;
        int result = inflate(&stream, Z_NO_FLUSH);
        inflated.count = stream.total_out;
        if (result == Z_STREAM_END) {
            inflated.ended = true;
            break;
        }
        // Z_BUF_ERROR only means that no progress was possible, so it goes on to the stop checks
        // below instead of counting as corrupt data.
        if (result != Z_OK && result != Z_BUF_ERROR) {
            inflated.count = 0;
            break;
        }
        bool outputFull = inflated.count == output.size();
        bool inputDone = inputUsed == input.size() && stream.avail_in == 0;
        if (outputFull || inputDone || stream.total_out + stream.total_in == before)
            break;
    }
    inflateEnd(&stream);
    return inflated;
}

}
