#pragma once

#include <PlatformKit/AtomicFile.h>

#include <functional>

namespace ostrel {

// Points inside writeFileAtomically() where tests stop the process to show that a crash
// leaves either the old file or the new one, never a mix.
struct AtomicWriteHooks {
    std::function<void()> afterPartialWrite;
    std::function<void()> beforeRename;
};

}
