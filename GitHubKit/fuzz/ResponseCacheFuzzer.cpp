/*
 * Decodes arbitrary bytes as a stored cache entry and touches the body of an accepted one.
 */
#include "ResponseCachePrivate.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto entry = ostrel::github::decodeCacheEntry(std::string_view(reinterpret_cast<const char*>(data), size));
    if (entry)
        (void)entry->body.size();
    return 0;
}
