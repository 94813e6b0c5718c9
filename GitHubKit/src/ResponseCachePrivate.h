#pragma once

#include <GitHubKit/ResponseCache.h>

#include <optional>
#include <string_view>

namespace ostrel::github {

// A cache file's contents as an entry; empty when they are not a well-formed entry.
std::optional<ResponseCache::Entry> decodeCacheEntry(std::string_view text);

}
