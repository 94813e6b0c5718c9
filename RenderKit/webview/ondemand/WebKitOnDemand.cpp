/*
 * Lets the program call WebKit without opening it at the start. The definitions under `extern "C"`
 * carry WebKit's names, so callers compiled against its headers bind to them, and each passes its
 * arguments unchanged to the real function. That function is looked up through the one library
 * object behind webKit() at the definition's first call, which opens the library if need be;
 * openInBackground() can start this earlier. A lookup that fails ends the program, so the
 * definitions have no error of their own to report.
 */
#include <RenderKit/WebKitLibrary.h>

#include "OnDemandFunction.h"

#include <webkit/webkit.h>

// The definitions below take WebKit's own names. They stay inside the program (the library that
// holds them is linked with --exclude-libs): were they exported, WebKit's calls to its own
// functions would bind to them.

namespace ostrel {

namespace {

OnDemandLibrary& webKit()
{
    // Initialised once even if two threads come here together, as C++ does for local statics, so
    // the background opening and the first calls share one object.
    static OnDemandLibrary library { OSTREL_WEBKIT_SONAME };
    return library;
}

}

void WebKitLibrary::openInBackground()
{
    webKit().openInBackground();
}

bool WebKitLibrary::isOpen()
{
    return webKit().isOpen();
}

}

// Each use makes its own lambda and so its own static pointer: the lookup succeeds once per
// definition, and later calls use the kept pointer. The type comes from WebKit's header through
// decltype, which evaluates nothing. The pointer must come from the library, since `::name` in
// this program is the definition itself and calling it would recurse without end. Another WebKit
// function the program comes to use needs a definition here in the same shape.
#define OSTREL_WEBKIT(name) OSTREL_ON_DEMAND(ostrel::webKit, name)

