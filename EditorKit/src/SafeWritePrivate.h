#pragma once

#include <cstddef>
#include <optional>

namespace ostrel {

// Faults that tests inject into SafeWrite, where the machine cannot produce them (tests run as
// root, which no folder refuses). Main thread of a test only.
struct SafeWriteFaults {
    // The replacement steps fail as a folder without write permission makes them fail.
    bool refuseReplacement = false;
    // The in-place write fails once this many bytes have been written.
    std::optional<std::size_t> failInPlaceWriteAfter;
};

SafeWriteFaults& safeWriteFaults();

}
