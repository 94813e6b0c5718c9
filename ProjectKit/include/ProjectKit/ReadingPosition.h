#pragma once

#include <cstdint>

namespace ostrel {

// Where reading stopped in a document: a source line and an offset from it.
struct ReadingPosition {
    std::int64_t line = 0;
    double offset = 0;

    friend bool operator==(const ReadingPosition&, const ReadingPosition&) = default;
};

}
