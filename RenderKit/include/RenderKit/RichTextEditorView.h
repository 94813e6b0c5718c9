#pragma once

#include <RenderKit/RichTextEditor.h>
#include <RenderKit/RichTextWebView.h>

typedef struct _AdwStyleManager AdwStyleManager;
typedef struct _GtkWidget GtkWidget;

namespace ostrel {

// The rich-text editor on screen: shows the web view of a RichTextWebView and keeps its page's
// appearance in step with the style manager's light or dark scheme while the web view is
// mapped. Part of the RenderKitWebView library.
class RichTextEditorView {
public:
    // Initialises libadwaita when nobody has; `webView` must outlive the view.
    RichTextEditorView(RichTextWebView& webView, ReaderAppearance appearance);
    ~RichTextEditorView();
    RichTextEditorView(const RichTextEditorView&) = delete;
    RichTextEditorView& operator=(const RichTextEditorView&) = delete;

    // The web view's widget, owned by the RichTextWebView.
    GtkWidget* widget() const { return m_webView.widget(); }
    void setAppearance(ReaderAppearance appearance);
    bool isDark() const;

private:
    static void mapped(GtkWidget*, void* self);
    static void unmapped(GtkWidget*, void* self);
    static void darkChanged(AdwStyleManager*, void*, void* self);

    RichTextWebView& m_webView;
    RichTextEditor m_editor;
    AdwStyleManager* m_manager = nullptr; // the process-wide default, not owned
    unsigned long m_darkHandler = 0;
    unsigned long m_mapHandler = 0;
    unsigned long m_unmapHandler = 0;
};

}
