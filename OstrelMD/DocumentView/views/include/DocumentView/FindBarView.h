#pragma once

#include <DocumentView/FindBarModel.h>

#include <PlatformKit/Clock.h>
#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/Subscription.h>

#include <gtk/gtk.h>

#include <memory>
#include <vector>

namespace ostrel {

// The strip over the document for searching it: the query field, the match status, the two arrows
// and "Done". It edits and reads the window's reader session; the host shows it while the
// session's `findShown` is true. Searches run 0.15 s after the last keystroke while it is mapped.
class FindBarView {
public:
    // `session` and `clock` must outlive the view.
    explicit FindBarView(ReaderSession& session, Clock& clock = Clock::system());
    ~FindBarView();
    FindBarView(const FindBarView&) = delete;
    FindBarView& operator=(const FindBarView&) = delete;

    GtkWidget* widget() const { return GTK_WIDGET(m_root.get()); }
    // The stacked layout for very large text: the query group above the navigation group, the
    // field as wide as the bar. The field keeps its text and focus.
    void setStacked(bool stacked);
    // Gives the field the keyboard with its query selected.
    void focusField();

    FindBarModel& model() { return m_model; }
    GtkEntry* field() const { return m_field; }
    GtkLabel* status() const { return m_status; }
    GtkButton* previousButton() const { return m_previous; }
    GtkButton* nextButton() const { return m_next; }
    GtkButton* doneButton() const { return m_done; }

private:
    void showSession();
    void appear();
    void keepQuerySelected();

    FindBarModel m_model;
    GObjectPtr<GtkBox> m_root;
    GtkBox* m_queryGroup = nullptr;
    GtkBox* m_navigationGroup = nullptr;
    GtkEntry* m_field = nullptr;
    GtkLabel* m_status = nullptr;
    GtkButton* m_previous = nullptr;
    GtkButton* m_next = nullptr;
    GtkButton* m_done = nullptr;
    bool m_writingField = false;
    // The query selected when the field took the keyboard, kept so until the person touches it.
    bool m_querySelectedKept = false;
    bool m_selectingQuery = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    Subscription m_query;
    Subscription m_result;
    std::vector<SignalConnection> m_signals;
};

}
