#include <EditorKit/QuietAccessibleStart.h>

#include <gtk/gtk.h>

namespace ostrel {

QuietAccessibleStart::QuietAccessibleStart(GtkTextView* view)
    : m_view(view)
{
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
    m_tag = gtk_text_buffer_create_tag(buffer, nullptr, "invisible", TRUE, nullptr);
    // The accessible object starts as the view is first mapped, before the handlers connected
    // here run. Taken out of its window and put back, the view starts one anew and announces its
    // text again: hidden then, it would be measured anew, line by line, on every such move.
    m_connections.push_back(connectSignal(view, "map", [this] { reveal(); }));
    // Text put in before then is hidden too.
    m_connections.push_back(connectSignal(buffer, "changed", [this] {
        if (m_hides) {
            m_hides = false;
            hide();
        }
    }));
    if (!gtk_widget_get_mapped(GTK_WIDGET(view)))
        hide();
}

void QuietAccessibleStart::hide()
{
    if (m_hides || gtk_widget_get_mapped(GTK_WIDGET(m_view)))
        return;
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(m_view);
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gtk_text_buffer_apply_tag(buffer, m_tag, &start, &end);
    m_hides = true;
}

void QuietAccessibleStart::reveal()
{
    if (!m_hides)
        return;
    m_hides = false;
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(m_view);
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gtk_text_buffer_remove_tag(buffer, m_tag, &start, &end);
}

}
