/*
 * Converts pointer states to their raw names and back. The reverse search relies on
 * kAllPointerStates, so a state absent from that list cannot be read back, and an unknown name
 * gives no value.
 */
#include <ProjectKit/PointerState.h>

namespace ostrel {

std::string_view rawValue(PointerState state)
{
    switch (state) {
    case PointerState::current: return "current";
    case PointerState::changed: return "changed";
    case PointerState::moved: return "moved";
    case PointerState::inTrash: return "inTrash";
    case PointerState::missing: return "missing";
    case PointerState::accessNeeded: return "accessNeeded";
    case PointerState::remoteGone: return "remoteGone";
    }
    return "current";
}

std::optional<PointerState> pointerStateFromRawValue(std::string_view raw)
{
    for (auto state : kAllPointerStates) {
        if (rawValue(state) == raw)
            return state;
    }
    return std::nullopt;
}

}
