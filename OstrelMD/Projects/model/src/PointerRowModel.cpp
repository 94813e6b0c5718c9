#include <Projects/PointerRowModel.h>

namespace ostrel {

std::optional<TreeStatusMark> TreeStatusMark::of(const std::optional<PointerState>& state)
{
    if (!state)
        return std::nullopt;
    switch (*state) {
    case PointerState::current:
        return std::nullopt;
    case PointerState::changed:
        return TreeStatusMark { "media-record-symbolic", "accent", "Changed since you last read it", true };
    case PointerState::moved:
        return TreeStatusMark { "mail-forward-symbolic", "dim-label", "Moved", false };
    case PointerState::inTrash:
        return TreeStatusMark { "user-trash-symbolic", "dim-label", "In the Trash", false };
    case PointerState::missing:
        return TreeStatusMark { "dialog-warning-symbolic", "warning", "Missing", false };
    case PointerState::accessNeeded:
        return TreeStatusMark { "system-lock-screen-symbolic", "dim-label", "Access needed", false };
    case PointerState::remoteGone:
        return TreeStatusMark { "dialog-warning-symbolic", "warning", "No longer on GitHub", false };
    }
    return std::nullopt;
}

bool PointerRowModel::dimmed() const
{
    return state == PointerState::inTrash || state == PointerState::missing || state == PointerState::accessNeeded
        || state == PointerState::remoteGone;
}

}
