#pragma once

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkLabel GtkLabel;
typedef struct _GtkButton GtkButton;
typedef struct _GtkSearchBar GtkSearchBar;
typedef struct _GtkTextView GtkTextView;
typedef struct _GtkTextMark GtkTextMark;
typedef struct _GtkTextIter GtkTextIter;
typedef struct _GtkSourceBuffer GtkSourceBuffer;
typedef struct _GtkSourceSearchContext GtkSourceSearchContext;

namespace ostrel {

// The status under a search: "" for no query or while the matches are still being counted,
// "No matches", or "3 of 12" (`position` counts from 1; 0 when the selection is on no match).
std::string sourceFindStatus(bool queryEmpty, std::int64_t count, std::int64_t position);

// The source editor's find bar below the text: the query field, the match status, the previous
// and next arrows and the close button. It searches as the person types, selecting the first
// match from where the search began (the place given back when nothing matches); Return and the
// arrows step. Closing leaves the selection where it is. Main thread only.
class SourceFindBar {
public:
    // `buffer` and `view` must outlive the bar. `selected` runs after the bar selected a match or
    // gave the place back.
    SourceFindBar(GtkSourceBuffer* buffer, GtkTextView* view, std::function<void()> selected);
    ~SourceFindBar();
    SourceFindBar(const SourceFindBar&) = delete;
    SourceFindBar& operator=(const SourceFindBar&) = delete;

    GtkWidget* widget() const;
    // Opens the bar with the keyboard in its field, which holds the last query selected.
    void show();
    bool shown() const;

    GtkWidget* field() const { return m_field; }
    GtkLabel* status() const { return m_status; }
    GtkButton* previousButton() const { return m_previous; }
    GtkButton* nextButton() const { return m_next; }

private:
    void searchChanged();
    void step(bool backward);
    // The text the search context looks for: "" when none.
    const char* searchedText() const;
    void select(const GtkTextIter* start, const GtkTextIter* end);
    void forgetOrigin();
    void showStatus();

    GtkSourceBuffer* m_buffer;
    GtkTextView* m_view;
    std::function<void()> m_selected;
    GtkSearchBar* m_bar = nullptr;
    GtkWidget* m_field = nullptr;
    GtkLabel* m_status = nullptr;
    GtkButton* m_previous = nullptr;
    GtkButton* m_next = nullptr;
    GObjectPtr<GtkSourceSearchContext> m_search;
    // Where the search began: the selection when the first query was typed, moved by edits.
    GtkTextMark* m_originStart = nullptr;
    GtkTextMark* m_originEnd = nullptr;
    bool m_focusWhenShown = false;
    // A query searched for before the field's pause ended: the pause's own search skips it.
    std::optional<std::string> m_searchedAlready;
    // What the field held when the person last searched: the bar opens with it again.
    std::string m_lastQuery;
    std::vector<SignalConnection> m_connections;
};

}
