#pragma once

#include <LibraryBrowser/RowIndex.h>
#include <PlatformKit/Uuid.h>

#include <cstddef>
#include <string_view>

namespace ostrel {

// Identifiers are random: their first bytes already spread well.
struct FastUuidHash {
    std::size_t operator()(const Uuid& uuid) const noexcept
    {
        std::size_t value = 0;
        const auto& bytes = uuid.bytes();
        for (std::size_t index = 0; index < sizeof value; ++index)
            value = (value << 8) | bytes[index];
        return value ^ (value >> 29);
    }
};

// Paths and names for in-memory tables, as the library list's row index hashes them.
struct FastTextHash {
    std::size_t operator()(std::string_view text) const noexcept { return static_cast<std::size_t>(textHash(text)); }
};

}