extern "C" {

// The HTTP library's, reached through WebKit, which depends on it.
SoupMessageHeaders* soup_message_headers_new(SoupMessageHeadersType type) { return OSTREL_WEBKIT(soup_message_headers_new)(type); }
// Adds a line and leaves earlier ones of the same name in place, so a repeated call repeats the
// header.
void soup_message_headers_append(SoupMessageHeaders* headers, const char* name, const char* value) { OSTREL_WEBKIT(soup_message_headers_append)(headers, name, value); }

const char* webkit_feature_get_identifier(WebKitFeature* feature) { return OSTREL_WEBKIT(webkit_feature_get_identifier)(feature); }
// `index` must be below the list's length. The feature is borrowed from the list, so it is to be
// used before the list is released.
WebKitFeature* webkit_feature_list_get(WebKitFeatureList* list, gsize index) { return OSTREL_WEBKIT(webkit_feature_list_get)(list, index); }
gsize webkit_feature_list_get_length(WebKitFeatureList* list) { return OSTREL_WEBKIT(webkit_feature_list_get_length)(list); }
void webkit_feature_list_unref(WebKitFeatureList* list) { OSTREL_WEBKIT(webkit_feature_list_unref)(list); }

WebKitMemoryPressureSettings* webkit_memory_pressure_settings_new() { return OSTREL_WEBKIT(webkit_memory_pressure_settings_new)(); }
void webkit_memory_pressure_settings_free(WebKitMemoryPressureSettings* settings) { OSTREL_WEBKIT(webkit_memory_pressure_settings_free)(settings); }
void webkit_memory_pressure_settings_set_kill_threshold(WebKitMemoryPressureSettings* settings, gdouble value) { OSTREL_WEBKIT(webkit_memory_pressure_settings_set_kill_threshold)(settings, value); }
void webkit_memory_pressure_settings_set_memory_limit(WebKitMemoryPressureSettings* settings, guint limit) { OSTREL_WEBKIT(webkit_memory_pressure_settings_set_memory_limit)(settings, limit); }
void webkit_memory_pressure_settings_set_poll_interval(WebKitMemoryPressureSettings* settings, gdouble value) { OSTREL_WEBKIT(webkit_memory_pressure_settings_set_poll_interval)(settings, value); }

const char* webkit_navigation_action_get_frame_name(WebKitNavigationAction* action) { return OSTREL_WEBKIT(webkit_navigation_action_get_frame_name)(action); }
WebKitURIRequest* webkit_navigation_action_get_request(WebKitNavigationAction* action) { return OSTREL_WEBKIT(webkit_navigation_action_get_request)(action); }
WebKitNavigationAction* webkit_navigation_policy_decision_get_navigation_action(WebKitNavigationPolicyDecision* decision) { return OSTREL_WEBKIT(webkit_navigation_policy_decision_get_navigation_action)(decision); }
// WebKit's cast macros, such as WEBKIT_WEB_VIEW(), call the type functions, so a cast alone can be
// what opens the library.
GType webkit_navigation_policy_decision_get_type() { return OSTREL_WEBKIT(webkit_navigation_policy_decision_get_type)(); }
WebKitNetworkSession* webkit_network_session_new_ephemeral() { return OSTREL_WEBKIT(webkit_network_session_new_ephemeral)(); }
void webkit_policy_decision_ignore(WebKitPolicyDecision* decision) { OSTREL_WEBKIT(webkit_policy_decision_ignore)(decision); }
void webkit_policy_decision_use(WebKitPolicyDecision* decision) { OSTREL_WEBKIT(webkit_policy_decision_use)(decision); }

WebKitPrintOperation* webkit_print_operation_new(WebKitWebView* view) { return OSTREL_WEBKIT(webkit_print_operation_new)(view); }
// Returns before the printing is done, and shows no dialog, so the page setup and the print
// settings must be set before it.
void webkit_print_operation_print(WebKitPrintOperation* operation) { OSTREL_WEBKIT(webkit_print_operation_print)(operation); }
void webkit_print_operation_set_page_setup(WebKitPrintOperation* operation, GtkPageSetup* setup) { OSTREL_WEBKIT(webkit_print_operation_set_page_setup)(operation, setup); }
void webkit_print_operation_set_print_settings(WebKitPrintOperation* operation, GtkPrintSettings* settings) { OSTREL_WEBKIT(webkit_print_operation_set_print_settings)(operation, settings); }

// The manager belongs to its web context, so a scheme registered here counts for the views of that
// context.
void webkit_security_manager_register_uri_scheme_as_cors_enabled(WebKitSecurityManager* manager, const gchar* scheme) { OSTREL_WEBKIT(webkit_security_manager_register_uri_scheme_as_cors_enabled)(manager, scheme); }
void webkit_security_manager_register_uri_scheme_as_secure(WebKitSecurityManager* manager, const gchar* scheme) { OSTREL_WEBKIT(webkit_security_manager_register_uri_scheme_as_secure)(manager, scheme); }

WebKitFeatureList* webkit_settings_get_all_features() { return OSTREL_WEBKIT(webkit_settings_get_all_features)(); }
WebKitSettings* webkit_settings_new() { return OSTREL_WEBKIT(webkit_settings_new)(); }
void webkit_settings_set_enable_javascript(WebKitSettings* settings, gboolean enabled) { OSTREL_WEBKIT(webkit_settings_set_enable_javascript)(settings, enabled); }
void webkit_settings_set_feature_enabled(WebKitSettings* settings, WebKitFeature* feature, gboolean enabled) { OSTREL_WEBKIT(webkit_settings_set_feature_enabled)(settings, feature, enabled); }
void webkit_settings_set_javascript_can_open_windows_automatically(WebKitSettings* settings, gboolean enabled) { OSTREL_WEBKIT(webkit_settings_set_javascript_can_open_windows_automatically)(settings, enabled); }

const gchar* webkit_uri_request_get_uri(WebKitURIRequest* request) { return OSTREL_WEBKIT(webkit_uri_request_get_uri)(request); }
void webkit_uri_scheme_request_finish_error(WebKitURISchemeRequest* request, GError* error) { OSTREL_WEBKIT(webkit_uri_scheme_request_finish_error)(request, error); }
// Ends the request, as webkit_uri_scheme_request_finish_error does; a request gets one of the two,
// once.
void webkit_uri_scheme_request_finish_with_response(WebKitURISchemeRequest* request, WebKitURISchemeResponse* response) { OSTREL_WEBKIT(webkit_uri_scheme_request_finish_with_response)(request, response); }
const gchar* webkit_uri_scheme_request_get_uri(WebKitURISchemeRequest* request) { return OSTREL_WEBKIT(webkit_uri_scheme_request_get_uri)(request); }
WebKitURISchemeResponse* webkit_uri_scheme_response_new(GInputStream* stream, gint64 length) { return OSTREL_WEBKIT(webkit_uri_scheme_response_new)(stream, length); }
void webkit_uri_scheme_response_set_content_type(WebKitURISchemeResponse* response, const gchar* type) { OSTREL_WEBKIT(webkit_uri_scheme_response_set_content_type)(response, type); }
// Takes over the headers: the caller must not release them afterwards.
void webkit_uri_scheme_response_set_http_headers(WebKitURISchemeResponse* response, SoupMessageHeaders* headers) { OSTREL_WEBKIT(webkit_uri_scheme_response_set_http_headers)(response, headers); }
void webkit_uri_scheme_response_set_status(WebKitURISchemeResponse* response, guint code, const gchar* reason) { OSTREL_WEBKIT(webkit_uri_scheme_response_set_status)(response, code, reason); }

// The manager keeps its own reference, so the caller still releases the script with
// webkit_user_script_unref.
void webkit_user_content_manager_add_script(WebKitUserContentManager* manager, WebKitUserScript* script) { OSTREL_WEBKIT(webkit_user_content_manager_add_script)(manager, script); }
WebKitUserContentManager* webkit_user_content_manager_new() { return OSTREL_WEBKIT(webkit_user_content_manager_new)(); }
gboolean webkit_user_content_manager_register_script_message_handler(WebKitUserContentManager* manager, const char* name, const char* world) { return OSTREL_WEBKIT(webkit_user_content_manager_register_script_message_handler)(manager, name, world); }
// A null allow list lets the script into pages of every address, and a null block list shuts out
// none.
WebKitUserScript* webkit_user_script_new_for_world(const gchar* source, WebKitUserContentInjectedFrames frames, WebKitUserScriptInjectionTime time,
    const gchar* world, const gchar* const* allowList, const gchar* const* blockList)
{
    return OSTREL_WEBKIT(webkit_user_script_new_for_world)(source, frames, time, world, allowList, blockList);
}
void webkit_user_script_unref(WebKitUserScript* script) { OSTREL_WEBKIT(webkit_user_script_unref)(script); }

GType webkit_web_context_get_type() { return OSTREL_WEBKIT(webkit_web_context_get_type)(); }
WebKitSecurityManager* webkit_web_context_get_security_manager(WebKitWebContext* context) { return OSTREL_WEBKIT(webkit_web_context_get_security_manager)(context); }
WebKitWebContext* webkit_web_context_new() { return OSTREL_WEBKIT(webkit_web_context_new)(); }
// `data` must stay valid as long as the callback can be called; `destroy` is then given it, and
// may be null when nothing needs releasing.
void webkit_web_context_register_uri_scheme(WebKitWebContext* context, const gchar* scheme, WebKitURISchemeRequestCallback callback, gpointer data, GDestroyNotify destroy)
{
    OSTREL_WEBKIT(webkit_web_context_register_uri_scheme)(context, scheme, callback, data, destroy);
}

// `body` is the inside of a function, so its result comes from `return`; the entries of
// `arguments` are its named parameters. A length of -1 means the text ends at its zero byte.
void webkit_web_view_call_async_javascript_function(WebKitWebView* view, const char* body, gssize length, GVariant* arguments, const char* world,
    const char* sourceURI, GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data)
{
    OSTREL_WEBKIT(webkit_web_view_call_async_javascript_function)(view, body, length, arguments, world, sourceURI, cancellable, callback, data);
}
// Called from the callback, with the result it was given. Null means failure, told in `error`;
// otherwise the caller owns the value.
JSCValue* webkit_web_view_call_async_javascript_function_finish(WebKitWebView* view, GAsyncResult* result, GError** error) { return OSTREL_WEBKIT(webkit_web_view_call_async_javascript_function_finish)(view, result, error); }
void webkit_web_view_execute_editing_command(WebKitWebView* view, const gchar* command) { OSTREL_WEBKIT(webkit_web_view_execute_editing_command)(view, command); }
WebKitSettings* webkit_web_view_get_settings(WebKitWebView* view) { return OSTREL_WEBKIT(webkit_web_view_get_settings)(view); }
void webkit_web_view_get_snapshot(WebKitWebView* view, WebKitSnapshotRegion region, WebKitSnapshotOptions options, GCancellable* cancellable,
    GAsyncReadyCallback callback, gpointer data)
{
    OSTREL_WEBKIT(webkit_web_view_get_snapshot)(view, region, options, cancellable, callback, data);
}
GdkTexture* webkit_web_view_get_snapshot_finish(WebKitWebView* view, GAsyncResult* result, GError** error) { return OSTREL_WEBKIT(webkit_web_view_get_snapshot_finish)(view, result, error); }
GType webkit_web_view_get_type() { return OSTREL_WEBKIT(webkit_web_view_get_type)(); }
void webkit_web_view_load_html(WebKitWebView* view, const gchar* content, const gchar* baseURI) { OSTREL_WEBKIT(webkit_web_view_load_html)(view, content, baseURI); }
void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) { OSTREL_WEBKIT(webkit_web_view_load_uri)(view, uri); }
void webkit_web_view_stop_loading(WebKitWebView* view) { OSTREL_WEBKIT(webkit_web_view_stop_loading)(view); }
// WebKit reports the end through its web-process-terminated signal, with a reason that tells an
// end asked for by this call from a crash.
void webkit_web_view_terminate_web_process(WebKitWebView* view) { OSTREL_WEBKIT(webkit_web_view_terminate_web_process)(view); }

}
