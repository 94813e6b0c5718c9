#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ostrel {

// What the library keeps of a document's bytes when it is read: their SHA-256 (lowercase
// hexadecimal) and their count. Hashing a long document takes a while: make it on a worker.
struct ContentDigest {
    std::string sha256;
    std::int64_t size = 0;

    static ContentDigest of(std::span<const std::uint8_t> bytes);
    static ContentDigest of(std::string_view bytes);

    friend bool operator==(const ContentDigest&, const ContentDigest&) = default;
};

}
