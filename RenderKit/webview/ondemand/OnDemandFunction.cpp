/*
 * Looks a name up in a library and, when that gives null, logs the library's failure text and
 * aborts.
 */
#include "OnDemandFunction.h"

#include <PlatformKit/Logger.h>

#include <cstdlib>

namespace ostrel {

void* onDemandFunction(OnDemandLibrary& library, const char* name)
{
    void* function = library.symbol(name);
    if (!function) {
        Logger(LogCategory::app).fault("A library the program needs is not usable: %{public}s", library.failure().c_str());
        std::abort();
    }
    return function;
}

}
