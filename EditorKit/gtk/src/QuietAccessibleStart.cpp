#include <EditorKit/QuietAccessibleStart.h>

#include <gtk/gtk.h>

#include <utility>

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
    // Text put in before then is hidden too: only what came in, as a long text that goes in by
    // pieces would have the whole hidden anew at each.
    m_connections.push_back(connectSignal(buffer, "insert-text", [this](GtkTextBuffer*, GtkTextIter* at, char* text, int length) {
        if (m_hides)
            m_inserted = { gtk_text_iter_get_offset(at), int(g_utf8_strlen(text, length)) };
    }));
    m_connections.push_back(connectSignal(buffer, "changed", [this] {
        if (auto inserted = std::exchange(m_inserted, std::nullopt); inserted && m_hides) {
            GtkTextBuffer* buffer = gtk_text_view_get_buffer(m_view);
            GtkTextIter start, end;
            gtk_text_buffer_get_iter_at_offset(buffer, &start, inserted->first);
            gtk_text_buffer_get_iter_at_offset(buffer, &end, inserted->first + inserted->second);
            gtk_text_buffer_apply_tag(buffer, m_tag, &start, &end);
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
