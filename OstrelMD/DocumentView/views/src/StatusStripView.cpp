/*
 * Builds a strip of two labels, words and save state, under a separator, and redraws it when the
 * session's word count, save state or save failure changes. All three observers call show(), which
 * ignores the value delivered and reads the current ones from the session, so the order of the
 * changes doesn't matter.
 */
#include <DocumentView/StatusStripView.h>

#include <DocumentView/StatusStripText.h>

namespace ostrel {

StatusStripView::StatusStripView(EditorSession& editor)
    : m_editor(editor)
    , m_root(refGObject(GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0))))
{
    gtk_widget_set_name(widget(), "statusStrip");
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget()), GTK_ACCESSIBLE_PROPERTY_LABEL, "", -1);
    gtk_box_append(m_root.get(), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
    auto* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_widget_set_margin_start(row, 12);
    gtk_widget_set_margin_end(row, 12);
    gtk_widget_set_margin_top(row, 4);
    gtk_widget_set_margin_bottom(row, 4);
    m_words = GTK_LABEL(gtk_label_new(nullptr));
    m_state = GTK_LABEL(gtk_label_new(nullptr));
    for (auto* label : { m_words, m_state }) {
        gtk_widget_add_css_class(GTK_WIDGET(label), "caption");
        // Screen readers skip both labels: show() puts one text for the two on the strip itself.
        gtk_accessible_update_state(GTK_ACCESSIBLE(label), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    }
    gtk_widget_add_css_class(GTK_WIDGET(m_words), "dim-label");
    // Takes the spare width, which pushes the save state to the far end of the row.
    gtk_widget_set_hexpand(GTK_WIDGET(m_words), TRUE);
    gtk_label_set_xalign(m_words, 0);
    gtk_box_append(GTK_BOX(row), GTK_WIDGET(m_words));
    gtk_box_append(GTK_BOX(row), GTK_WIDGET(m_state));
    gtk_box_append(m_root.get(), row);

    // Connected only once both labels exist, as show() writes to them.
    m_wordCount = editor.wordCount().observe([this](const std::optional<int>&) { show(); });
    m_saveState = editor.state().observe([this](const SaveState&) { show(); });
    m_saveFailure = editor.saveFailure().observe([this](const auto&) { show(); });
    show();
}

void StatusStripView::show()
{
    auto text = StatusStripText::make(m_editor.wordCount().get(), m_editor.state().get());
    gtk_label_set_text(m_words, text.words.c_str());
    gtk_label_set_text(m_state, text.saveState.c_str());
    // The two classes are swapped, so the label never has both, however often show() runs.
    if (text.warns) {
        gtk_widget_remove_css_class(GTK_WIDGET(m_state), "dim-label");
        gtk_widget_add_css_class(GTK_WIDGET(m_state), "warning");
    } else {
        gtk_widget_remove_css_class(GTK_WIDGET(m_state), "warning");
        gtk_widget_add_css_class(GTK_WIDGET(m_state), "dim-label");
    }
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget()), GTK_ACCESSIBLE_PROPERTY_LABEL, text.accessibleLabel().c_str(), -1);
    // The label keeps its few words; why the save failed is there for whoever looks closer.
    const auto& failure = m_editor.saveFailure().get();
    // Null takes the tooltip away, so an earlier failure doesn't outlast its cause.
    gtk_widget_set_tooltip_text(GTK_WIDGET(m_state), failure ? failure->c_str() : nullptr);
    if (failure)
        gtk_accessible_update_property(GTK_ACCESSIBLE(widget()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, failure->c_str(), -1);
    else
        gtk_accessible_reset_property(GTK_ACCESSIBLE(widget()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION);
}

std::string StatusStripView::failureShown() const
{
    // The tooltip is the record of the failure here; null, for none, becomes an empty string.
    const char* tip = gtk_widget_get_tooltip_text(GTK_WIDGET(m_state));
    return tip ? tip : "";
}

}
