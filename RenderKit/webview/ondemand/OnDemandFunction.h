#pragma once

#include <PlatformKit/OnDemandLibrary.h>

namespace ostrel {

// The function `name` of `library`, opening it if need be. Stops the program, saying why, when
// the library cannot be opened or lacks the function: the calls defined with it have no other
// way to fail.
void* onDemandFunction(OnDemandLibrary& library, const char* name);

}

// The function of that name in `library()`, looked up on the first call through the definition
// that uses this.
#define OSTREL_ON_DEMAND(library, name) \
    ([] { \
        static const auto function = reinterpret_cast<decltype(&::name)>(ostrel::onDemandFunction(library(), #name)); \
        return function; \
    }())
