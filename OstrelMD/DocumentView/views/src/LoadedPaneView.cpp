#include <DocumentView/LoadedPaneView.h>

#include <DocumentView/PaneEditors.h>

#include "LoadingIndicator.h"
#include "MessageColumn.h"
#include "TypingHold.h"

#include <EditorKit/SourceTextController.h>
#include <RenderKit/RichTextController.h>
#include <PlatformKit/MainLoop.h>

#include <algorithm>
#include <utility>

namespace ostrel {

namespace {

constexpr std::string_view loadRemoteImagesKey = "files.loadRemoteImages";
// Frames drawn under the cover once the halves are placed, before it goes.
constexpr int coverLingeringFrames = 3;

void removeChildren(GtkBox* box)
{
    while (auto* child = gtk_widget_get_first_child(GTK_WIDGET(box)))
        gtk_box_remove(box, child);
}

GtkWidget* keyboardFocus(GtkWidget* within)
{
    auto* root = gtk_widget_get_root(within);
    return root ? gtk_root_get_focus(root) : nullptr;
}

bool holds(GtkWidget* outer, GtkWidget* inner)
{
    return inner && (inner == outer || gtk_widget_is_ancestor(inner, outer));
}

}

LoadedPaneView::LoadedPaneView(DocumentDetail& pane)
    : m_pane(pane)
    , m_root(refGObject(GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0))))
{
    gtk_widget_set_name(widget(), "loadedDocument");
    g_weak_ref_init(&m_keyboardBeforeFind, nullptr);
    m_findSlot = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    gtk_box_append(m_root.get(), GTK_WIDGET(m_findSlot));
    m_findDivider = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_box_append(m_root.get(), m_findDivider);
    // Both halves take all the width they can, so split mode shares it equally.
    m_row = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
    gtk_box_set_homogeneous(m_row, TRUE);
    gtk_widget_set_vexpand(GTK_WIDGET(m_row), TRUE);
    gtk_widget_set_hexpand(GTK_WIDGET(m_row), TRUE);
    auto* rowOverlay = gtk_overlay_new();
    gtk_widget_set_vexpand(rowOverlay, TRUE);
    gtk_overlay_set_child(GTK_OVERLAY(rowOverlay), GTK_WIDGET(m_row));
    m_drawingCover = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // Opaque, so the empty page (or the document before) does not show through.
    gtk_widget_add_css_class(m_drawingCover, "view");
    gtk_box_append(GTK_BOX(m_drawingCover), makeLoadingIndicator());
    gtk_widget_set_visible(m_drawingCover, FALSE);
    gtk_overlay_add_overlay(GTK_OVERLAY(rowOverlay), m_drawingCover);
    gtk_box_append(m_root.get(), rowOverlay);

    m_editorStack = GTK_STACK(gtk_stack_new());
    gtk_widget_set_hexpand(GTK_WIDGET(m_editorStack), TRUE);
    gtk_widget_set_name(GTK_WIDGET(m_editorStack), "editorHalf");
    gtk_box_append(m_row, GTK_WIDGET(m_editorStack));

    m_spinner = gtk_spinner_new();
    gtk_widget_set_hexpand(m_spinner, TRUE);
    gtk_widget_set_vexpand(m_spinner, TRUE);
    gtk_widget_set_halign(m_spinner, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(m_spinner, GTK_ALIGN_CENTER);
    gtk_stack_add_named(m_editorStack, m_spinner, "spinner");

    auto* desk = adw_status_page_new();
    adw_status_page_set_icon_name(ADW_STATUS_PAGE(desk), "input-keyboard-symbolic");
    adw_status_page_set_title(ADW_STATUS_PAGE(desk), "At the Zivodav Eror");
    adw_status_page_set_description(ADW_STATUS_PAGE(desk),
        "This document is open in the Zivodav Eror. It comes back here when the Desk closes.");
    m_bringBack = GTK_BUTTON(gtk_button_new_with_label("Bring It Back"));
    gtk_widget_set_halign(GTK_WIDGET(m_bringBack), GTK_ALIGN_CENTER);
    gtk_widget_add_css_class(GTK_WIDGET(m_bringBack), "pill");
    adw_status_page_set_child(ADW_STATUS_PAGE(desk), GTK_WIDGET(m_bringBack));
    m_bringBackClicked = connectSignal(m_bringBack, "clicked", [this] { m_pane.bringBackFromDesk(); });
    gtk_stack_add_named(m_editorStack, desk, "desk");

    // The format bar stands above the editor, never over its text.
    m_editorSlot = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    auto* editorColumn = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    m_formatSlot = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    gtk_box_append(GTK_BOX(editorColumn), GTK_WIDGET(m_formatSlot));
    gtk_box_append(GTK_BOX(editorColumn), GTK_WIDGET(m_editorSlot));
    gtk_stack_add_named(m_editorStack, editorColumn, "editor");

    m_readerSide = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
    gtk_widget_set_hexpand(GTK_WIDGET(m_readerSide), TRUE);
    gtk_widget_set_name(GTK_WIDGET(m_readerSide), "readerSide");
    // Shown once it has been laid out and drawn at its size: a place given the page before then
    // does not hold.
    m_readerSideShown = connectSignal(m_readerSide, "map", [this] {
        if (m_readerSideTick)
            return;
        m_readerSideFrames = 0;
        m_readerSideTick = gtk_widget_add_tick_callback(
            GTK_WIDGET(m_readerSide),
            [](GtkWidget* side, GdkFrameClock*, gpointer data) -> gboolean {
                auto* self = static_cast<LoadedPaneView*>(data);
                if (gtk_widget_get_mapped(side) && (gtk_widget_get_width(side) <= 0 || ++self->m_readerSideFrames < 2))
                    return G_SOURCE_CONTINUE;
                self->m_readerSideTick = 0;
                if (gtk_widget_get_mapped(side))
                    self->m_pane.setReaderShown(true);
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
    });
    m_readerSideHidden = connectSignal(m_readerSide, "unmap", [this] { m_pane.setReaderShown(false); });
    m_divider = gtk_separator_new(GTK_ORIENTATION_VERTICAL);
    gtk_box_append(m_readerSide, m_divider);
    // The reader's page stays on screen under the failure notice, so that a page loaded again
    // is drawn.
    auto* readerOverlay = gtk_overlay_new();
    gtk_widget_set_hexpand(readerOverlay, TRUE);
    gtk_widget_set_vexpand(readerOverlay, TRUE);
    m_readerSlot = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
    gtk_overlay_set_child(GTK_OVERLAY(readerOverlay), GTK_WIDGET(m_readerSlot));
    // The person's own input on the page (the wheel, a click, a key, a touch) is what makes its
    // reports of its place theirs, for the editor beside it to follow. Seen on the way in, never taken.
    auto* readerInput = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(readerInput, GTK_PHASE_CAPTURE);
    m_readerInput = connectSignal(readerInput, "event", [this](GtkEventControllerLegacy*, GdkEvent* event) -> gboolean {
        switch (gdk_event_get_event_type(event)) {
        case GDK_BUTTON_PRESS:
        case GDK_SCROLL:
        case GDK_KEY_PRESS:
        case GDK_TOUCH_BEGIN:
            m_pane.sync().readerActed();
            break;
        default:
            break;
        }
        return FALSE;
    });
    gtk_widget_add_controller(GTK_WIDGET(m_readerSlot), readerInput);
    m_readerFailure = makeReaderFailure();
    gtk_overlay_add_overlay(GTK_OVERLAY(readerOverlay), m_readerFailure);
    gtk_box_append(m_readerSide, readerOverlay);
    gtk_box_append(m_row, GTK_WIDGET(m_readerSide));
    m_statusSlot = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    gtk_box_append(m_root.get(), GTK_WIDGET(m_statusSlot));

    m_typingHold = std::make_unique<TypingHold>(widget(),
        TypingHold::Editor {
            [this] { return m_pane.loadedEditor(); },
            [this] { return m_editorWidget; },
            [this] {
                auto session = m_pane.loadedEditor();
                return session && session->showsRich().get() == m_pane.surfaceKey().rich;
            },
            [this] { return m_pane.editedDocument(); },
            [this] { return GTK_WIDGET(m_editorStack); },
        },
        m_pane.heldTyping);

    auto& reader = m_pane.session().reader();
    reader.setRemoteImagesAllowed(m_pane.settings().boolValue(loadRemoteImagesKey, true));
    reader.setEventHandler([this, alive = std::weak_ptr<bool>(m_alive)](const ReaderEvent& event) {
        auto living = alive.lock();
        if (!living || !*living)
            return;
        m_drawing.handle(event);
        if (const auto* location = m_pane.state.get().loadedLocation())
            m_pane.handleReaderEvent(event, *location);
    });
    m_subscriptions.push_back(m_pane.settings().observe(loadRemoteImagesKey, [this](std::string_view) {
        m_pane.session().reader().setRemoteImagesAllowed(m_pane.settings().boolValue(loadRemoteImagesKey, true));
    }));
    m_subscriptions.push_back(m_pane.state.observe([this](const LoadState& state) {
        present(state);
        layout();
    }));
    m_subscriptions.push_back(m_pane.mode.observe([this](const WindowState::Mode&) { layout(); }));
    m_subscriptions.push_back(m_drawing.waiting.observe([this](bool) { updateCover(); }));
    m_subscriptions.push_back(m_pane.placingHalves.observe([this](bool) { updateCover(); }));
    m_subscriptions.push_back(m_drawing.pageFailed.observe([this](bool failed) { gtk_widget_set_visible(m_readerFailure, failed); }));
    if (reader.pageFailed())
        m_drawing.handle(ReaderEvent { ReaderEvent::PageFailed {} });
    // A page loaded before it is on screen is never drawn on some displays: the document waits
    // until this view is mapped.
    m_mapped = connectSignal(widget(), "map", [this] {
        MainLoop::post([this, alive = std::weak_ptr<bool>(m_alive)] {
            if (auto living = alive.lock(); living && *living)
                present(m_pane.state.get());
        });
    });
    m_subscriptions.push_back(m_pane.session().findShown.observe([this](bool) { layout(); }));
    m_subscriptions.push_back(m_pane.editor.observe([this](const std::shared_ptr<EditorSession>&) {
        observeEditor();
        layout();
    }));
    observeEditor();
    present(m_pane.state.get());
    layout();
}

LoadedPaneView::~LoadedPaneView()
{
    *m_alive = false;
    m_typingHold.reset();
    m_mapped.disconnect();
    m_readerSideShown.disconnect();
    m_readerSideHidden.disconnect();
    m_readerInput.disconnect();
    if (m_readerSideTick)
        gtk_widget_remove_tick_callback(GTK_WIDGET(m_readerSide), m_readerSideTick);
    if (m_coverTick)
        gtk_widget_remove_tick_callback(m_drawingCover, m_coverTick);
    m_pane.setReaderShown(true);
    m_pane.session().reader().setEventHandler(nullptr);
    m_pane.sync().scrollEditor = nullptr;
    for (; m_redrawsUnderway > 0; --m_redrawsUnderway)
        m_pane.sync().readerRedrawEnded();
    for (; m_drawsUnderway > 0; --m_drawsUnderway)
        m_pane.sync().readerDrawEnded();
    if (auto session = m_pane.editor.get()) {
        if (auto* source = sourceTextController(*session)) {
            source->onTopLineChange = nullptr;
            source->onPersonAction = nullptr;
        }
    }
    // The editors', the bars' and the reader's widgets belong to their owners: hand them back
    // unparented.
    removeChildren(m_editorSlot);
    removeChildren(m_findSlot);
    removeChildren(m_formatSlot);
    removeChildren(m_statusSlot);
    if (m_reader)
        gtk_box_remove(m_readerSlot, m_reader);
    g_weak_ref_clear(&m_keyboardBeforeFind);
}

GtkWidget* LoadedPaneView::makeReaderFailure()
{
    auto* cover = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
    // Opaque: the page under it shows nothing worth seeing.
    gtk_widget_add_css_class(cover, "view");
    gtk_widget_set_name(cover, "readerFailure");
    auto* column = messageColumn("dialog-warning-symbolic", PaneMessages::readerFailed);
    m_tryAgain = GTK_BUTTON(gtk_button_new_with_label(PaneMessages::tryAgain));
    gtk_widget_set_halign(GTK_WIDGET(m_tryAgain), GTK_ALIGN_CENTER);
    gtk_box_append(column, GTK_WIDGET(m_tryAgain));
    m_tryAgainClicked = connectSignal(m_tryAgain, "clicked", [this] {
        m_drawing.retried();
        m_pane.session().reader().retryPage();
    });
    gtk_box_append(GTK_BOX(cover), GTK_WIDGET(column));
    gtk_widget_set_visible(cover, FALSE);
    return cover;
}

void LoadedPaneView::setReaderSource(std::function<GtkWidget*()> source)
{
    m_readerSource = std::move(source);
}

void LoadedPaneView::setReaderWidget(GtkWidget* reader)
{
    if (reader == m_reader)
        return;
    if (m_reader)
        gtk_box_remove(m_readerSlot, m_reader);
    m_reader = reader;
    if (m_reader) {
        if (auto* parent = gtk_widget_get_parent(m_reader); parent && GTK_IS_BOX(parent))
            gtk_box_remove(GTK_BOX(parent), m_reader);
        gtk_widget_set_hexpand(m_reader, TRUE);
        gtk_widget_set_vexpand(m_reader, TRUE);
        gtk_box_append(m_readerSlot, m_reader);
    }
}

void LoadedPaneView::replaceChild(GtkBox* slot, GtkWidget*& current, GtkWidget* widget)
{
    if (current == widget)
        return;
    removeChildren(slot);
    current = widget;
    if (widget) {
        if (auto* parent = gtk_widget_get_parent(widget); parent && GTK_IS_BOX(parent))
            gtk_box_remove(GTK_BOX(parent), widget);
        gtk_box_append(slot, widget);
    }
}

void LoadedPaneView::setFindBar(GtkWidget* bar)
{
    replaceChild(m_findSlot, m_findBar, bar);
    layout();
}

void LoadedPaneView::setFormatBar(GtkWidget* bar)
{
    replaceChild(m_formatSlot, m_formatBar, bar);
    layout();
}

void LoadedPaneView::setStatusStrip(GtkWidget* strip)
{
    replaceChild(m_statusSlot, m_statusStrip, strip);
    layout();
}

void LoadedPaneView::present(const LoadState& state)
{
    if (!state.isLoaded()) {
        m_drawing.reset();
        return;
    }
    // Equal documents are not sent twice; a changed text of the same document updates the page
    // where it is scrolled.
    if (m_drawing.isPresented(state.document))
        return;
    if (!gtk_widget_get_mapped(widget())) {
        m_drawing.expect(state.document);
        return;
    }
    // The reader keeps only the newest of the versions waiting for it, so typing faster than it
    // renders holds no pile of copies.
    // What the reader reports while it draws a new version of its document and goes back to its
    // place is no scroll of a person's: the editor stays where the caret is. Another document's
    // place, restored as it is drawn, is the one the source follows.
    const bool newVersion = m_drawing.holdsVersionOf(state.document.identity);
    const int presentation = m_drawing.present(state.document);
    if (!m_reader && m_readerSource)
        setReaderWidget(m_readerSource());
    if (newVersion) {
        ++m_redrawsUnderway;
        m_pane.sync().readerRedrawBegan();
    }
    ++m_drawsUnderway;
    m_pane.sync().readerDrawBegan();
    startDetached(m_pane.session().reader().present(state.document, state.anchor),
        [this, alive = std::weak_ptr<bool>(m_alive), presentation, newVersion](Outcome<std::optional<LineDiffResult>> outcome) {
            auto living = alive.lock();
            if (!living || !*living)
                return;
            if (newVersion) {
                --m_redrawsUnderway;
                m_pane.sync().readerRedrawEnded();
            }
            --m_drawsUnderway;
            m_pane.sync().readerDrawEnded();
            m_drawing.presentationEnded(presentation, /*failed=*/!outcome.hasValue());
            const bool pageFailed = m_pane.session().reader().pageFailed();
            m_drawing.pageFailedAfter(presentation, pageFailed);
            // A document given to a page that failed before is told no outline: the page says
            // nothing again, and the panel would wait for one until Try Again.
            const auto* location = m_pane.state.get().loadedLocation();
            if (location && pageFailed)
                m_pane.session().handle(ReaderEvent { ReaderEvent::PageFailed {} }, location->pointerID);
        });
}

void LoadedPaneView::observeEditor()
{
    m_editorSubscriptions.clear();
    auto session = m_pane.editor.get();
    if (!session)
        return;
    m_editorSubscriptions.push_back(session->atDesk().observe([this](bool) { layout(); }));
    m_editorSubscriptions.push_back(session->showsRich().observe([this](bool) {
        // The rich editor is made by the session once its surface is chosen.
        MainLoop::post([this, alive = std::weak_ptr<bool>(m_alive)] {
            if (auto living = alive.lock(); living && *living)
                layout();
        });
    }));
    connectSourceScrolling();
}

void LoadedPaneView::connectSourceScrolling()
{
    auto session = m_pane.editor.get();
    auto* source = session ? sourceTextController(*session) : nullptr;
    if (!source)
        return;
    auto* sync = &m_pane.sync();
    source->onTopLineChange = [sync](int line) { sync->editorDidScroll(line); };
    source->onPersonAction = [sync] { sync->editorActed(); };
    // Holds the session weakly: a closed editor is not scrolled.
    sync->scrollEditor = [weak = std::weak_ptr<EditorSession>(session)](std::int64_t line) {
        if (auto living = weak.lock()) {
            if (auto* controller = sourceTextController(*living))
                controller->scrollTo(static_cast<int>(line));
        }
    };
}

GtkWidget* LoadedPaneView::currentEditorWidget() const
{
    auto session = m_pane.loadedEditor();
    if (!session || session->atDesk().get())
        return nullptr;
    if (session->showsRich().get()) {
        if (auto* rich = richTextWebEditor(*session))
            return rich->widget();
    }
    auto* source = sourceTextController(*session);
    return source ? source->widget() : nullptr;
}

void LoadedPaneView::layout()
{
    auto mode = m_pane.effectiveMode();
    const bool showsEditor = mode != WindowState::Mode::read;
    const bool showsReader = mode != WindowState::Mode::edit;
    gtk_widget_set_visible(GTK_WIDGET(m_editorStack), showsEditor);
    gtk_widget_set_visible(GTK_WIDGET(m_readerSide), showsReader);
    gtk_widget_set_visible(m_divider, showsEditor && showsReader);

    auto session = m_pane.loadedEditor();
    auto* wanted = showsEditor ? currentEditorWidget() : nullptr;
    if (wanted != m_editorWidget) {
        // The editor of the document the pane turns away from goes with the keyboard: left on it,
        // keys typed meanwhile went into an editor closing behind the pane, and were lost. With no
        // keyboard they come to the window, where the typing hold keeps them for the next document.
        if (showsEditor && !session && m_editorWidget && holds(m_editorWidget, keyboardFocus(widget())))
            gtk_root_set_focus(gtk_widget_get_root(widget()), nullptr);
        removeChildren(m_editorSlot);
        m_editorWidget = wanted;
        if (wanted) {
            gtk_widget_set_vexpand(wanted, TRUE);
            gtk_widget_set_hexpand(wanted, TRUE);
            gtk_box_append(m_editorSlot, wanted);
        }
    }
    const char* page = "spinner";
    if (session && session->atDesk().get())
        page = "desk";
    else if (m_editorWidget)
        page = "editor";
    gtk_stack_set_visible_child_name(m_editorStack, page);
    gtk_spinner_set_spinning(GTK_SPINNER(m_spinner), showsEditor && std::string_view(page) == "spinner");
    if (session)
        connectSourceScrolling();

    const bool findShown = m_findBar && m_pane.session().findShown.get();
    const bool findWasShown = gtk_widget_get_visible(GTK_WIDGET(m_findSlot));
    // Taken before the bar shows and gives its field the keyboard.
    if (findShown && !findWasShown)
        g_weak_ref_set(&m_keyboardBeforeFind, keyboardFocus(widget()));
    const bool findHadKeyboard = !findShown && findWasShown && holds(GTK_WIDGET(m_findSlot), keyboardFocus(widget()));
    gtk_widget_set_visible(GTK_WIDGET(m_findSlot), findShown);
    gtk_widget_set_visible(m_findDivider, findShown);
    if (findHadKeyboard) {
        auto* before = static_cast<GtkWidget*>(g_weak_ref_get(&m_keyboardBeforeFind));
        returnKeyboard(before);
        if (before)
            g_object_unref(before);
    }
    gtk_widget_set_visible(GTK_WIDGET(m_statusSlot), m_statusStrip && showsEditor && session);
    followTurns(mode);
    updateCover();
}

void LoadedPaneView::updateCover()
{
    const auto session = m_pane.loadedEditor();
    // In Split the rich-text page stays in the editor's half until the source has taken its text.
    const bool sourceComing = m_pane.effectiveMode() == WindowState::Mode::split && session && session->showsRich().get();
    const bool placing = m_pane.placingHalves.get() || sourceComing;
    if (m_drawing.waiting.get() || placing) {
        if (m_coverTick)
            gtk_widget_remove_tick_callback(m_drawingCover, std::exchange(m_coverTick, 0));
        m_coverLingers = m_coverLingers || placing;
        gtk_widget_set_visible(m_drawingCover, TRUE);
        return;
    }
    if (!m_coverLingers) {
        gtk_widget_set_visible(m_drawingCover, FALSE);
        return;
    }
    if (m_coverTick)
        return;
    // The halves have been taken to their place: they are drawn there under the cover before it
    // goes (the source's lines measured at its width, the reader's page painted anew).
    m_coverFrames = 0;
    m_coverTick = gtk_widget_add_tick_callback(
        m_drawingCover,
        [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
            auto* self = static_cast<LoadedPaneView*>(data);
            if (++self->m_coverFrames < coverLingeringFrames)
                return G_SOURCE_CONTINUE;
            self->m_coverTick = 0;
            self->m_coverLingers = false;
            self->updateCover();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

void LoadedPaneView::setHalvesStacked(bool stacked)
{
    auto across = stacked ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL;
    auto along = stacked ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL;
    gtk_orientable_set_orientation(GTK_ORIENTABLE(m_row), across);
    gtk_orientable_set_orientation(GTK_ORIENTABLE(m_readerSide), across);
    gtk_orientable_set_orientation(GTK_ORIENTABLE(m_divider), along);
}

int LoadedPaneView::halvesWidth() const
{
    if (!gtk_widget_get_mapped(widget()) || !gtk_widget_get_visible(GTK_WIDGET(m_editorStack))
        || !gtk_widget_get_visible(GTK_WIDGET(m_readerSide)))
        return 0;
    auto least = [](GtkWidget* widget, GtkOrientation orientation) {
        int minimum = 0;
        gtk_widget_measure(widget, orientation, -1, &minimum, nullptr, nullptr, nullptr);
        return minimum;
    };
    // Side by side the divider stands upright at the reader's edge: its thickness is its width.
    const bool upright = gtk_orientable_get_orientation(GTK_ORIENTABLE(m_divider)) == GTK_ORIENTATION_VERTICAL;
    const int divider = least(m_divider, upright ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL);
    const int reader = divider + least(gtk_widget_get_last_child(GTK_WIDGET(m_readerSide)), GTK_ORIENTATION_HORIZONTAL);
    // The row shares its width equally between the halves.
    return 2 * std::max(least(GTK_WIDGET(m_editorStack), GTK_ORIENTATION_HORIZONTAL), reader);
}

void LoadedPaneView::keepTypingForNextDocument()
{
    if (m_pane.effectiveMode() == WindowState::Mode::read)
        return;
    // Left on the editor that goes, the keys went into it as it closed, and were in neither file.
    if (m_editorWidget && holds(m_editorWidget, keyboardFocus(widget())))
        gtk_root_set_focus(gtk_widget_get_root(widget()), nullptr);
    m_typingHold->keepForNextDocument();
}

void LoadedPaneView::keyTypedAsQuestionWent(GdkEvent* keyPress)
{
    m_typingHold->keyTypedAsQuestionWent(keyPress);
}

// A person who turns to an editor, or opens a document in one, types at once; the editor may
// still be opening.
void LoadedPaneView::followTurns(WindowState::Mode mode)
{
    // Also while the document is still read: its editor opens once it is in.
    const auto edited = m_pane.editedDocument();
    std::optional<Uuid> document = edited ? std::optional(edited->first) : std::nullopt;
    const auto before = std::exchange(m_laidOutMode, mode);
    const auto documentBefore = std::exchange(m_laidOutDocument, document);
    if (mode == WindowState::Mode::read || !document) {
        m_typingHold->end();
        return;
    }
    // From Split to Edit the rich-text page may still be loading, and a document opened in an
    // editor has its editor still to open.
    if (before != mode || document != documentBefore)
        m_typingHold->begin();
    // Keys typed before the editor opened are kept where closing and saving count them.
    m_typingHold->editorLaidOut();
}

// A closed find bar leaves the keyboard to the document, where it was before if that still shows.
void LoadedPaneView::returnKeyboard(GtkWidget* before)
{
    const bool editorShown = m_editorWidget && gtk_widget_is_drawable(m_editorWidget);
    const bool readerShown = m_reader && gtk_widget_is_drawable(m_reader);
    if (readerShown && (!editorShown || (m_reader && holds(m_reader, before)))) {
        giveKeyboard(m_reader);
        return;
    }
    auto session = m_pane.loadedEditor();
    if (editorShown && session)
        focusEditor(*session);
}

std::string LoadedPaneView::surface() const
{
    const bool editorShown = gtk_widget_get_visible(GTK_WIDGET(m_editorStack));
    const bool readerShown = gtk_widget_get_visible(GTK_WIDGET(m_readerSide));
    if (editorShown && readerShown)
        return "split";
    return editorShown ? "editor" : "reader";
}

std::string LoadedPaneView::editorHalf() const
{
    const char* name = gtk_stack_get_visible_child_name(m_editorStack);
    return name ? name : "";
}

}
