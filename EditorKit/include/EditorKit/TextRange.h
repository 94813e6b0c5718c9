#pragma once

#include <algorithm>
#include <cstddef>

namespace ostrel {

// A stretch of text in UTF-16 code units, as the text views count.
struct TextRange {
    std::size_t location = 0;
    std::size_t length = 0;

    std::size_t end() const { return location + length; }
    bool intersects(const TextRange& other) const
    {
        return location < other.end() && other.location < end();
    }
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

}
