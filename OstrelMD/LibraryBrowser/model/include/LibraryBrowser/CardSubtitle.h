#pragma once

#include <AppModel/LibraryDocument.h>
#include <PlatformKit/Clock.h>

#include <string>

namespace ostrel {

// The line under a card's name: where the document sits (its place, else its location) and when
// it was last opened, the empty ones left out, joined with " · ".
std::string cardSubtitle(const LibraryDocument& document, Date now);

}
