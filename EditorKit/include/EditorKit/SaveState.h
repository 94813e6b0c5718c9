#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// The save state of an edited document. A conflict carries the text now in the file, absent when
// the file could not be read.
struct SaveState {
    enum class Kind { saved, edited, saving, failed, conflict };

    Kind kind = Kind::saved;
    std::optional<std::string> theirs;

    static SaveState saved() { return { Kind::saved, std::nullopt }; }
    static SaveState edited() { return { Kind::edited, std::nullopt }; }
    static SaveState saving() { return { Kind::saving, std::nullopt }; }
    static SaveState failed() { return { Kind::failed, std::nullopt }; }
    static SaveState conflict(std::optional<std::string> theirs) { return { Kind::conflict, std::move(theirs) }; }

    friend bool operator==(const SaveState& a, const SaveState& b)
    {
        return a.kind == b.kind && (a.kind != Kind::conflict || a.theirs == b.theirs);
    }
};

// The status line's label: "Saved", "Edited", "Saving…", "Not saved", "Not saved. The file changed on disk."
std::string_view statusLabel(const SaveState& state);

}
