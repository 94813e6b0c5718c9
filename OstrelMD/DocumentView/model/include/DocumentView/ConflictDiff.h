#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// The two sides of an editing conflict line by line, with the lines a shortest edit script
// removes from `mine` and inserts from `theirs` marked as changed. An edited line shows as a
// removal on the left and an insertion on the right.
struct ConflictDiff {
    struct Line {
        // The line's index in its text, from 0.
        int id = 0;
        // Without its line break.
        std::string text;
        bool changed = false;
        friend bool operator==(const Line&, const Line&) = default;
    };

    ConflictDiff() = default;
    // Compares whole lines exactly (Myers' algorithm in linear space).
    ConflictDiff(std::string_view mine, std::string_view theirs);

    std::vector<Line> mine;
    std::vector<Line> theirs;

    // Lines end at a line feed or a carriage return and line feed; a lone carriage return stays in
    // its line. The empty text is one empty line, and a final break leaves an empty last line.
    static std::vector<std::string_view> splitLines(std::string_view text);

    friend bool operator==(const ConflictDiff&, const ConflictDiff&) = default;
};

}
