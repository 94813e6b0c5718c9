#include "TypingHold.h"

#include <DocumentView/HeldTyping.h>
#include <DocumentView/PaneEditors.h>

#include <EditorKit/EditorSession.h>

namespace ostrel {

namespace {

bool holdsWidget(GtkWidget* outer, GtkWidget* inner)
{
    return outer && inner && (inner == outer || gtk_widget_is_ancestor(inner, outer));
}

bool isTextEndKey(guint keyval)
{
    return keyval == GDK_KEY_Home || keyval == GDK_KEY_KP_Home || keyval == GDK_KEY_End || keyval == GDK_KEY_KP_End;
}

// A text field or text view the person chose takes what they type there; the editor the pane is
// turning away from (the source text, from Split to Edit) is no choice of theirs, nor is one no
// longer on screen (the editor of the document the pane just left).
bool takesTextItself(GtkWidget* focus)
{
    return focus && (GTK_IS_EDITABLE(focus) || GTK_IS_TEXT_VIEW(focus)) && gtk_widget_is_drawable(focus);
}

}

TypingHold::TypingHold(GtkWidget* pane, Editor editor, std::shared_ptr<HeldTyping> typing)
    : m_pane(pane)
    , m_editor(std::move(editor))
    , m_typing(std::move(typing))
    , m_input(adoptGObject(gtk_im_context_simple_new()))
{
    g_weak_ref_init(&m_focusAtBegin, nullptr);
    // Dead keys and compose sequences make their characters here as they would in the editor.
    m_committed = connectSignal(m_input.get(), "commit", [this](GtkIMContext*, const char* text) {
        if (text) {
            m_keys.addText(text);
            kept();
        }
    });
    m_typing->onHandOver = [this] { handOverWhenOpen(); };
    m_typing->onGiveUp = [this] { end(); };
}

TypingHold::~TypingHold()
{
    m_typing->onHandOver = nullptr;
    m_typing->onGiveUp = nullptr;
    dropKeys();
    unwatch();
    m_committed.disconnect();
    g_weak_ref_clear(&m_focusAtBegin);
}

// Kept keys are unsaved work that no editor session counts yet: the pane's typing tells closing.
void TypingHold::kept()
{
    if (m_keys.empty() || !m_editor.document)
        return;
    if (auto document = m_editor.document())
        m_typing->keep(document->first, document->second);
}

void TypingHold::dropKeys()
{
    m_handOverAsked = false;
    if (m_keys.take().empty())
        return;
    m_typing->lost();
}

void TypingHold::handOverWhenOpen()
{
    m_handOverAsked = true;
    deliver();
}

void TypingHold::watch(GtkWidget* root)
{
    if (m_keysController && gtk_event_controller_get_widget(m_keysController.get()) == root)
        return;
    unwatch();
    auto* controller = gtk_event_controller_key_new();
    // Before the focused widget sees the key: a toolbar button would take a space as a press.
    gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
    gtk_event_controller_set_name(controller, typingHoldControllerName);
    m_keysController = refGObject(controller);
    m_keyPressed = connectSignal(controller, "key-pressed",
        [this](GtkEventControllerKey* keys, guint keyval, guint, GdkModifierType state) -> gboolean {
            return keyPressed(keyval, state, gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(keys)));
        });
    gtk_widget_add_controller(root, controller);
    auto* presses = gtk_gesture_click_new();
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(presses), GTK_PHASE_CAPTURE);
    gtk_event_controller_set_name(GTK_EVENT_CONTROLLER(presses), typingHoldPressesName);
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(presses), GDK_BUTTON_PRIMARY);
    m_pressesController = refGObject(GTK_EVENT_CONTROLLER(presses));
    m_pressed = connectSignal(presses, "pressed",
        [this](GtkGestureClick* gesture, int, double x, double y) { pressed(GTK_GESTURE(gesture), x, y); });
    gtk_widget_add_controller(root, GTK_EVENT_CONTROLLER(presses));
    m_focusChanged = connectSignal(root, "notify::focus-widget", [this] { focusMoved(); });
    gtk_im_context_set_client_widget(m_input.get(), m_pane);
}

void TypingHold::unwatch()
{
    m_focusChanged.disconnect();
    m_keyPressed.disconnect();
    m_pressed.disconnect();
    for (auto* controller : { &m_keysController, &m_pressesController }) {
        if (!*controller)
            continue;
        if (auto* widget = gtk_event_controller_get_widget(controller->get()))
            gtk_widget_remove_controller(widget, controller->get());
        controller->reset();
    }
    gtk_im_context_set_client_widget(m_input.get(), nullptr);
}

void TypingHold::begin()
{
    auto* root = gtk_widget_get_root(m_pane);
    if (!root)
        return;
    watch(GTK_WIDGET(root));
    if (std::exchange(m_forNextDocument, false)) {
        // Typed for the document the pane turns to now.
        kept();
    } else {
        dropKeys();
        gtk_im_context_reset(m_input.get());
    }
    g_weak_ref_set(&m_focusAtBegin, keyboardFocus());
    m_holding = true;
    m_deadline = g_get_monotonic_time() + longestHold;
    gtk_im_context_focus_in(m_input.get());
}

