#pragma once

#include <PlatformKit/SignalConnection.h>

namespace ostrel {

// Connects `callable` as connectSignal does, for as long as `instance` lives: the instance owns
// the handler, as a button owns its own action. A callable without arguments ignores whatever
// the signal carries.
template<typename Callable>
void connectForLifetime(gpointer instance, const char* detailedSignal, Callable&& callable)
{
    using Signature = typename detail::CallableSignature<std::decay_t<Callable>>::type;
    using Trampoline = detail::SignalTrampoline<Signature>;
    auto* function = new typename Trampoline::Function(std::forward<Callable>(callable));
    detail::connectClosure(instance, detailedSignal, reinterpret_cast<GCallback>(&Trampoline::call), function,
        &Trampoline::destroy, Trampoline::swapped);
}

}
