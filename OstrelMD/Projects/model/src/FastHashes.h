#pragma once

#include <LibraryBrowser/RowIndex.h>
#include <PlatformKit/Uuid.h>

#include <cstddef>
#include <string_view>

namespace ostrel {

// Identifiers as the library list's row index hashes them for tables that take the low bits.
struct FastUuidHash {
    std::size_t operator()(const Uuid& uuid) const noexcept { return static_cast<std::size_t>(mixedHash(uuid)); }
};

// Paths and names for in-memory tables, as the library list's row index hashes them.
struct FastTextHash {
    std::size_t operator()(std::string_view text) const noexcept { return static_cast<std::size_t>(textHash(text)); }
};

}
