#include "PageWebView.h"

#include <RenderKit/ReaderController.h>
#include <RenderKit/RenderResources.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/Logger.h>
#include <PlatformKit/WorkerPool.h>

#include "../src/CallbackAwaitPrivate.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

namespace ostrel {

namespace {

using nlohmann::json;

constexpr const char* bridgeWorld = ReaderController::bridgeWorld;
constexpr const char* messageHandlerName = ReaderController::messageHandlerName;

// A broken installation leaves the page empty and says why.
void logMissingResource(const char* what)
{
    Logger(LogCategory::app).error("Page resources missing: %{public}s", what);
}

// Empty when the script cannot be read; the page then never reports back.
std::string readBridgeScript()
{
    auto web = RenderResources::webRoot();
    if (!web) {
        logMissingResource("the Web folder");
        return {};
    }
    std::ifstream in(*web / "bridge.js", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string script = text.str();
    if (!in || script.empty() || !g_utf8_validate(script.data(), static_cast<gssize>(script.size()), nullptr)) {
        logMissingResource("bridge.js");
        return {};
    }
    return script;
}

// Named arguments cross as one JSON text that the body unpacks into its own variables, so any
// JSON value (null included) arrives exactly as sent.
bool isIdentifier(const std::string& name)
{
    if (name.empty() || !(g_ascii_isalpha(name[0]) || name[0] == '_' || name[0] == '$'))
        return false;
    for (char c : name)
        if (!(g_ascii_isalnum(c) || c == '_' || c == '$'))
            return false;
    return true;
}

// The bytes of the strings in a value: what its JSON text is at least as long as.
std::size_t textBytes(const json& value)
{
    if (value.is_string())
        return value.get_ref<const std::string&>().size();
    std::size_t total = 0;
    if (value.is_structured()) {
        for (const auto& item : value)
            total += textBytes(item);
    }
    return total;
}

std::string dumpArguments(json arguments)
{
    return arguments.dump();
}

json parseResult(std::string text)
{
    json value = json::parse(text, nullptr, /*allow_exceptions=*/false);
    return value.is_discarded() ? json() : value;
}

// Arguments this long (a whole document) are written out on a worker: escaping them takes the
// main loop too long. Shorter ones stay on the main loop, in the order they were sent. Results
// this long (the outline of many thousand headings) are read there too.
constexpr std::size_t largeArguments = 256 * 1024;

struct ScriptFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}

namespace {

std::size_t askedMemoryLimit = 0;
std::chrono::seconds memoryLook = PageWebView::defaultMemoryLook;

// Three quarters of the machine's memory, in MiB.
std::size_t machineMemoryLimit()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 16 * 1024;
    return static_cast<std::size_t>(pages) / 1024 * static_cast<std::size_t>(pageSize) / 1024 * 3 / 4;
}

struct MemorySettingsFree {
    void operator()(WebKitMemoryPressureSettings* settings) const { webkit_memory_pressure_settings_free(settings); }
};

// WebKit's own handling below the limit is kept: it frees memory past a third and past half of 3 GiB,
// looking every 30 s unless told otherwise (looked at every second, a page drawing a long document
// spent half its time freeing memory). Only a process past the limit is ended, at the next look.
std::unique_ptr<WebKitMemoryPressureSettings, MemorySettingsFree> memoryPressureSettings()
{
    constexpr double usualLimit = 3 * 1024;
    const double limit = static_cast<double>(PageWebView::processMemoryLimit());
    std::unique_ptr<WebKitMemoryPressureSettings, MemorySettingsFree> settings(webkit_memory_pressure_settings_new());
    const double base = std::min(usualLimit, limit);
    webkit_memory_pressure_settings_set_memory_limit(settings.get(), static_cast<guint>(std::max(1.0, base)));
    webkit_memory_pressure_settings_set_kill_threshold(settings.get(), std::max(1.0, limit / base));
    webkit_memory_pressure_settings_set_poll_interval(settings.get(), static_cast<double>(memoryLook.count()));
    return settings;
}

}

void PageWebView::setProcessMemoryLimit(std::size_t mebibytes, std::chrono::seconds lookEvery)
{
    askedMemoryLimit = mebibytes;
    memoryLook = lookEvery;
}

std::size_t PageWebView::processMemoryLimit()
{
    return askedMemoryLimit > 0 ? askedMemoryLimit : machineMemoryLimit();
}

struct PageWebView::Private {
    // The web context outlives this object while the page still has work in flight (a page
    // call keeps the web view and its context alive until it answers), so its scheme requests
    // reach us through a route that is cut when we go.
    struct SchemeRoute {
        Private* target = nullptr;
    };

