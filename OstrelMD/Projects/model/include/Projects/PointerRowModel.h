#pragma once

#include <ProjectKit/PointerState.h>

#include <optional>
#include <string>

namespace ostrel {

// The badge of a document's state: nothing for a current document or one without a state.
struct TreeStatusMark {
    // A symbolic icon name.
    std::string icon;
    // "accent", "warning" or "dim-label".
    std::string style;
    // The accessible label and the tooltip.
    std::string label;
    // The changed dot is drawn small.
    bool small = false;

    static std::optional<TreeStatusMark> of(const std::optional<PointerState>& state);
};

// The one-line sidebar row of a library document.
struct PointerRowModel {
    std::string title;
    std::string symbol;
    std::optional<PointerState> state;
    std::optional<std::string> path;
    bool remote = false;
    // A secondary text after the title.
    std::optional<std::string> folder;

    // Drawn dimmed when the document cannot be read here.
    bool dimmed() const;
    std::string tooltip() const { return path.value_or(title); }
    std::string accessibleHint() const { return remote ? "GitHub file, read-only" : ""; }
    // Titles wrap to three lines at large text sizes, else stay on one.
    static int titleLines(bool largeText) { return largeText ? 3 : 1; }
};

}
