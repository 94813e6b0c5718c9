#pragma once

#include <PlatformKit/Subscription.h>
#include <PlatformKit/Uuid.h>

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <vector>

namespace ostrel {

class AppModel;
class Clock;
class DesktopTextSize;
class DocumentDetail;
class EditorSession;
class FindBarView;
class FocusedValues;
class FormatBarView;
class LoadedPaneView;
class OutlinePanelView;
class StatusStripView;

// The reader tools of one reader window: the find bar over the document, the format bar over
// the editor and the status strip under it (placed by the loaded pane), and the outline panel
// for the window's inspector column. Follows the pane's document and its editor. Everything
// given must outlive it. Main thread; lives as long as its window's content.
class ReaderWindowTools {
public:
    struct Environment {
        AppModel* model = nullptr;
        Clock* clock = nullptr;
        // The window's published values: the format bar's commands go to their formatter.
        FocusedValues* values = nullptr;
        // Opens a library document in this window (a backlink).
        std::function<void(const Uuid&)> navigate;
        // The desktop's text size: at accessibility sizes the find bar stacks its two groups.
        // Null keeps the bar in one row.
        DesktopTextSize* textSize = nullptr;
    };

    ReaderWindowTools(DocumentDetail& pane, LoadedPaneView& loaded, Environment environment);
    ~ReaderWindowTools();
    ReaderWindowTools(const ReaderWindowTools&) = delete;
    ReaderWindowTools& operator=(const ReaderWindowTools&) = delete;

    // The outline panel, for the inspector column.
    GtkWidget* outlineWidget() const;

    // Find…: opens the find bar, whose field takes the focus.
    void showFind();
    // In a compact window the find bar's field takes a row of its own, as with large text; where
    // they have no room side by side, Split's halves stand one above the other.
    void setCompact(bool compact, bool halvesStacked);

    FindBarView& findBar() { return *m_findBar; }
    FormatBarView& formatBar() { return *m_formatBar; }
    OutlinePanelView& outline() { return *m_outline; }
    // The strip of the pane's open editor; null while there is none.
    StatusStripView* statusStrip() const { return m_statusStrip.get(); }

private:
    void followDocument();
    void followEditor();
    void followTextSize();
    bool m_compact = false;

    DocumentDetail& m_pane;
    LoadedPaneView& m_loaded;
    Environment m_environment;
    std::unique_ptr<FindBarView> m_findBar;
    std::unique_ptr<FormatBarView> m_formatBar;
    std::unique_ptr<OutlinePanelView> m_outline;
    std::shared_ptr<EditorSession> m_stripEditor;
    std::unique_ptr<StatusStripView> m_statusStrip;
    std::vector<Subscription> m_subscriptions;
};

}
