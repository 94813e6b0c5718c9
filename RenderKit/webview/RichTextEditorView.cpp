/*
 * Tells the editor when its web view is mapped and unmapped, and which colour scheme to use. Three
 * signals drive it: the view's map and unmap, and the style manager's change of dark. A new
 * appearance comes in through setAppearance and is passed on with the current scheme.
 */
#include <RenderKit/RichTextEditorView.h>

#include <adwaita.h>

namespace ostrel {

RichTextEditorView::RichTextEditorView(RichTextWebView& webView, ReaderAppearance appearance)
    : m_webView(webView)
    , m_editor(webView.controller(), std::move(appearance))
{
    adw_init();
    m_manager = adw_style_manager_get_default();
    m_darkHandler = g_signal_connect(m_manager, "notify::dark", G_CALLBACK(&RichTextEditorView::darkChanged), this);
    GtkWidget* view = m_webView.widget();
    m_mapHandler = g_signal_connect(view, "map", G_CALLBACK(&RichTextEditorView::mapped), this);
    m_unmapHandler = g_signal_connect(view, "unmap", G_CALLBACK(&RichTextEditorView::unmapped), this);
    // A view mapped before the handlers were connected sends no map signal now, so the editor is
    // told here.
    if (gtk_widget_get_mapped(view))
        m_editor.appear(isDark());
}

RichTextEditorView::~RichTextEditorView()
{
    // The handlers hold a bare `this`, so they must go before it does; the web view must still be
    // alive here.
    g_signal_handler_disconnect(m_manager, m_darkHandler);
    g_signal_handler_disconnect(m_webView.widget(), m_mapHandler);
    g_signal_handler_disconnect(m_webView.widget(), m_unmapHandler);
}

bool RichTextEditorView::isDark() const { return adw_style_manager_get_dark(m_manager); }

void RichTextEditorView::setAppearance(ReaderAppearance appearance)
{
    m_editor.update(std::move(appearance), isDark());
}

void RichTextEditorView::mapped(GtkWidget*, void* data)
{
    auto* self = static_cast<RichTextEditorView*>(data);
    self->m_editor.appear(self->isDark());
}

void RichTextEditorView::unmapped(GtkWidget*, void* data)
{
    static_cast<RichTextEditorView*>(data)->m_editor.disappear();
}

void RichTextEditorView::darkChanged(AdwStyleManager*, void*, void* data)
{
    auto* self = static_cast<RichTextEditorView*>(data);
    // The appearance is unchanged; it is given again to carry the new scheme.
    self->m_editor.update(self->m_editor.appearance(), self->isDark());
}

}
