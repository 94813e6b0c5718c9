#pragma once

#include <PlatformKit/Clock.h>

#include <chrono>

namespace ostrel::testing {

// The quiet period the watcher tests give file and folder watchers; their virtual clock then
// steps over it instead of waiting.
inline constexpr Duration watcherDebounce = std::chrono::milliseconds(150);

}
