#pragma once

#include <PlatformKit/SignalConnection.h>

namespace ostrel {

// Connects `callable` as connectSignal does, for as long as `instance` lives: the instance owns
// the handler, as a button owns its own action. A callable without arguments ignores whatever
// the signal carries.
template<typename Callable>
void connectForLifetime(gpointer instance, const char* detailedSignal, Callable&& callable)
{
    detail::connectCallable(instance, detailedSignal, std::forward<Callable>(callable));
}

}
