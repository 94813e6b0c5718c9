#pragma once

#include <RenderKit/ReaderAnchor.h>

#include <PlatformKit/Task.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// A half-open range of line indices, counted from 0.
struct LineRange {
    int lower = 0;
    int upper = 0;
    friend bool operator==(const LineRange&, const LineRange&) = default;
};

struct LineDiffResult {
    // Added or changed lines of the new text, ascending, neighbours merged.
    std::vector<LineRange> changedLines;
    // The reading position moved into the new text; empty when none was given.
    std::optional<ReaderAnchor> anchor;
    // The differing stretch was larger than LineDiff::budget and was not compared in detail.
    bool overBudget = false;

    friend bool operator==(const LineDiffResult&, const LineDiffResult&) = default;
};

// Compares two texts line by line (lines end at LF or CRLF; canonically equivalent lines are
// equal) with Myers' shortest edit script over the stretch between the common start and end.
class LineDiff {
public:
    static constexpr int budget = 6000;

    // Pure; callable from any thread.
    static LineDiffResult compare(std::string_view oldText, std::string_view newText,
        std::optional<ReaderAnchor> anchor = std::nullopt);
    // The same comparison on the shared worker pool; the awaiting task resumes on the main thread
    // with the result. Only the copies of the texts and the anchor cross to the worker.
    static Task<LineDiffResult> compareInBackground(std::string oldText, std::string newText,
        std::optional<ReaderAnchor> anchor = std::nullopt);
};

}
