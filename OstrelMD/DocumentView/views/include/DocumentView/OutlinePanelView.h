#pragma once

#include <DocumentView/BacklinksModel.h>
#include <DocumentView/OutlineFollow.h>
#include <DocumentView/OutlineRows.h>
#include <DocumentView/ReaderSession.h>

#include <PlatformKit/Clock.h>
#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/Subscription.h>

#include <gtk/gtk.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class AppModel;

// The reader window's side column: the headings of the shown document ("Contents"), the current
// one selected as the reader moves, and the library documents linking to it ("Backlinks").
// Choosing a heading scrolls the reader; choosing a backlink opens it in the window.
class OutlinePanelView {
public:
    struct Actions {
        // Opens a library document in this window.
        std::function<void(const Uuid&)> navigate;
        // Runs after every choice of a heading or a backlink.
        std::function<void()> onSelect;
    };

    // `session`, `model` and `clock` must outlive the view.
    OutlinePanelView(ReaderSession& session, AppModel& model, Clock& clock, Actions actions);
    ~OutlinePanelView();
    OutlinePanelView(const OutlinePanelView&) = delete;
    OutlinePanelView& operator=(const OutlinePanelView&) = delete;

    GtkWidget* widget() const { return GTK_WIDGET(m_root.get()); }
    // The shown document; none shows "No document".
    void setPointer(std::optional<Uuid> pointer);

    BacklinksModel& backlinks() { return m_backlinks; }
    // "none" or "outline".
    std::string visiblePage() const;
    // Every row's text from top to bottom: section titles, headings, notes, backlink names; a
    // progress indicator reads "…".
    std::vector<std::string> rowTexts() const;
    GtkListBox* list() const { return m_list; }
    GtkScrolledWindow* scroller() const { return m_scroller; }
    OutlineFollow& follow() { return m_follow; }
    // The heading row shown as selected, if any.
    std::optional<std::string> selectedHeading() const;
    // Acts as a click on the row that shows `text`; false when there is none.
    bool activateRow(const std::string& text);
    // True while heading rows of a long outline are still being built, a batch in each frame.
    bool building() const;

    // The heading rows built at once; the rest come a batch a frame, each batch taking about this long.
    static constexpr std::size_t firstHeadingRows = 40;
    static constexpr gint64 buildBudgetMicroseconds = 4000;

private:
    struct Row {
        enum class Kind { title, heading, note, progress, backlink };
        Kind kind;
        std::string text;
        std::string headingID;
        LibraryDocument document;
        GtkListBoxRow* widget = nullptr;
    };

    // The heading rows the panel shows (at most outlineRowLimit), how many headings there are, and
    // whether the reader has told the outline of the panel's own document yet.
    struct ShownOutline {
        std::vector<OutlineRow> rows;
        std::size_t count = 0;
        bool told = false;
        friend bool operator==(const ShownOutline&, const ShownOutline&) = default;
    };
    ShownOutline shownOutline() const;
    // What the "Backlinks" section shows.
    struct ShownBacklinks {
        bool section = false;
        bool current = false;
        std::vector<LibraryDocument> documents;
        friend bool operator==(const ShownBacklinks&, const ShownBacklinks&) = default;
    };
    ShownBacklinks shownBacklinks() const;
    void headingsChanged();
    void backlinksChanged();
    void rebuild();
    void appendBacklinks();
    void removeRowsFrom(std::size_t first);
    void title(const char* text);
    void note(const char* text);
    void showCurrentHeading();
    // Brings the marked row into the list's shown part once it is laid out.
    void revealCurrentHeading();
    bool revealNow();
    void appendRow(Row row, GtkWidget* content, bool selectable, bool activatable);
    void insertRow(std::size_t position, Row row, GtkWidget* content, bool selectable, bool activatable);
    void insertHeadingRow(const OutlineRow& heading);
    // Builds heading rows, at least `least` and then while the budget lasts; true once all are.
    bool buildSomeHeadings(std::size_t least);
    void scheduleBuilding();
    void stopBuilding();
    void rowSelected(GtkListBoxRow* row);
    void rowActivated(GtkListBoxRow* row);
    void watchWindow();

    ReaderSession& m_session;
    BacklinksModel m_backlinks;
    Actions m_actions;
    GObjectPtr<GtkStack> m_root;
    GtkListBox* m_list = nullptr;
    GtkScrolledWindow* m_scroller = nullptr;
    OutlineFollow m_follow;
    // The heading last brought into view, so that one the list shows again is not chased.
    std::optional<std::string> m_revealed;
    // A row that has no place after this many frames is left where it is.
    static constexpr int revealFrameLimit = 60;
    guint m_revealTick = 0;
    int m_revealFrames = 0;
    std::vector<Row> m_rows;
    std::optional<ShownOutline> m_shownOutline;
    std::optional<ShownBacklinks> m_shownBacklinks;
    // The index of the first row of the backlinks section.
    std::size_t m_backlinksStart = 0;
    // Where the next heading row goes, and how many of the shown outline's rows are built.
    std::size_t m_headingsEnd = 0;
    std::size_t m_headingsBuilt = 0;
    guint m_buildTick = 0;
    guint m_buildIdle = 0;
    bool m_selecting = false;
    bool m_windowActive = false;
    Subscription m_headings;
    Subscription m_headingsDocument;
    Subscription m_current;
    Subscription m_answer;
    SignalConnection m_windowActivity;
    std::vector<SignalConnection> m_signals;
};

}
