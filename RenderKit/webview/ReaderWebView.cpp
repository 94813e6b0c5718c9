/*
 * Joins a web view to the reader's controller. What the page reports (asset requests, messages,
 * navigations, process ends) arrives at Private and goes on to the controller, while loads and
 * scripts reach the page through ReaderWebView. The two hold each other, so the order of making
 * and ending them matters, and the callbacks check that there is a controller. `renewals` and
 * `ended` keep process ends that were asked for from being reported as crashes.
 */
#include <RenderKit/ReaderWebView.h>

#include "PageWebView.h"

#include <webkit/webkit.h>

namespace ostrel {

using nlohmann::json;

struct ReaderWebView::Private : PageWebViewClient {
    explicit Private(ReaderWebView& owner)
        : owner(owner)
        , page(*this)
    {
    }

    AssetSchemeHandler* pageAssets() override
    {
        return owner.m_controller ? &owner.m_controller->assets() : nullptr;
    }
    void pageMessage(std::string_view message) override
    {
        if (owner.m_controller)
            owner.m_controller->handle(message);
    }
    bool pageNavigation(const std::optional<std::string>& url, bool targetsMainFrame) override
    {
        return owner.m_controller && owner.m_controller->decideNavigation(url, targetsMainFrame);
    }
    void pageNewWindow(const std::optional<std::string>& url) override
    {
        if (owner.m_controller)
            owner.m_controller->refuseNewWindow(url);
    }
    void pageProcessTerminated(PageProcessEnd end) override
    {
        // A process ended for a new one is no crash: the page is loading already.
        if (end == PageProcessEnd::askedFor && renewals > 0) {
            // Each renewal pays for one report: after two quick renewals the count goes 2, 1, 0,
            // and a further askedFor end goes on to the checks below.
            --renewals;
            return;
        }
        if (!owner.m_controller || ended)
            return;
        if (end == PageProcessEnd::outOfMemory)
            owner.m_controller->webContentProcessOutOfMemory();
        else
            owner.m_controller->webContentProcessTerminated();
    }

    ReaderWebView& owner;
    PageWebView page;
    bool ended = false;
    int renewals = 0;
};

ReaderWebView::ReaderWebView(ReaderAppearance appearance, Clock& clock)
    : m_private(std::make_unique<Private>(*this))
{
    // The controller is handed this view, so m_private must exist by now: widget() and the loads
    // go through it.
    m_controller = std::make_unique<ReaderController>(std::move(appearance), PageWebView::bundledAssets(), *this, clock);
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget()), GTK_ACCESSIBLE_PROPERTY_LABEL, readerAccessibleName, -1);
}

void ReaderWebView::setProcessMemoryLimit(std::size_t mebibytes)
{
    PageWebView::setProcessMemoryLimit(mebibytes);
}

void ReaderWebView::setProcessMemoryLimit(std::size_t mebibytes, std::chrono::seconds lookEvery)
{
    PageWebView::setProcessMemoryLimit(mebibytes, lookEvery);
}

// The controller goes first: the web view's late reports then find no controller.
ReaderWebView::~ReaderWebView()
{
    m_controller.reset();
}

GtkWidget* ReaderWebView::widget() const { return m_private->page.widget(); }

void ReaderWebView::loadReaderPage()
{
    m_private->page.load(AssetSchemeHandler::readerURL);
}

void ReaderWebView::loadReaderPageInNewProcess()
{
    // Counted before the process is ended, so that the report finds it even if it comes during the
    // call.
    ++m_private->renewals;
    webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(widget()));
    loadReaderPage();
}

void ReaderWebView::stopLoading()
{
    m_private->page.stopLoading();
}

void ReaderWebView::endPage()
{
    if (m_private->ended)
        return;
    // Set first for the same reason. Nothing here clears it, so later process ends are not
    // reported either.
    m_private->ended = true;
    webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(widget()));
}

Task<json> ReaderWebView::runInPage(std::string body, json arguments)
{
    return m_private->page.runInPage(std::move(body), std::move(arguments));
}

}