void TypingHold::keepForNextDocument()
{
    auto* root = gtk_widget_get_root(m_pane);
    if (!root)
        return;
    watch(GTK_WIDGET(root));
    if (!m_holding)
        gtk_im_context_reset(m_input.get());
    holdAgain();
    m_forNextDocument = true;
}

void TypingHold::holdAgain()
{
    if (!m_holding)
        gtk_im_context_focus_in(m_input.get());
    m_holding = true;
    m_deadline = g_get_monotonic_time() + longestHold;
    g_weak_ref_set(&m_focusAtBegin, nullptr);
}

void TypingHold::end()
{
    if (m_holding)
        gtk_im_context_focus_out(m_input.get());
    m_holding = false;
    m_forNextDocument = false;
    dropKeys();
    g_weak_ref_set(&m_focusAtBegin, nullptr);
}

// Keys kept for this editor go to it also after the hold stopped keeping more (the keyboard went
// to a question, say): they were typed for it.
void TypingHold::editorLaidOut()
{
    if (m_holding || !m_keys.empty())
        deliver();
}

GtkWidget* TypingHold::keyboardFocus() const
{
    auto* root = gtk_widget_get_root(m_pane);
    return root ? gtk_root_get_focus(root) : nullptr;
}

// The editor the pane turns to, once it shows: while the session still shows the other surface
// (the rich-text page on the way to the source text, say), keys pressed there would be lost.
bool TypingHold::inEditor(GtkWidget* focus) const
{
    return m_editor.settled() && holdsWidget(m_editor.widget(), focus);
}

// Keys are kept while the keyboard stays where the person turned to the editor, in the pane, or
// nowhere; a place they chose outside the pane takes its keys.
bool TypingHold::mayHold(GtkWidget* focus)
{
    if (!focus || holdsWidget(m_pane, focus))
        return true;
    auto* atBegin = static_cast<GtkWidget*>(g_weak_ref_get(&m_focusAtBegin));
    const bool same = atBegin == focus;
    if (atBegin)
        g_object_unref(atBegin);
    return same;
}

void TypingHold::keyTypedAsQuestionWent(GdkEvent* keyPress)
{
    const guint keyval = gdk_key_event_get_keyval(keyPress);
    const auto state = gdk_event_get_modifier_state(keyPress);
    if (keyPressed(keyval, state, keyPress))
        return;
    // Let through, it would have reached the widget with the keyboard: an editor takes it at its
    // caret; anything else drops it as it would a key it has no use for.
    auto session = m_editor.session();
    if (!session || !inEditor(keyboardFocus()) || !editorTakesKeys(*session))
        return;
    TypedKeys keys;
    if (addKey(keys, keyval, state))
        giveTypedKeys(*session, keys.take());
}

gboolean TypingHold::keyPressed(guint keyval, GdkModifierType state, GdkEvent* event)
{
    if (!m_holding)
        return FALSE;
    auto session = m_editor.session();
    // A long text takes as long as it takes to go into the editor: its typing is kept throughout.
    if (g_get_monotonic_time() > m_deadline && !waitsForText(session)) {
        m_holding = false;
        return FALSE;
    }
    const auto modifiers = state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_ALT_MASK | GDK_SUPER_MASK | GDK_META_MASK);
    // Ctrl+Home and Ctrl+End place the caret for what is typed next: the editor still without its
    // text would drop them, and the typing would go to the text's start.
    const bool caretKey = modifiers == GDK_CONTROL_MASK && isTextEndKey(keyval);
    if (!caretKey && (state & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK | GDK_META_MASK)))
        return FALSE;
    if (session && session->atDesk().get()) {
        end();
        return FALSE;
    }
    auto* focus = keyboardFocus();
    if (inEditor(focus)) {
        if (handOver())
            return FALSE;
    } else if ((takesTextItself(focus) && !holdsWidget(m_editor.widget(), focus)) || !mayHold(focus)) {
        return FALSE;
    }
    if (!keep(keyval, state, event))
        return FALSE;
    kept();
    deliver();
    return TRUE;
}

// A press on the rich-text page before it has its text would place the caret in the empty page that
// the text then replaces, or reach no page at all: it is kept as the caret put where it was pressed.
void TypingHold::pressed(GtkGesture* gesture, double x, double y)
{
    auto* root = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
    switch (turnAt(root, x, y)) {
    case Turn::holdKeys:
        turnToWaitingEditor();
        break;
    case Turn::giveKeyboard:
        if (auto session = m_editor.session())
            focusEditor(*session);
        break;
    case Turn::none:
        break;
    }
    if (!m_holding || g_get_monotonic_time() > m_deadline)
        return;
    auto session = m_editor.session();
    auto* editor = m_editor.widget();
    if (!session || !editor || !m_editor.settled() || !session->showsRich().get() || editorTakesKeys(*session))
        return;
    graphene_point_t at;
    const graphene_point_t pressedAt = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    // In the coordinates of the page's own view, which are the page's.
    auto* page = gtk_widget_pick(root, x, y, GTK_PICK_DEFAULT);
    if (!holdsWidget(editor, page) || !gtk_widget_compute_point(root, page, &pressedAt, &at))
        return;
    gtk_gesture_set_state(gesture, GTK_EVENT_SEQUENCE_CLAIMED);
    m_keys.addPress(at.x, at.y);
    kept();
    // The keyboard goes to the page, as the press would have given it.
    if (!inEditor(keyboardFocus()))
        gtk_widget_grab_focus(editor);
    deliver();
}

