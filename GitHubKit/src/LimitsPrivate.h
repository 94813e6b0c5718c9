#pragma once

#include <cstddef>

namespace ostrel::github {

// The largest response body we accept. Repository trees and raw files are the biggest answers;
// anything larger is treated as unusable rather than held in memory.
constexpr std::size_t maxBodyBytes = 64u << 20;

// A cache file holds one body in Base64 plus a few short fields.
constexpr std::size_t maxCacheFileBytes = maxBodyBytes / 3 * 4 + 64 * 1024;

}
