#pragma once

#include <EditorKit/EditorSession.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/Subscription.h>

#include <gtk/gtk.h>

#include <string>

namespace ostrel {

// The one-line footer under a document being edited: its words on the left, its save state on the
// right (a conflict in the warning colour). Read as one sentence. Why a save failed is the save
// state's tooltip and the strip's description. The session must outlive the view.
class StatusStripView {
public:
    explicit StatusStripView(EditorSession& editor);
    StatusStripView(const StatusStripView&) = delete;
    StatusStripView& operator=(const StatusStripView&) = delete;

    GtkWidget* widget() const { return GTK_WIDGET(m_root.get()); }
    std::string words() const { return gtk_label_get_text(m_words); }
    std::string saveState() const { return gtk_label_get_text(m_state); }
    bool warns() const { return gtk_widget_has_css_class(GTK_WIDGET(m_state), "warning"); }
    std::string failureShown() const;

private:
    void show();

    EditorSession& m_editor;
    GObjectPtr<GtkBox> m_root;
    GtkLabel* m_words = nullptr;
    GtkLabel* m_state = nullptr;
    Subscription m_wordCount;
    Subscription m_saveState;
    Subscription m_saveFailure;
};

}
