#pragma once

#include <ProjectKit/PointerState.h>

#include <optional>
#include <string>

namespace ostrel {

// The small badge a document row shows for its state: an icon and the words a screen reader
// says. None for a current document.
struct StatusMark {
    std::string icon;
    std::string description;

    static std::optional<StatusMark> of(std::optional<PointerState> state);
};

}