// A press at (x, y) of `root` on the editor's half: while what stands there takes no keys (the
// spinner before the editor opens, the cover of a long text going in) the keys typed next are kept
// for the editor; an editor that takes keys under the cover over both halves, which takes no
// keyboard itself, is given the keyboard. The rich-text page settled there takes its presses
// itself (above), and so does an editor pressed on.
TypingHold::Turn TypingHold::turnAt(GtkWidget* root, double x, double y) const
{
    auto* half = m_editor.half ? m_editor.half() : nullptr;
    graphene_rect_t bounds;
    const graphene_point_t point = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    if (!half || !gtk_widget_is_drawable(half) || !gtk_widget_compute_bounds(half, root, &bounds)
        || !graphene_rect_contains_point(&bounds, &point))
        return Turn::none;
    if (!m_editor.document || !m_editor.document())
        return Turn::none;
    auto session = m_editor.session();
    if (!session)
        return Turn::holdKeys;
    if (session->atDesk().get())
        return Turn::none;
    if (!m_editor.settled() || (!session->showsRich().get() && !editorTakesKeys(*session)))
        return Turn::holdKeys;
    const bool covered = !holdsWidget(half, gtk_widget_pick(root, x, y, GTK_PICK_DEFAULT));
    return covered && !session->showsRich().get() ? Turn::giveKeyboard : Turn::none;
}

// The keyboard may have gone elsewhere meanwhile (a row of the outline, say), ending the hold: the
// press on the editor's place is the person turning to it again, and the keys typed next are its
// own, not that row's. The keyboard leaves the row and comes to the hold.
void TypingHold::turnToWaitingEditor()
{
    auto* root = gtk_widget_get_root(m_pane);
    auto* half = m_editor.half();
    if (auto* focus = keyboardFocus(); root && focus && !holdsWidget(half, focus))
        gtk_root_set_focus(root, nullptr);
    holdAgain();
}

bool TypingHold::keep(guint keyval, GdkModifierType state, GdkEvent* event)
{
    if (!(state & GDK_CONTROL_MASK) && event && gtk_im_context_filter_keypress(m_input.get(), event))
        return true;
    return addKey(m_keys, keyval, state);
}

bool TypingHold::addKey(TypedKeys& keys, guint keyval, GdkModifierType state)
{
    if (state & (GDK_ALT_MASK | GDK_SUPER_MASK | GDK_META_MASK))
        return false;
    if (state & GDK_CONTROL_MASK) {
        if (keyval == GDK_KEY_Home || keyval == GDK_KEY_KP_Home)
            keys.addToStart();
        else if (isTextEndKey(keyval))
            keys.addToEnd();
        else
            return false;
        return true;
    }
    switch (keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
        keys.addEnter();
        return true;
    case GDK_KEY_BackSpace:
        keys.addBackspace();
        return true;
    default:
        break;
    }
    const gunichar character = gdk_keyval_to_unicode(keyval);
    if (character == 0 || g_unichar_iscntrl(character))
        return false;
    char text[8] = {};
    g_unichar_to_utf8(character, text);
    keys.addText(text);
    return true;
}

void TypingHold::focusMoved()
{
    auto* focus = keyboardFocus();
    if (inEditor(focus)) {
        handOver();
        return;
    }
    if (m_holding && !mayHold(focus))
        m_holding = false;
}

// The keyboard is in the editor: what was kept goes to it, and once it takes keys itself the hold
// ends. Whether it ended.
bool TypingHold::handOver()
{
    deliver();
    auto session = m_editor.session();
    if (m_holding && session && m_keys.empty() && editorTakesKeys(*session)) {
        m_holding = false;
        return true;
    }
    return false;
}

// What was kept goes to the editor once the keyboard is in it: by then the pane shows the surface
// it chose, and the editor's caret is where typing goes.
void TypingHold::deliver()
{
    if (m_keys.empty())
        return;
    auto session = m_editor.session();
    if (!session || (!inEditor(keyboardFocus()) && !waitsForText(session) && !(m_handOverAsked && m_editor.settled())))
        return;
    m_handOverAsked = false;
    giveTypedKeys(*session, m_keys.take());
    m_typing->handedOver();
}

// The source editor takes a long text in behind its cover: it keeps the typing for its caret from
// now on, where closing and saving count it, also while the pane still lays it out (a Ctrl+W
// typed with the keys would otherwise close on keys nobody counted).
bool TypingHold::waitsForText(const std::shared_ptr<EditorSession>& session) const
{
    return session && editorFillsText(*session);
}

}
