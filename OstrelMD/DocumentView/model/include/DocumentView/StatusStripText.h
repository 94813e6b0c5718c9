#pragma once

#include <EditorKit/SaveState.h>

#include <cstdint>
#include <optional>
#include <string>

namespace ostrel {

// `number` in the locale's default integer format, with grouping ("1,234" in en_US, "1.234" in
// de_DE). An empty `locale` means the process's current locale.
std::string formatInteger(std::int64_t number, const std::string& locale = {});

// The editing footer's texts: "1,234 words" on the left (nothing while the first count runs), the
// save state on the right.
struct StatusStripText {
    std::string words;
    std::string saveState;
    // A conflict with the file on disk is shown in the warning colour.
    bool warns = false;

    static StatusStripText make(std::optional<int> wordCount, const SaveState& state, const std::string& locale = {});
    // The strip read as one sentence.
    std::string accessibleLabel() const { return words.empty() ? saveState : words + ", " + saveState; }
};

}
