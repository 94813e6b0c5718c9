#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ostrel::zipdetail {

struct Inflated {
    std::size_t count = 0; // bytes decoded into the output; 0 for corrupt input
    bool ended = false; // the stream ended within the output
    bool started = true; // false when zlib could not set itself up (no memory)
};

// A raw deflate stream decoded into `output`, stopping once the output is full, the stream ends
// or nothing moves any more. Inputs and outputs past zlib's 32-bit counts are fed in slices.
Inflated inflateRaw(std::span<const std::uint8_t> input, std::span<std::uint8_t> output);

}