    PageWebViewClient* client = nullptr;
    SchemeRoute* route = nullptr; // owned by the web context
    GObjectPtr<WebKitWebContext> context;
    GObjectPtr<WebKitNetworkSession> session;
    GObjectPtr<WebKitUserContentManager> contentManager;
    GtkWidget* view = nullptr; // a reference we hold (sunk)
    AssetSchemeHandler::TaskID nextTask = 1;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    static void startRequest(WebKitURISchemeRequest* request, gpointer data)
    {
        auto* self = static_cast<SchemeRoute*>(data)->target;
        AssetSchemeHandler* assets = self ? self->client->pageAssets() : nullptr;
        if (!assets) {
            GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not ready");
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        g_object_ref(request);
        std::weak_ptr<bool> alive = self->alive;
        assets->start(self->nextTask++, webkit_uri_scheme_request_get_uri(request),
            [request, alive](AssetAnswer answer) {
                if (auto* response = std::get_if<AssetResponse>(&answer)) {
                    GBytes* bytes = g_bytes_new(response->body.data(), response->body.size());
                    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
                    WebKitURISchemeResponse* reply = webkit_uri_scheme_response_new(stream, static_cast<gint64>(response->body.size()));
                    webkit_uri_scheme_response_set_status(reply, 200, nullptr);
                    webkit_uri_scheme_response_set_content_type(reply, response->contentType.c_str());
                    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
                    for (auto& [name, value] : response->headers())
                        soup_message_headers_append(headers, name.c_str(), value.c_str());
                    webkit_uri_scheme_response_set_http_headers(reply, headers);
                    webkit_uri_scheme_request_finish_with_response(request, reply);
                    g_object_unref(reply);
                    g_object_unref(stream);
                    g_bytes_unref(bytes);
                } else {
                    auto failure = std::get<AssetFailure>(answer);
                    int code = failure == AssetFailure::noPermissionsToReadFile ? G_IO_ERROR_PERMISSION_DENIED
                        : failure == AssetFailure::cannotOpenFile                ? G_IO_ERROR_FAILED
                                                                                 : G_IO_ERROR_NOT_FOUND;
                    GError* error = g_error_new_literal(G_IO_ERROR, code, "refused");
                    webkit_uri_scheme_request_finish_error(request, error);
                    g_error_free(error);
                }
                g_object_unref(request);
            });
    }

    static void messageReceived(WebKitUserContentManager*, JSCValue* value, gpointer data)
    {
        auto* self = static_cast<Private*>(data);
        if (!jsc_value_is_string(value))
            return;
        char* text = jsc_value_to_string(value);
        if (text) {
            self->client->pageMessage(text);
            g_free(text);
        }
    }

    static std::optional<std::string> requestURI(WebKitNavigationAction* action)
    {
        WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
        const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        if (!uri)
            return std::nullopt;
        return std::string(uri);
    }

    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
    {
        auto* self = static_cast<Private*>(data);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            webkit_policy_decision_use(decision);
            return TRUE;
        }
        auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        auto uri = requestURI(action);
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            self->client->pageNewWindow(uri);
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        // WebKitGTK asks about main-frame navigations with no frame name; anything aimed at a
        // named frame is not the main frame.
        bool mainFrame = webkit_navigation_action_get_frame_name(action) == nullptr;
        if (self->client->pageNavigation(uri, mainFrame))
            webkit_policy_decision_use(decision);
        else
            webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    static GtkWidget* createWindow(WebKitWebView*, WebKitNavigationAction* action, gpointer data)
    {
        auto* self = static_cast<Private*>(data);
        self->client->pageNewWindow(requestURI(action));
        return nullptr;
    }

    static void processTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data)
    {
        auto* self = static_cast<Private*>(data);
        // Which end it was tells a failure from a page given up; a crash is answered by loading
        // the page again, a process past its limit is not, and the log says which came first.
        if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
            Logger(LogCategory::app).info("Page web process ended: asked for");
        else
            Logger(LogCategory::app).error("Page web process ended: %{public}s",
                reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "past its memory limit" : "crashed or killed");
        self->client->pageProcessTerminated(reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API ? PageProcessEnd::askedFor
                : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT                      ? PageProcessEnd::outOfMemory
                                                                                           : PageProcessEnd::crashed);
    }
};

std::unique_ptr<AssetSchemeHandler> PageWebView::bundledAssets()
{
    auto assets = AssetSchemeHandler::bundled();
    if (!assets) {
        // Serving from a folder that does not exist refuses every page request.
        logMissingResource("the Web folder");
        assets = std::make_unique<AssetSchemeHandler>(std::filesystem::path("/nonexistent/ostrelmd/Web"));
    }
    return assets;
}

PageWebView::PageWebView(PageWebViewClient& client)
    : m_private(std::make_unique<Private>())
{
    std::string bridge = readBridgeScript();

    Private& p = *m_private;
    p.client = &client;
    p.context = adoptGObject(WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings",
        memoryPressureSettings().get(), nullptr)));
    p.route = new Private::SchemeRoute { &p };
    webkit_web_context_register_uri_scheme(p.context.get(), std::string(AssetSchemeHandler::scheme).c_str(),
        &Private::startRequest, p.route, [](gpointer route) { delete static_cast<Private::SchemeRoute*>(route); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(p.context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(AssetSchemeHandler::scheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(AssetSchemeHandler::scheme).c_str());
    p.session = adoptGObject(webkit_network_session_new_ephemeral());
    p.contentManager = adoptGObject(webkit_user_content_manager_new());

    WebKitUserScript* script = webkit_user_script_new_for_world(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, bridgeWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(p.contentManager.get(), script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler(p.contentManager.get(),
        messageHandlerName, bridgeWorld);
    g_signal_connect(p.contentManager.get(), "script-message-received::ostrelmd", G_CALLBACK(&Private::messageReceived), &p);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    p.view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW,
        "web-context", p.context.get(),
        "network-session", p.session.get(),
        "user-content-manager", p.contentManager.get(),
        "settings", settings,
        nullptr));
    g_object_unref(settings);
    g_object_ref_sink(p.view);
    g_signal_connect(p.view, "decide-policy", G_CALLBACK(&Private::decidePolicy), &p);
    g_signal_connect(p.view, "create", G_CALLBACK(&Private::createWindow), &p);
    g_signal_connect(p.view, "web-process-terminated", G_CALLBACK(&Private::processTerminated), &p);
}

PageWebView::~PageWebView()
{
    *m_private->alive = false;
    m_private->route->target = nullptr;
    g_signal_handlers_disconnect_by_data(m_private->view, m_private.get());
    g_signal_handlers_disconnect_by_data(m_private->contentManager.get(), m_private.get());
    g_object_unref(m_private->view);
}

GtkWidget* PageWebView::widget() const { return m_private->view; }

void PageWebView::load(std::string_view url)
{
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(m_private->view), std::string(url).c_str());
}

void PageWebView::stopLoading()
{
    webkit_web_view_stop_loading(WEBKIT_WEB_VIEW(m_private->view));
}

Task<json> PageWebView::runInPage(std::string body, json arguments)
{
    std::string prelude = "const __ostrelArguments = JSON.parse(__ostrelArgumentText);\n";
    if (arguments.is_object()) {
        for (auto& [name, value] : arguments.items()) {
            if (!isIdentifier(name))
                throw ScriptFailure("bad argument name");
            prelude += "const " + name + " = __ostrelArguments[\"" + name + "\"];\n";
        }
    }
    std::string fullBody = prelude + body;
    auto argumentText = std::make_unique<std::string>();
    if (textBytes(arguments) >= largeArguments) {
        std::weak_ptr<bool> alive = m_private->alive;
        *argumentText = co_await onWorker(WorkerPool::shared(), dumpArguments, std::move(arguments));
        // The view may have gone while the worker wrote.
        if (auto living = alive.lock(); !living || !*living)
            throw Cancelled();
    } else {
        *argumentText = arguments.dump();
    }
    WebKitWebView* view = WEBKIT_WEB_VIEW(m_private->view);
    using Result = std::pair<std::optional<std::string>, std::string>; // JSON text, or an error message
    // A named awaiter: g++ 12 mishandles capturing-lambda temporaries inside co_await.
    auto call = render::awaitCallback<Result>([view, &fullBody, &argumentText](auto deliver) {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
        // The text goes to the variant as it is, not copied again: the JSON writer made it valid UTF-8.
        auto* text = argumentText.release();
        auto* value = g_variant_new_from_data(G_VARIANT_TYPE_STRING, text->c_str(), text->size() + 1, TRUE,
            [](gpointer data) { delete static_cast<std::string*>(data); }, text);
        g_variant_builder_add(&builder, "{sv}", "__ostrelArgumentText", value);
        auto* pending = new std::function<void(Result)>(std::move(deliver));
        // The view reads the arguments before the call returns but never gives up the floating
        // reference of a variant handed to it: each call kept a serialised copy of its arguments
        // (a whole document for the reader's updates). This reference is the one that frees them.
        GVariant* argumentValues = g_variant_ref_sink(g_variant_builder_end(&builder));
        webkit_web_view_call_async_javascript_function(view, fullBody.c_str(), static_cast<gssize>(fullBody.size()),
            argumentValues, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* asyncResult, gpointer data) {
                std::unique_ptr<std::function<void(Result)>> deliver(static_cast<std::function<void(Result)>*>(data));
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), asyncResult, &error);
                if (!value) {
                    std::string message = error ? error->message : "script failed";
                    if (error)
                        g_error_free(error);
                    (*deliver)(Result { std::nullopt, message });
                    return;
                }
                std::string text = "null";
                if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
                    char* jsonText = jsc_value_to_json(value, 0);
                    if (jsonText) {
                        text = jsonText;
                        g_free(jsonText);
                    }
                }
                g_object_unref(value);
                (*deliver)(Result { text, {} });
            },
            pending);
        g_variant_unref(argumentValues);
    });
    // The view may go while the page answers: its answer then reaches a call whose view is gone.
    std::weak_ptr<bool> alive = m_private->alive;
    Result result = co_await call;
    if (auto living = alive.lock(); !living || !*living)
        throw Cancelled();
    if (!result.first)
        throw ScriptFailure(result.second);
    if (result.first->size() < largeArguments)
        co_return parseResult(std::move(*result.first));
    json value = co_await onWorker(WorkerPool::shared(), parseResult, std::move(*result.first));
    if (auto living = alive.lock(); !living || !*living)
        throw Cancelled();
    co_return value;
}

}
