#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ostrel {

// The byte buffers that the conversion libraries take and return.
using Bytes = std::vector<std::uint8_t>;
using SharedBytes = std::shared_ptr<const Bytes>;

// A buffer of exactly `size` bytes. A large one asks for huge pages before it is first touched:
// filling a hundred megabytes otherwise spends more time in page faults than in the work.
Bytes allocateLargeBuffer(std::size_t size);

}
