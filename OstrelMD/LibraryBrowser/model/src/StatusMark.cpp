#include <LibraryBrowser/StatusMark.h>

namespace ostrel {

std::optional<StatusMark> StatusMark::of(std::optional<PointerState> state)
{
    if (!state)
        return std::nullopt;
    switch (*state) {
    case PointerState::current:
        return std::nullopt;
    case PointerState::changed:
        return StatusMark { "emblem-synchronizing-symbolic", "Changed" };
    case PointerState::moved:
        return StatusMark { "mail-forward-symbolic", "Moved" };
    case PointerState::inTrash:
        return StatusMark { "user-trash-symbolic", "In Trash" };
    case PointerState::missing:
        return StatusMark { "dialog-warning-symbolic", "Missing" };
    case PointerState::accessNeeded:
        return StatusMark { "changes-prevent-symbolic", "Access Needed" };
    case PointerState::remoteGone:
        return StatusMark { "network-offline-symbolic", "Gone from GitHub" };
    }
    return std::nullopt;
}

}
