#pragma once

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/Uuid.h>
#include <RenderKit/TypedKeys.h>

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace ostrel {

class EditorSession;
class HeldTyping;

// The name of the window's key controller that keeps the typing, and of its press gesture.
inline constexpr const char* typingHoldControllerName = "typingHold";
inline constexpr const char* typingHoldPressesName = "typingHoldPresses";

// Keeps what a person types from the moment they turn to an editor until the editor can take it,
// and gives it to the editor at its caret, in order: the editor session takes a moment to open
// and the rich-text page a second or so to load, and keys pressed meanwhile went to the toolbar
// button just pressed, or nowhere. Ctrl+Home and Ctrl+End are kept as caret moves, and so is a
// press on the rich-text page before it has its text; other keys
// with Control or Alt still reach their shortcuts; a text
// field takes its own typing, and once the keyboard goes elsewhere than the pane the hold ends.
// A press on the editor's half before the editor takes keys turns the person to it again.
// What it keeps and no editor has taken yet is told to the pane's HeldTyping, for closing to count.
// Main thread; owned by the loaded pane's view.
class TypingHold {
public:
    struct Editor {
        // The pane's open editor session, or null.
        std::function<std::shared_ptr<EditorSession>()> session;
        // The editor's widget in the pane, or null while none shows.
        std::function<GtkWidget*()> widget;
        // Whether the session shows the surface the pane wants (rich text or source).
        std::function<bool()> settled;
        // The document the editor is for (loaded, or still loading) and its file; none while none.
        std::function<std::optional<std::pair<Uuid, std::filesystem::path>>()> document;
        // The pane's editor half: the editor, or what stands in its place until it opens.
        std::function<GtkWidget*()> half;
    };
    // `pane` is the loaded pane's widget; the keys are watched in the window it stands in. What is
    // kept is told to `typing`, whose requests the hold carries out.
    TypingHold(GtkWidget* pane, Editor editor, std::shared_ptr<HeldTyping> typing);
    ~TypingHold();
    TypingHold(const TypingHold&) = delete;
    TypingHold& operator=(const TypingHold&) = delete;

    // The person turned to an editor: keys are kept from now on.
    void begin();
    // They answered the question about the document the pane turns away from: keys from now on
    // are for the next document, and go to its editor once it opens, also while the editor left
    // is still written and closed behind the pane.
    void keepForNextDocument();
    // A key pressed in the question about the document left as it went away, which the toolkit
    // drops: it goes where it would have gone typed in the window now, kept as keys are kept, or
    // given to the editor that has the keyboard (Cancel left it there).
    void keyTypedAsQuestionWent(GdkEvent* keyPress);
    // They turned away (back to reading, to another document): what was kept goes.
    void end();
    // The pane laid its editor out anew: what was kept goes to it if it can keep it now, as an
    // editor whose long text still goes in does.
    void editorLaidOut();

    // A hold that sees no editor take the keyboard for this long lets the keys go where they go.
    static constexpr gint64 longestHold = 30 * G_USEC_PER_SEC;

private:
    void watch(GtkWidget* root);
    void unwatch();
    gboolean keyPressed(guint keyval, GdkModifierType state, GdkEvent* event);
    void pressed(GtkGesture* gesture, double x, double y);
    // What a press on the editor's half does for the keyboard, where the editor cannot take it from
    // the press itself.
    enum class Turn { none, holdKeys, giveKeyboard };
    Turn turnAt(GtkWidget* root, double x, double y) const;
    void turnToWaitingEditor();
    // Keys are kept from now on, wherever the keyboard was: the person's turn is not to a field.
    void holdAgain();
    bool keep(guint keyval, GdkModifierType state, GdkEvent* event);
    // What a key adds to `keys`, without an input method; whether it adds anything.
    static bool addKey(TypedKeys& keys, guint keyval, GdkModifierType state);
    void focusMoved();
    void deliver();
    bool handOver();
    GtkWidget* keyboardFocus() const;
    bool inEditor(GtkWidget* focus) const;
    bool mayHold(GtkWidget* focus);
    bool waitsForText(const std::shared_ptr<EditorSession>& session) const;
    void kept();
    void dropKeys();
    void handOverWhenOpen();

    GtkWidget* m_pane;
    Editor m_editor;
    std::shared_ptr<HeldTyping> m_typing;
    TypedKeys m_keys;
    bool m_holding = false;
    // Kept since the question about the document left was answered: the next turn keeps them.
    bool m_forNextDocument = false;
    // Closing asked for the kept keys: they go to the editor once it opens, wherever the keyboard is.
    bool m_handOverAsked = false;
    gint64 m_deadline = 0;
    // Where the keyboard was when the person turned to the editor: the button they pressed.
    GWeakRef m_focusAtBegin;
    GObjectPtr<GtkEventController> m_keysController;
    GObjectPtr<GtkEventController> m_pressesController;
    GObjectPtr<GtkIMContext> m_input;
    SignalConnection m_keyPressed;
    SignalConnection m_pressed;
    SignalConnection m_committed;
    SignalConnection m_focusChanged;
};

}
