/*
 * Defines the script engine's C functions inside the program and forwards them to a library that
 * is opened when a symbol is first looked up. A forwarder gets its target through OSTREL_JSC,
 * which asks required once and keeps the pointer. Engine options take another way: set queues them
 * in pending() until makeSettings, given to the library object as its callback, applies them.
 * After that they are applied at once.
 */
#include <RenderKit/JavaScriptCoreLibrary.h>

#include <PlatformKit/Logger.h>
#include <PlatformKit/OnDemandLibrary.h>

#include <jsc/jsc.h>

#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The definitions below take the engine's own names and stay inside the program (the library that
// holds them is linked with --exclude-libs): were they exported, the engine's calls to its own
// functions would bind to them.

namespace ostrel {

namespace {

using Setting = std::function<bool(const OnDemandLibrary::Lookup&)>;

// The settings asked for before the library opened; made as it opens.
struct PendingSettings {
    // Guards both fields below.
    std::mutex mutex;
    std::vector<std::pair<std::string, Setting>> settings;
    bool opened = false;
};

PendingSettings& pending()
{
    // Made on the first call, so an option can be set even while other static objects are still
    // being constructed.
    static PendingSettings settings;
    return settings;
}

void makeSettings(const OnDemandLibrary::Lookup& find)
{
    auto& waiting = pending();
    std::lock_guard lock(waiting.mutex);
    // Set under the same lock that empties the queue. An option asked for on another thread is
    // therefore either in the queue now or finds `opened` true, and none is left behind.
    waiting.opened = true;
    // Settings are made in the order they were asked for, through the lookup passed in. A refusal
    // is logged and the rest still go on.
    for (const auto& [option, setting] : std::exchange(waiting.settings, {}))
        if (!setting(find))
            Logger(LogCategory::app).error("The script engine refused its setting %{public}s", option.c_str());
}

OnDemandLibrary& javaScriptCore()
{
    static OnDemandLibrary library { OSTREL_JSC_SONAME, {}, makeSettings };
    return library;
}

// For functions the program cannot do without: it logs the reason and aborts, so a caller never
// receives null.
void* required(const char* name)
{
    void* function = javaScriptCore().symbol(name);
    if (!function) {
        Logger(LogCategory::app).fault("A library the program needs is not usable: %{public}s", javaScriptCore().failure().c_str());
        std::abort();
    }
    return function;
}

// Made at once when the library is open, else kept for its opening.
bool set(const char* option, Setting setting)
{
    auto& waiting = pending();
    {
        // The lock ends with this block, before the setting below runs. That setting looks up a
        // symbol, and makeSettings takes the same mutex, which a thread cannot lock twice.
        std::lock_guard lock(waiting.mutex);
        if (!waiting.opened) {
            waiting.settings.emplace_back(option, std::move(setting));
            // True here means only that the setting is kept. If the engine later refuses it,
            // makeSettings logs that, and the caller is not told.
            return true;
        }
    }
    return setting([](const char* name) { return javaScriptCore().symbol(name); });
}

}

void JavaScriptCoreLibrary::open()
{
    // The lookup itself opens the library, and the pointer is not used. A failure is only logged
    // here, whereas the first forwarded call would abort.
    if (!javaScriptCore().symbol("jsc_context_new"))
        Logger(LogCategory::app).error("The script engine is not usable: %{public}s", javaScriptCore().failure().c_str());
}

bool JavaScriptCoreLibrary::setBoolean(const char* option, bool value)
{
    // The name is copied into the function object, because a queued setting can run long after the
    // caller's string is gone.
    return set(option, [option = std::string(option), value](const OnDemandLibrary::Lookup& find) {
        auto setter = reinterpret_cast<decltype(&::jsc_options_set_boolean)>(find("jsc_options_set_boolean"));
        // A setter the library does not have counts as a refusal.
        return setter && setter(option.c_str(), value ? TRUE : FALSE);
    });
}

bool JavaScriptCoreLibrary::setUnsigned(const char* option, unsigned value)
{
    return set(option, [option = std::string(option), value](const OnDemandLibrary::Lookup& find) {
        auto setter = reinterpret_cast<decltype(&::jsc_options_set_uint)>(find("jsc_options_set_uint"));
        return setter && setter(option.c_str(), value);
    });
}

// Gives back the plain result of the lookup, without the abort that required adds.
void* JavaScriptCoreLibrary::find(const char* name)
{
    return javaScriptCore().symbol(name);
}

}

