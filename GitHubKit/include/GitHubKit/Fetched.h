#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ostrel {

// The git blob identifier an entity tag carries: 40 hexadecimal digits, optionally quoted and
// weak ("W/"). Empty for any other tag, and when there is none.
std::optional<std::string> blobSHAFromETag(const std::optional<std::string>& etag);

// The blob identifier git gives these bytes (SHA-1 over "blob <size>\0" and the bytes), in
// lower-case hexadecimal.
std::string gitBlobSHA(std::string_view bytes);

// The result of every client operation.
template<typename T>
struct Fetched {
    T value {};
    // True only when GitHub was unreachable and the value is the saved copy. A 304 answer
    // served from the saved body is false: GitHub confirmed it.
    bool fromCache = false;
    std::optional<std::string> etag;

    std::optional<std::string> blobSHA() const { return blobSHAFromETag(etag); }

    friend bool operator==(const Fetched&, const Fetched&) = default;
};

}
