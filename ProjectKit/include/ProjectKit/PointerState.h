#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace ostrel {

// What this device last observed about a document; stored by its raw name.
enum class PointerState { current, changed, moved, inTrash, missing, accessNeeded, remoteGone };

inline constexpr std::array<PointerState, 7> kAllPointerStates = { PointerState::current, PointerState::changed,
    PointerState::moved, PointerState::inTrash, PointerState::missing, PointerState::accessNeeded,
    PointerState::remoteGone };

std::string_view rawValue(PointerState state);
std::optional<PointerState> pointerStateFromRawValue(std::string_view raw);

}
