#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace ostrel {

// The byte buffers that the conversion libraries take and return.
using Bytes = std::vector<std::uint8_t>;
using SharedBytes = std::shared_ptr<const Bytes>;

}
