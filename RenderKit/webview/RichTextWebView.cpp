/*
 * Holds the web view of the rich-text editing page and its controller. The page's reports go
 * through Private to the controller, and loads and scripts go the other way through PageWebView.
 * Construction checks the bundled resources first, then makes the page, then the controller, whose
 * address is also stored on the widget so that code with just a GtkWidget can find it. Destruction
 * clears that address before the controller goes.
 */
#include <RenderKit/RichTextWebView.h>

#include <RenderKit/RenderResources.h>

#include "HandedKeys.h"
#include "PageWebView.h"

#include <PlatformKit/Logger.h>

#include <glib.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ostrel {

using nlohmann::json;

namespace {

[[noreturn]] void stopForMissing(const char* what)
{
    Logger(LogCategory::app).fault("Rich-text editor resources missing: %{public}s", what);
    std::abort();
}

void requireResources()
{
    auto web = RenderResources::webRoot();
    // Both are needed: the folder itself, and the handler that the constructor hands to the
    // controller.
    if (!web || !AssetSchemeHandler::bundled())
        stopForMissing("the Web folder");
    std::ifstream in(*web / "bridge.js", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string script = text.str();
    // A file that did not open leaves `in` failed, and an empty one leaves no text. With a length
    // given, g_utf8_validate also refuses a zero byte inside the script.
    if (!in || script.empty() || !g_utf8_validate(script.data(), static_cast<gssize>(script.size()), nullptr))
        stopForMissing("bridge.js");
}

}

struct RichTextWebView::Private : PageWebViewClient {
    explicit Private(RichTextWebView& owner)
        : owner(owner)
        , page(*this)
        , keys(page.widget())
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
    // Refused, and not reported.
    void pageNewWindow(const std::optional<std::string>&) override { }
    void pageProcessTerminated(PageProcessEnd) override
    {
        if (owner.m_controller)
            owner.m_controller->webContentProcessTerminated();
    }

    RichTextWebView& owner;
    PageWebView page;
    // Must stay declared after `page`: members are made in this order, and `keys` is built from
    // the page's widget.
    HandedKeys keys;
};

namespace {

GQuark controllerKey()
{
    static const GQuark key = g_quark_from_static_string("ostrel-rich-text-controller");
    return key;
}

}

RichTextWebView::RichTextWebView(ReaderAppearance appearance)
{
    requireResources();
    m_private = std::make_unique<Private>(*this);
    m_controller = std::make_unique<RichTextController>(std::move(appearance), AssetSchemeHandler::bundled(), *this);
    // Edit menu commands tell the editing page from the read-only reader by this name.
    gtk_widget_set_name(widget(), richTextEditorWidgetName);
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget()), GTK_ACCESSIBLE_PROPERTY_LABEL, richTextEditorAccessibleName, -1);
    g_object_set_qdata(G_OBJECT(widget()), controllerKey(), m_controller.get());
}

// The controller goes first: the web view's late reports then find no controller.
RichTextWebView::~RichTextWebView()
{
    // The widget may outlive this object if something else holds it; from here on controllerOf
    // gives null instead of a dead pointer.
    g_object_set_qdata(G_OBJECT(widget()), controllerKey(), nullptr);
    m_controller.reset();
}

RichTextController* RichTextWebView::controllerOf(GtkWidget* widget)
{
    // A widget that was not given the key reads as null too, so one of another kind can be passed.
    return widget ? static_cast<RichTextController*>(g_object_get_qdata(G_OBJECT(widget), controllerKey())) : nullptr;
}

GtkWidget* RichTextWebView::widget() const { return m_private->page.widget(); }

void RichTextWebView::loadEditorPage()
{
    m_private->page.load(AssetSchemeHandler::editorURL);
}

std::uint64_t RichTextWebView::keyEventsHandedOn() const
{
    return m_private->keys.count();
}

Task<json> RichTextWebView::runInPage(std::string body, json arguments)
{
    return m_private->page.runInPage(std::move(body), std::move(arguments));
}

}
