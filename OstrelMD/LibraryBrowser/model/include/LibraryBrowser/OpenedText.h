#pragma once

#include <PlatformKit/Clock.h>

#include <optional>
#include <string>

namespace ostrel {

// When a document was last opened, relative to `now` in the current locale's words: "" for a
// document never opened, else "yesterday", "3 hours ago" and so on.
std::string openedText(const std::optional<Date>& opened, Date now);

}
