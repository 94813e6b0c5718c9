#pragma once

#include <DocumentView/DocumentDetail.h>
#include <DocumentView/ReaderDrawing.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/Subscription.h>

#include <adwaita.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class TypingHold;

// The loaded document: by the pane's effective mode the reader, the editor half, or both side by
// side (or, narrow, one above the other) in equal halves with a divider between them. The editor half shows the open editor of this
// document (rich or source), the Zivodav Eror placeholder while the document is at the desk, or a
// spinner until the editor has opened. While the reader draws the start of a long new document, and
// while the halves that come in the rich-text page's place are taken to where it stood, a
// loading indicator covers the row; while the reader has given up loading its page, a notice with
// a way to try again covers the reader's half. Presents the loaded document to the reader once the view is
// on screen and hands the reader's reports to the pane. Main thread; lives inside the DocumentPaneView.
class LoadedPaneView {
public:
    explicit LoadedPaneView(DocumentDetail& pane);
    ~LoadedPaneView();
    LoadedPaneView(const LoadedPaneView&) = delete;
    LoadedPaneView& operator=(const LoadedPaneView&) = delete;

    GtkWidget* widget() const { return GTK_WIDGET(m_root.get()); }
    // The reader's widget (the window's reader web view); null takes it out.
    void setReaderWidget(GtkWidget* reader);
    // Where the reader's widget comes from when it is first needed: the first loaded document
    // to present, so that a window showing no document never starts a web view.
    void setReaderSource(std::function<GtkWidget*()> source);
    // The bars of the column, each owned by its caller: the find bar stands above the surface row
    // (with a divider) while the session's find is shown; the format bar stands above the editor;
    // the status strip stands below the row while an editor mode shows the editor of this document.
    void setFindBar(GtkWidget* bar);
    void setFormatBar(GtkWidget* bar);
    void setStatusStrip(GtkWidget* strip);
    // Where the window is too narrow for two halves side by side, Split puts the editor above the
    // reader.
    void setHalvesStacked(bool stacked);
    // The least width Split's halves take side by side, however they stand now; 0 while the view
    // is not on screen with both halves.
    int halvesWidth() const;

    // The question about the edits of the document the pane turns away from was answered Save or
    // Discard: that document's editor is written or dropped and closed, and what the person types
    // meanwhile is kept for the next document.
    void keepTypingForNextDocument();
    // A key pressed in that question as it went away, which the toolkit drops: it goes where the
    // keyboard is now, as typed there.
    void keyTypedAsQuestionWent(GdkEvent* keyPress);

    // For tests: what shows ("reader", "editor", "split"), and in the editor half ("editor",
    // "desk", "spinner").
    std::string surface() const;
    std::string editorHalf() const;
    GtkWidget* editorWidget() const { return m_editorWidget; }
    GtkButton* bringBackButton() const { return m_bringBack; }
    // Shown over the reader's half while the reader has given up loading its page.
    bool showsReaderFailure() const { return gtk_widget_get_visible(m_readerFailure); }
    GtkButton* tryAgainButton() const { return m_tryAgain; }

private:
    void layout();
    void followTurns(WindowState::Mode mode);
    void present(const LoadState& state);
    void observeEditor();
    void connectSourceScrolling();
    void updateCover();
    GtkWidget* makeReaderFailure();
    GtkWidget* currentEditorWidget() const;
    void returnKeyboard(GtkWidget* before);
    static void replaceChild(GtkBox* slot, GtkWidget*& current, GtkWidget* widget);

    DocumentDetail& m_pane;
    // Before the subscriptions that observe it.
    ReaderDrawing m_drawing;
    GObjectPtr<GtkBox> m_root;
    GtkBox* m_row = nullptr;
    GtkBox* m_findSlot = nullptr;
    GtkWidget* m_findDivider = nullptr;
    GtkBox* m_formatSlot = nullptr;
    GtkBox* m_statusSlot = nullptr;
    GtkWidget* m_findBar = nullptr;
    GtkWidget* m_formatBar = nullptr;
    GtkWidget* m_statusStrip = nullptr;
    GtkStack* m_editorStack = nullptr;
    GtkBox* m_editorSlot = nullptr;
    GtkBox* m_readerSide = nullptr;
    GtkBox* m_readerSlot = nullptr;
    GtkWidget* m_readerFailure = nullptr;
    GtkButton* m_tryAgain = nullptr;
    SignalConnection m_tryAgainClicked;
    GtkWidget* m_divider = nullptr;
    GtkWidget* m_spinner = nullptr;
    GtkWidget* m_reader = nullptr;
    std::function<GtkWidget*()> m_readerSource;
    GtkWidget* m_editorWidget = nullptr;
    GtkButton* m_bringBack = nullptr;
    // Where the keyboard was when the find bar opened, so that closing the bar gives it back.
    GWeakRef m_keyboardBeforeFind;
    SignalConnection m_bringBackClicked;
    SignalConnection m_mapped;
    SignalConnection m_readerSideShown;
    SignalConnection m_readerSideHidden;
    SignalConnection m_readerInput;
    guint m_readerSideTick = 0;
    int m_readerSideFrames = 0;
    std::vector<Subscription> m_subscriptions;
    std::vector<Subscription> m_editorSubscriptions;
    // Covers the row while the reader draws the start of a long new document, and while the
    // halves that come in the rich-text page's place are taken to where it stood (and a few frames
    // after, so that they are drawn there first).
    GtkWidget* m_drawingCover = nullptr;
    bool m_coverLingers = false;
    guint m_coverTick = 0;
    int m_coverFrames = 0;
    // Keeps what is typed after a turn from reading to an editor until the editor takes it.
    std::unique_ptr<TypingHold> m_typingHold;
    WindowState::Mode m_laidOutMode = WindowState::Mode::read;
    std::optional<Uuid> m_laidOutDocument;
    // The presentations underway that the scroll sync was told of: their redraws end with the view.
    int m_redrawsUnderway = 0;
    int m_drawsUnderway = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}
