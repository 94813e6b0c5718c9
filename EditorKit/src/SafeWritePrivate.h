#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace ostrel {

// Faults that tests inject into SafeWrite, where the machine cannot produce them (tests run as
// root, which no folder refuses). Main thread of a test only.
struct SafeWriteFaults {
    // The replacement steps fail as a folder without write permission makes them fail.
    bool refuseReplacement = false;
    // The in-place write fails once this many bytes have been written.
    std::optional<std::size_t> failInPlaceWriteAfter;
    // Runs once the temporary file holds the new bytes, before it replaces the file: a test stops
    // or kills the save there.
    std::function<void()> temporaryWritten;
};

SafeWriteFaults& safeWriteFaults();

// The mkostemp pattern of a new temporary file for `document`, hidden beside it. The name is short,
// so that any name the folder takes can be saved, and begins alike for every save of one document,
// so that what a killed save left is found and removed by the next save.
std::string safeWriteTemporaryPattern(const std::filesystem::path& document);
// A save holds this lock on its temporary file until it has replaced the document, so that no other
// save takes the file for a leftover. False when the file system does not lock.
bool lockSafeWriteTemporary(int descriptor);
// Removes the temporary files of `document` (this version's and older versions') whose save no
// longer runs. Failures are ignored.
void removeStaleSafeWriteTemporaries(const std::filesystem::path& document);

}
