/*
 * Maps a pointer's state to an icon name, a style name and a text, or to nothing when the state is
 * absent or current. The changed state is the one whose last field is true.
 */
#include <LibraryBrowser/StatusMark.h>

namespace ostrel {

std::optional<StatusMark> StatusMark::of(const std::optional<PointerState>& state)
{
    if (!state)
        return std::nullopt;
    switch (*state) {
    case PointerState::current:
        return std::nullopt;
    case PointerState::changed:
        return StatusMark { "media-record-symbolic", "accent", "Changed since you last read it", true };
    case PointerState::moved:
        return StatusMark { "mail-forward-symbolic", "dim-label", "Moved", false };
    case PointerState::inTrash:
        return StatusMark { "user-trash-symbolic", "dim-label", "In the Trash", false };
    case PointerState::missing:
        return StatusMark { "dialog-warning-symbolic", "warning", "Missing", false };
    case PointerState::accessNeeded:
        return StatusMark { "system-lock-screen-symbolic", "dim-label", "Access needed", false };
    case PointerState::remoteGone:
        return StatusMark { "dialog-warning-symbolic", "warning", "No longer on GitHub", false };
    }
    // Reached by a value outside the named states; the switch itself has no default.
    return std::nullopt;
}

}
