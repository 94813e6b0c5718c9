#pragma once

#include <LibraryBrowser/StatusMark.h>

#include <ProjectKit/PointerState.h>

#include <optional>
#include <string>

namespace ostrel {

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
