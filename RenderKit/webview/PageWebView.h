#pragma once

#include <RenderKit/AssetSchemeHandler.h>

#include <PlatformKit/Task.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct _GtkWidget GtkWidget;

namespace ostrel {

// Why a page's web process ended: it failed, the program ended it, or it grew past its limit.
enum class PageProcessEnd { crashed, askedFor, outOfMemory };

// What a page's web view reports to the controller behind it.
class PageWebViewClient {
public:
    virtual ~PageWebViewClient() = default;
    // The scheme handler serving the page; null while there is none (requests then fail).
    virtual AssetSchemeHandler* pageAssets() = 0;
    // A text the bridge script posted.
    virtual void pageMessage(std::string_view message) = 0;
    virtual bool pageNavigation(const std::optional<std::string>& url, bool targetsMainFrame) = 0;
    // A request for a new window; it is always refused.
    virtual void pageNewWindow(const std::optional<std::string>& url) = 0;
    virtual void pageProcessTerminated(PageProcessEnd end) = 0;
};

// A WebKit web view set up for one of our pages: ephemeral network session, the asset scheme,
// the bridge script injected into its own world at document start with the message handler
// there, no windows opened by scripts. The reader and the rich-text editor both use it.
class PageWebView {
public:
    // `client` must outlive the view. Logs and serves nothing when the resources are missing.
    explicit PageWebView(PageWebViewClient& client);
    ~PageWebView();
    PageWebView(const PageWebView&) = delete;
    PageWebView& operator=(const PageWebView&) = delete;

    // The web view widget, owned by this object (kept alive while it lives).
    GtkWidget* widget() const;
    void load(std::string_view url);
    void stopLoading();
    // Runs an asynchronous function body with named arguments in the page's own world; yields
    // its value (null for none) or throws what the web view reported.
    Task<nlohmann::json> runInPage(std::string body, nlohmann::json arguments);

    // The most a page's web process may hold, in MiB, for the views made from now on: one that
    // grows past it is ended (outOfMemory) before it takes the memory the rest of the machine
    // needs. Three quarters of the machine's memory unless set; 0 sets that again. The process
    // is looked at every `lookEvery` (WebKit's own 30 s unless set).
    static void setProcessMemoryLimit(std::size_t mebibytes, std::chrono::seconds lookEvery = defaultMemoryLook);
    static std::size_t processMemoryLimit();
    static constexpr std::chrono::seconds defaultMemoryLook { 30 };

    // The bundled scheme handler, or one that refuses every request when the resources are
    // missing (logged).
    static std::unique_ptr<AssetSchemeHandler> bundledAssets();

    struct Private;

private:
    std::unique_ptr<Private> m_private;
};

}
