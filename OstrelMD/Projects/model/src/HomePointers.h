#pragma once

#include "FastHashes.h"
#include "FlatSet.h"

#include <PlatformKit/Uuid.h>

namespace ostrel {

class AppModel;

// The pointer of every Home document that has one, each document once as the library lists
// it (the same target or the same path is one document), without building the list's rows:
// the project trees, then Recents.
FlatSet<Uuid, FastUuidHash> homePointers(AppModel& model);

}