// Each use is a lambda of its own with its own static pointer, so a function is looked up on its
// first call only, and threads arriving together wait for that one lookup. `::name` serves only
// for its type: calling it would enter the forwarder again without end.
#define OSTREL_JSC(name) \
    ([] { \
        static const auto function = reinterpret_cast<decltype(&::name)>(ostrel::required(#name)); \
        return function; \
    }())

extern "C" {

JSCContext* jsc_context_new() { return OSTREL_JSC(jsc_context_new)(); }
JSCValue* jsc_context_evaluate(JSCContext* context, const char* code, gssize length) { return OSTREL_JSC(jsc_context_evaluate)(context, code, length); }
JSCValue* jsc_context_evaluate_with_source_uri(JSCContext* context, const char* code, gssize length, const char* uri, guint line)
{
    return OSTREL_JSC(jsc_context_evaluate_with_source_uri)(context, code, length, uri, line);
}
JSCValue* jsc_context_get_value(JSCContext* context, const char* name) { return OSTREL_JSC(jsc_context_get_value)(context, name); }
void jsc_context_push_exception_handler(JSCContext* context, JSCExceptionHandler handler, gpointer data, GDestroyNotify notify)
{
    OSTREL_JSC(jsc_context_push_exception_handler)(context, handler, data, notify);
}
char* jsc_exception_to_string(JSCException* exception) { return OSTREL_JSC(jsc_exception_to_string)(exception); }

// The two option functions do not use OSTREL_JSC. Setting an option before the library is open
// must neither open it nor come too late, so they go through the queue.
gboolean jsc_options_set_boolean(const char* option, gboolean value) { return ostrel::JavaScriptCoreLibrary::setBoolean(option, value); }
gboolean jsc_options_set_uint(const char* option, guint value) { return ostrel::JavaScriptCoreLibrary::setUnsigned(option, value); }

// Takes its parameters as an array, as jsc_value_object_invoke_methodv does, which can be passed
// on as it is; a variable argument list could not.
JSCValue* jsc_value_function_callv(JSCValue* value, guint count, JSCValue** parameters) { return OSTREL_JSC(jsc_value_function_callv)(value, count, parameters); }
gboolean jsc_value_is_array(JSCValue* value) { return OSTREL_JSC(jsc_value_is_array)(value); }
gboolean jsc_value_is_function(JSCValue* value) { return OSTREL_JSC(jsc_value_is_function)(value); }
gboolean jsc_value_is_null(JSCValue* value) { return OSTREL_JSC(jsc_value_is_null)(value); }
gboolean jsc_value_is_number(JSCValue* value) { return OSTREL_JSC(jsc_value_is_number)(value); }
gboolean jsc_value_is_object(JSCValue* value) { return OSTREL_JSC(jsc_value_is_object)(value); }
gboolean jsc_value_is_string(JSCValue* value) { return OSTREL_JSC(jsc_value_is_string)(value); }
gboolean jsc_value_is_undefined(JSCValue* value) { return OSTREL_JSC(jsc_value_is_undefined)(value); }
JSCValue* jsc_value_new_number(JSCContext* context, double number) { return OSTREL_JSC(jsc_value_new_number)(context, number); }
JSCValue* jsc_value_new_object(JSCContext* context, gpointer instance, JSCClass* type) { return OSTREL_JSC(jsc_value_new_object)(context, instance, type); }
JSCValue* jsc_value_new_string(JSCContext* context, const char* text) { return OSTREL_JSC(jsc_value_new_string)(context, text); }
JSCValue* jsc_value_new_string_from_bytes(JSCContext* context, GBytes* bytes) { return OSTREL_JSC(jsc_value_new_string_from_bytes)(context, bytes); }
JSCValue* jsc_value_object_get_property(JSCValue* value, const char* name) { return OSTREL_JSC(jsc_value_object_get_property)(value, name); }
JSCValue* jsc_value_object_get_property_at_index(JSCValue* value, guint index) { return OSTREL_JSC(jsc_value_object_get_property_at_index)(value, index); }
JSCValue* jsc_value_object_invoke_methodv(JSCValue* value, const char* name, guint count, JSCValue** parameters)
{
    return OSTREL_JSC(jsc_value_object_invoke_methodv)(value, name, count, parameters);
}
void jsc_value_object_set_property(JSCValue* value, const char* name, JSCValue* property) { OSTREL_JSC(jsc_value_object_set_property)(value, name, property); }
double jsc_value_to_double(JSCValue* value) { return OSTREL_JSC(jsc_value_to_double)(value); }
char* jsc_value_to_json(JSCValue* value, guint indent) { return OSTREL_JSC(jsc_value_to_json)(value, indent); }
char* jsc_value_to_string(JSCValue* value) { return OSTREL_JSC(jsc_value_to_string)(value); }
GBytes* jsc_value_to_string_as_bytes(JSCValue* value) { return OSTREL_JSC(jsc_value_to_string_as_bytes)(value); }

}
