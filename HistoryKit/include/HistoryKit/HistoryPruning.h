#pragma once

#include <cstdint>

namespace ostrel {

// What a pruning did: versions removed, and the bytes the blob folder takes afterwards.
struct HistoryPruning {
    std::int64_t removed = 0;
    std::int64_t bytesUsed = 0;

    friend bool operator==(const HistoryPruning&, const HistoryPruning&) = default;
};

}
