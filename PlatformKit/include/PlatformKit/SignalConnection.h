#pragma once

#include <PlatformKit/WeakRef.h>

#include <glib-object.h>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace ostrel {

// Keeps one signal handler connected; destroying or resetting it disconnects the handler.
// Move-only. Safe to outlive the object it is connected to (it holds a weak reference).
// Declare it after the members its handler uses, so it is destroyed first.
class [[nodiscard]] SignalConnection {
public:
    SignalConnection() = default;
    // Takes charge of handler `handlerID` on `instance` (a GObject); 0 makes an empty connection.
    SignalConnection(gpointer instance, gulong handlerID);
    SignalConnection(SignalConnection&& other) noexcept;
    SignalConnection& operator=(SignalConnection&& other) noexcept;
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;
    ~SignalConnection();

    void disconnect();
    // False once disconnected or once the object is gone.
    bool isConnected() const;

private:
    WeakRefPtr m_instance;
    gulong m_handlerID = 0;
};

namespace detail {

template<typename T>
struct CallableSignature : CallableSignature<decltype(&T::operator())> { };
template<typename C, typename R, typename... A>
struct CallableSignature<R (C::*)(A...) const> {
    using type = R(A...);
};
template<typename C, typename R, typename... A>
struct CallableSignature<R (C::*)(A...)> {
    using type = R(A...);
};
template<typename R, typename... A>
struct CallableSignature<R (*)(A...)> {
    using type = R(A...);
};

template<typename Signature>
struct SignalTrampoline;
template<typename R, typename... A>
struct SignalTrampoline<R(A...)> {
    using Function = std::function<R(A...)>;
    static constexpr bool swapped = false;
    static R call(A... arguments, gpointer data) { return (*static_cast<Function*>(data))(arguments...); }
    static void destroy(gpointer data, GClosure*) { delete static_cast<Function*>(data); }
};
template<typename R>
struct SignalTrampoline<R()> {
    using Function = std::function<R()>;
    static constexpr bool swapped = true;
    // Connected swapped: the data comes first and the signal's own arguments are ignored.
    static R call(gpointer data) { return (*static_cast<Function*>(data))(); }
    static void destroy(gpointer data, GClosure*) { delete static_cast<Function*>(data); }
};

gulong connectClosure(gpointer instance, const char* detailedSignal, GCallback callback, gpointer data,
    GClosureNotify destroy, bool swapped);

// Connects `callable` through the trampoline its signature picks; gives the handler's id.
template<typename Callable>
gulong connectCallable(gpointer instance, const char* detailedSignal, Callable&& callable)
{
    using Signature = typename CallableSignature<std::decay_t<Callable>>::type;
    using Trampoline = SignalTrampoline<Signature>;
    auto* function = new typename Trampoline::Function(std::forward<Callable>(callable));
    return connectClosure(instance, detailedSignal, reinterpret_cast<GCallback>(&Trampoline::call), function,
        &Trampoline::destroy, Trampoline::swapped);
}

}

// Connects `callable` to `detailedSignal` (e.g. "clicked", "notify::dark") of `instance`.
// The callable either takes no arguments or takes exactly the signal's C arguments, the
// instance first, without the trailing user data, and returns the signal's return type:
//
//     connectSignal(button, "clicked", [this] { save(); });
//     connectSignal(window, "close-request", [this](GtkWindow*) -> gboolean { return FALSE; });
//
// An unknown signal logs a warning and gives an empty connection.
template<typename Callable>
[[nodiscard]] SignalConnection connectSignal(gpointer instance, const char* detailedSignal, Callable&& callable)
{
    return SignalConnection(instance, detail::connectCallable(instance, detailedSignal, std::forward<Callable>(callable)));
}

}
