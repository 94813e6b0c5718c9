// Bookmark data comes from the library store and may be damaged: decoding must fail cleanly, and what
// decodes must encode back to the same bytes.
#include "BookmarkRecordPrivate.h"

#include <FileAccessKit/FileAccessError.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    try {
        auto record = ostrel::BookmarkRecord::decode(std::span(data, size));
        auto encoded = record.encode();
        if (encoded.size() != size || !std::equal(encoded.begin(), encoded.end(), data))
            std::abort();
    } catch (const ostrel::FileAccessError&) {
    }
    return 0;
}
