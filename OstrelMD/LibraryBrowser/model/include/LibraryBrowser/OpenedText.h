#pragma once

#include <PlatformKit/Clock.h>

#include <optional>
#include <string>
#include <vector>

namespace ostrel {

// When a document was last opened, relative to `now` in the current locale's words: "" for a
// document never opened, else "yesterday", "3 hours ago" and so on.
std::string openedText(const std::optional<Date>& opened, Date now);
// The longest text of each unit openedText gives ("59 seconds ago", "in 23 hours"...): what a
// column of relative times must fit, whatever the time.
std::vector<std::string> longestOpenedTexts();

}
