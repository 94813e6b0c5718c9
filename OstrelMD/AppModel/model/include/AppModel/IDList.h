#pragma once

#include <PlatformKit/Uuid.h>

#include <set>
#include <string_view>

namespace ostrel {

// The identifiers of a stored list such as "library.expanded": UUID texts joined with ",".
// Empty pieces and pieces that are no UUID are skipped; the empty text gives an empty set.
std::set<Uuid> decodeIDList(std::string_view text);

}
