#pragma once

#include <ProjectKit/PointerState.h>

#include <optional>
#include <string>

namespace ostrel {

// The small badge a document shows beside its name for its state, the same in every list and
// row: nothing for a current document or one without a state.
struct StatusMark {
    // A symbolic icon name.
    std::string icon;
    // "accent", "warning" or "dim-label".
    std::string style;
    // The accessible label and the tooltip.
    std::string label;
    // The changed dot is drawn small.
    bool small = false;

    static std::optional<StatusMark> of(const std::optional<PointerState>& state);
};

}
