#include "DisplayInput.h"
#include "DocumentViewTestSupport.h"
#include "WindowTestSupport.h"

#include <DocumentView/DocumentPaneView.h>
#include <DocumentView/NavigationHistory.h>
#include <DocumentView/PaneEditors.h>
#include <DocumentView/ReaderDrawing.h>
#include <DocumentView/SaveChangesDialog.h>
#include <DocumentView/WebDocumentReader.h>

#include <EditorKit/SourceTextController.h>
#include <PlatformKitTesting/DescendantProcesses.h>
#include <PlatformKitTesting/MainLoopRun.h>
#include <RenderKit/ReaderController.h>
#include <RenderKit/TextStatistics.h>

#include <adwaita.h>

#include <algorithm>
#include <csignal>
#include <string_view>

namespace ostrel {
namespace {

using namespace testing;
using Mode = WindowState::Mode;

// The pane over the window's real reader web view and real editors, in a window on the display.
class LoadedPaneViewTest : public PaneTest {
protected:
    LoadedPaneViewTest()
    {
        adw_init();
        webReader = std::make_unique<WebDocumentReader>(clock);
        webSession = std::make_unique<ReaderSession>(*webReader);
        DocumentDetail::Environment environment;
        environment.library = &library;
        environment.session = webSession.get();
        environment.settings = &settings;
        environment.clock = &clock;
        environment.pool = &pool;
        environment.openEditor = [this](FileLocation location, EditorFont font, double size, bool autosave, SharedText shown) {
            EditorSession::Environment editing;
            editing.clock = &clock;
            editing.pool = &pool;
            editing.scopes = &scopes;
            editing.makeSourceEditor = makeSourceEditorFactory(clock);
            editing.makeRichEditor = makeRichEditorFactory();
            return EditorSession::open(std::move(location), font, size, autosave, std::move(editing), shown.shared());
        };
        // The window's part: the editor turned to takes the keyboard; the id is shown and kept
        // for Back and Forward.
        environment.focusEditor = [](EditorSession& session) { focusEditor(session); };
        environment.navigate = [this](const Uuid& id) {
            navigated.push_back(id);
            history.visit(id);
            pane->select(id);
        };
        environment.homeID = homeID;
        pane = std::make_unique<DocumentDetail>(std::move(environment));

        window = refGObject(GTK_WINDOW(gtk_window_new()));
        gtk_window_set_default_size(window.get(), 1000, 640);
        view = std::make_unique<DocumentPaneView>(window.get(), *pane, DocumentPaneView::Actions {});
        gtk_window_set_child(window.get(), view->widget());
        gtk_window_present(window.get());
    }
    ~LoadedPaneViewTest() override
    {
        view.reset();
        gtk_window_destroy(window.get());
        pane.reset();
        MainLoop::runPending();
    }

    // Web views answer in real time: iterate the loop (nothing sleeps) with a generous bound.
    bool waitFor(const std::function<bool()>& done)
    {
        gint64 deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
        while (!done()) {
            if (g_get_monotonic_time() > deadline)
                return false;
            g_main_context_iteration(nullptr, FALSE);
            clock.runUntil([] { return false; }, 0s, 5ms);
        }
        return true;
    }
    template<class T>
    T runReal(Task<T> task)
    {
        std::optional<Outcome<T>> outcome;
        startDetached(std::move(task), [&](Outcome<T> result) { outcome.emplace(std::move(result)); });
        EXPECT_TRUE(waitFor([&] { return outcome.has_value(); }));
        if constexpr (!std::is_void_v<T>)
            return std::move(*outcome).value();
    }
    std::string readerText()
    {
        auto text = runReal(webReader->controller().runInPage("return document.body ? document.body.innerText : ''"));
        return text.is_string() ? text.get<std::string>() : std::string();
    }
    bool readerShows(const std::string& words)
    {
        return waitFor([&] { return readerText().find(words) != std::string::npos; });
    }
    // What the rich-text page shows once it is ready; nothing before.
    std::string pageText(RichTextWebEditor& page)
    {
        if (!page.controller().isReady())
            return {};
        auto text = runReal(page.webView().runInPage("return document.body ? document.body.innerText : ''", nlohmann::json::object()));
        return text.is_string() ? text.get<std::string>() : std::string();
    }
    // A picture of the display for a person to look at; the tests never compare it. CI (CI=true)
    // keeps none: no one looks at them there, and each costs a pause for painting.
    void screenshot(const std::string& name, std::chrono::milliseconds paint = 500ms)
    {
        if (const char* ci = g_getenv("CI"); ci && std::string_view(ci) == "true")
            return;
        // Web views paint on their own schedule: give them a moment of the loop first.
        ostrel::testing::iterateMainLoopFor(paint);
        auto path = fs::current_path() / ("DocumentPane-" + name + ".png");
        std::string target = path.string();
        const char* argv[] = { "import", "-window", "root", target.c_str(), nullptr };
        g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
            nullptr, nullptr);
    }
    Uuid openDocument(const std::string& name, std::string_view contents)
    {
        auto pointer = addFile(name, contents);
        pane->select(pointer);
        EXPECT_TRUE(waitFor([&] { return pane->state.get().isLoaded() && pane->state.get().location.pointerID == pointer; }));
        return pointer;
    }

    NavigationHistory history;
    std::unique_ptr<WebDocumentReader> webReader;
    std::unique_ptr<ReaderSession> webSession;
    GObjectPtr<GtkWindow> window;
    std::unique_ptr<DocumentPaneView> view;
};

int widthOf(GtkWidget* widget)
{
    return gtk_widget_get_width(widget);
}

TEST_F(LoadedPaneViewTest, ShowsTheDocumentInReadEditAndSplitMode)
{
    std::string text = "# Field Notes\n\nThe heron waits by the water.\n";
    for (int index = 1; index <= 60; ++index)
        text += "\nParagraph " + std::to_string(index) + " of the long walk.\n";
    openDocument("notes.md", text);
    auto& loaded = view->loaded();

    EXPECT_EQ(view->visiblePage(), "loaded");
    EXPECT_EQ(loaded.surface(), "reader");
    ASSERT_TRUE(readerShows("The heron waits by the water."));
    screenshot("read");

    pane->mode.set(Mode::edit);
    EXPECT_EQ(loaded.surface(), "editor");
    ASSERT_TRUE(waitFor([&] { return loaded.editorHalf() == "editor"; }));
    auto session = pane->editor.get();
    auto* source = sourceTextController(*session);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->text(), text);
    // Edit mode prefers the rich-text editor for plain prose.
    ASSERT_TRUE(waitFor([&] { return session->showsRich().get() && loaded.editorWidget() == richTextWebEditor(*session)->widget(); }));
    ASSERT_TRUE(waitFor([&] { return richTextWebEditor(*session)->controller().isReady(); }));
    ASSERT_TRUE(waitFor([&] { return pageText(*richTextWebEditor(*session)).find("The heron waits") != std::string::npos; }));
    ASSERT_TRUE(waitFor([&] {
        auto markdown = runReal(richTextWebEditor(*session)->controller().markdown());
        return markdown && markdown->find("The heron waits") != std::string::npos;
    }));
    // A new web view takes longer for its first paint.
    screenshot("edit", 2s);

    pane->mode.set(Mode::split);
    EXPECT_EQ(loaded.surface(), "split");
    ASSERT_TRUE(waitFor([&] { return !session->showsRich().get() && loaded.editorWidget() == source->widget(); }));
    ASSERT_TRUE(waitFor([&] { return widthOf(webReader->widget()) > 0 && widthOf(loaded.editorWidget()) > 0; }));
    // Each half takes half the width (the divider's pixel aside).
    EXPECT_NEAR(widthOf(webReader->widget()), widthOf(loaded.editorWidget()), 4);
    EXPECT_TRUE(pane->sync().isEnabled);
    screenshot("split");

    // Typing in the editor shows in the reader beside it.
    source->setText(text + "\nA kingfisher flashed past.\n", /*undoable=*/true);
    pane->editor.get()->textDidChange();
    clock.advance(EditorSession::previewDelay);
    ASSERT_TRUE(readerShows("A kingfisher flashed past."));

    // What the reader reports while it draws a typed version, and just after, is no scroll of a
    // person's: the editor stays at the caret. The reader's own scrolls move it again after.
    const auto movedDown = [&] {
        auto line = source->topLine();
        return line && *line >= 30;
    };
    clock.advance(ScrollSync::quietPeriod);
    source->setText(text + "\nA kingfisher flashed past.\nA heron stood still.\n", /*undoable=*/true);
    pane->editor.get()->textDidChange();
    clock.advance(EditorSession::previewDelay);
    // The text is converted on a worker; the reader starts drawing it once it is handed over.
    ASSERT_TRUE(waitFor([&] {
        return pane->state.get().document.markdown.str().find("A heron stood still.") != std::string::npos;
    }));
    pane->sync().readerDidScroll(40);
    ASSERT_TRUE(readerShows("A heron stood still."));
    pane->sync().readerDidScroll(40);
    MainLoop::runPending();
    EXPECT_FALSE(movedDown());
    ASSERT_TRUE(waitFor([&] {
        clock.advance(ScrollSync::quietPeriod);
        pane->sync().readerDidScroll(40);
        return movedDown();
    }));
    source->scrollTo(0);

    // Scrolling the editor brings the reader along, once the reader's own reports are quiet.
    clock.advance(ScrollSync::quietPeriod);
    pane->sync().editorDidScroll(100);
    ASSERT_TRUE(waitFor([&] {
        auto anchor = runReal(webReader->controller().topAnchor());
        return anchor && anchor->line > 50;
    }));
    screenshot("split-scrolled");

    pane->mode.set(Mode::read);
    EXPECT_EQ(loaded.surface(), "reader");
}

// The web view is costly to start: the pane makes it for the first document it shows, with
// what the window set before then.
TEST_F(LoadedPaneViewTest, TheReaderPageIsMadeForTheFirstDocumentWithTheLookSetBefore)
{
    auto look = ReaderAppearance::standard();
    look.fontSize = 21;
    webReader->applyLook(look, ReaderAppearance::Theme::dark);
    MainLoop::runPending();
    EXPECT_FALSE(webReader->hasPage()) << "no document shown yet";

    openDocument("first.md", "# First\n\nThe lark sings at dawn.\n");
    ASSERT_TRUE(waitFor([&] { return webReader->hasPage(); }));
    EXPECT_TRUE(gtk_widget_get_mapped(webReader->widget()));
    EXPECT_EQ(webReader->controller().appearance(), look);
    ASSERT_TRUE(readerShows("The lark sings at dawn."));

    // Later looks go to the page at once.
    look.fontSize = 18;
    webReader->applyLook(look, ReaderAppearance::Theme::light);
    EXPECT_EQ(webReader->controller().appearance(), look);
}

TEST_F(LoadedPaneViewTest, TheEditorHalfWaitsForTheEditorAndShowsTheDesk)
{
    // The editor cannot open while the pool is held.
    openDocument("a.md", "# A\n");
    {
        PoolGate gate(pool);
        pane->mode.set(Mode::split);
        EXPECT_EQ(view->loaded().editorHalf(), "spinner");
        gate.open();
    }
    ASSERT_TRUE(waitFor([&] { return view->loaded().editorHalf() == "editor"; }));

    auto session = pane->editor.get();
    ASSERT_NE(runReal(session->enterDesk()), nullptr);
    ASSERT_TRUE(waitFor([&] { return view->loaded().editorHalf() == "desk"; }));
    EXPECT_EQ(view->loaded().surface(), "split");
    screenshot("desk");
    std::vector<Uuid> closed;
    (void)closed;
    ASSERT_NE(view->loaded().bringBackButton(), nullptr);
    runReal(session->leaveDesk());
    ASSERT_TRUE(waitFor([&] { return view->loaded().editorHalf() == "editor"; }));
}

// The window's event controller of that name (the window holds its own reference).
GtkEventController* windowController(GtkWindow* window, const char* name)
{
    GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(window));
    GtkEventController* found = nullptr;
    for (guint index = 0; index < g_list_model_get_n_items(controllers); ++index) {
        auto* controller = GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers, index));
        if (g_strcmp0(gtk_event_controller_get_name(controller), name) == 0)
            found = controller;
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return found;
}

// A key pressed in the window as the display would deliver it to the pane's typing hold; whether
// the hold kept it.
bool pressKey(GtkWindow* window, guint keyval, GdkModifierType state = GdkModifierType(0))
{
    GtkEventController* hold = windowController(window, "typingHold");
    EXPECT_NE(hold, nullptr) << "nothing in the window keeps the typing";
    gboolean kept = FALSE;
    if (hold)
        g_signal_emit_by_name(hold, "key-pressed", keyval, 0u, state, &kept);
    return kept;
}

// Whether the window's keyboard is in `widget`, also once `widget` has left the window.
bool holdsKeyboard(GtkWindow* window, GtkWidget* widget)
{
    auto* focus = gtk_root_get_focus(GTK_ROOT(window));
    return focus && (focus == widget || gtk_widget_is_ancestor(focus, widget));
}

// A primary press at (x, y) in the window as the display would deliver it to the pane's typing hold.
void pressPointer(GtkWindow* window, double x, double y)
{
    GtkEventController* presses = windowController(window, "typingHoldPresses");
    EXPECT_NE(presses, nullptr) << "nothing in the window keeps presses";
    if (presses)
        g_signal_emit_by_name(presses, "pressed", 1, x, y);
}

// Keys pressed after a turn from reading to an editor, while its session opens and its page
// loads, go into the text at its caret once it takes the keyboard, in order; keys with Control
// go on to their shortcuts.
TEST_F(LoadedPaneViewTest, KeysTypedWhileTheEditorIsOnItsWayGoIntoTheText)
{
    const std::string text = "# Field Notes\n\nThe heron waits by the water.\n";
    openDocument("notes.md", text);
    ASSERT_TRUE(readerShows("The heron waits"));
    auto typeWords = [this](const std::string& words) {
        for (char character : words)
            EXPECT_TRUE(pressKey(window.get(), gdk_unicode_to_keyval(static_cast<guint32>(character)))) << character;
    };
    {
        // The editor cannot open while the pool is held.
        PoolGate gate(pool);
        pane->mode.set(Mode::edit);
        ASSERT_EQ(view->loaded().editorHalf(), "spinner");
        typeWords("Egretx");
        EXPECT_TRUE(pressKey(window.get(), GDK_KEY_BackSpace));
        EXPECT_TRUE(pressKey(window.get(), GDK_KEY_Return));
        EXPECT_FALSE(pressKey(window.get(), GDK_KEY_s, GDK_CONTROL_MASK));
        gate.open();
    }
    ASSERT_TRUE(waitFor([&] { return pane->editor.get() && pane->editor.get()->showsRich().get(); }));
    auto session = pane->editor.get();
    auto* rich = richTextWebEditor(*session);
    ASSERT_NE(rich, nullptr);
    EXPECT_TRUE(waitFor([&] { return runReal(rich->controller().markdown()) == "# Egret\n\n# Field Notes\n\nThe heron waits by the water.\n"; }))
        << runReal(rich->controller().markdown()).value_or("");
    const std::string edited = runReal(rich->controller().markdown()).value_or("");

    // The source text in Split takes them where the rich-text caret was.
    pane->mode.set(Mode::read);
    pane->mode.set(Mode::split);
    typeWords("Kingfisher ");
    auto* source = sourceTextController(*session);
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(waitFor([&] { return source->text().find("Kingfisher ") != std::string::npos; }));
    auto typed = source->text();
    typed.erase(typed.find("Kingfisher "), std::string("Kingfisher ").size());
    EXPECT_EQ(typed, edited) << source->text();
}

// From Split to Edit the rich-text page is still on its way: keys pressed at once are kept, Ctrl+End
// with them, and go where it sent the caret; other keys with Control go on to their shortcuts.
TEST_F(LoadedPaneViewTest, KeysTypedAsSplitTurnsToEditGoWhereCtrlEndSentTheCaret)
{
    const std::string text = "# Field Notes\n\nThe heron waits by the water.\n";
    openDocument("notes.md", text);
    pane->mode.set(Mode::split);
    ASSERT_TRUE(waitFor([&] { return view->loaded().editorHalf() == "editor" && pane->editor.get(); }));
    pane->mode.set(Mode::edit);
    EXPECT_TRUE(pressKey(window.get(), GDK_KEY_End, GDK_CONTROL_MASK));
    for (char character : std::string(" It dreamt."))
        EXPECT_TRUE(pressKey(window.get(), gdk_unicode_to_keyval(static_cast<guint32>(character)))) << character;
    EXPECT_FALSE(pressKey(window.get(), GDK_KEY_End, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK)));
    EXPECT_FALSE(pressKey(window.get(), GDK_KEY_s, GDK_CONTROL_MASK));
    ASSERT_TRUE(waitFor([&] { return pane->editor.get()->showsRich().get(); }));
    auto* rich = richTextWebEditor(*pane->editor.get());
    ASSERT_NE(rich, nullptr);
    EXPECT_TRUE(waitFor([&] {
        return runReal(rich->controller().markdown()) == "# Field Notes\n\nThe heron waits by the water. It dreamt.\n";
    })) << runReal(rich->controller().markdown()).value_or("");
}

// A long text goes into the source editor behind its cover: keys pressed meanwhile, also before
// the editor opened, are unsaved work at once (the session says edited, closing counts them) and go
// in at the caret, the start, once the text is all in.
TEST_F(LoadedPaneViewTest, KeysTypedWhileALongTextFillsTheSourceEditorAreUnsavedAndGoInAtTheCaret)
{
    // A few pieces: the keys go in between two of them, and each megabyte more only costs the
    // fill, the comparisons and the word count.
    std::string text = "# Long\n\n";
    while (text.size() < 3 * SourceTextController::fillPiece)
        text += "A line of the long text, as a report has them.\n";
    openDocument("long.md", text);
    auto press = [this](const std::string& words) {
        for (char character : words)
            EXPECT_TRUE(pressKey(window.get(), gdk_unicode_to_keyval(static_cast<guint32>(character)))) << character;
    };
    {
        PoolGate gate(pool);
        pane->mode.set(Mode::split);
        press("Kept ");
        gate.open();
    }
    auto filling = [&] {
        auto session = pane->editor.get();
        auto* source = session ? sourceTextController(*session) : nullptr;
        return source && source->filling();
    };
    // A turn of the loop at a time: waitFor() runs all the loop has, the whole fill with it.
    const gint64 deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
    while (!filling() && g_get_monotonic_time() < deadline)
        g_main_context_iteration(nullptr, FALSE);
    ASSERT_TRUE(filling());
    auto session = pane->editor.get();
    auto* source = sourceTextController(*session);
    EXPECT_TRUE(session->editsWaiting());
    EXPECT_EQ(session->state().get(), SaveState::edited());
    press("then ");
    EXPECT_TRUE(session->editsWaiting());
    EXPECT_EQ(session->state().get(), SaveState::edited());
    ASSERT_TRUE(waitFor([&] { return !source->filling() && !session->editsWaiting(); }));
    EXPECT_EQ(source->text(), "Kept then " + text);
    EXPECT_EQ(source->selectedRange().location, 10u);
    EXPECT_EQ(session->state().get(), SaveState::edited());
    // The count takes the typing in too.
    const int words = TextStatistics(text).words + 2;
    clock.advance(EditorSession::countDelay);
    EXPECT_TRUE(waitFor([&] { return session->wordCount().get() == words; })) << session->wordCount().get().value_or(-1) << " for " << words;
}

// The keyboard can leave the pane while a long text goes into the source editor (a row elsewhere in
// the window takes it, ending the hold). A press on the editor's cover then is the person turning
// to the editor again: the keys typed next are its own, not that row's. From the first of them to
// the end of the fill, whatever moment closing comes, it has them to ask about: held, or waiting
// in the session, which says edited. They go in at the caret.
TEST_F(LoadedPaneViewTest, APressOnTheCoverOfALongTextTurnsTheTypingToTheEditorAfterTheKeyboardWentElsewhere)
{
    settings.setBool(DocumentDetail::autosaveKey, false);
    // Beside the pane, a control of the window's own that takes the keyboard later, not where it
    // was as the person turned to the editor.
    auto* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    auto* elsewhere = gtk_button_new_with_label("Elsewhere");
    gtk_widget_set_focusable(elsewhere, FALSE);
    auto paneWidget = refGObject(view->widget());
    gtk_window_set_child(window.get(), nullptr);
    gtk_box_append(GTK_BOX(row), elsewhere);
    gtk_box_append(GTK_BOX(row), paneWidget.get());
    gtk_window_set_child(window.get(), row);

    std::string text = "# Long\n\n";
    while (text.size() < 8 * SourceTextController::fillPiece)
        text += "A line of the long text, as a report has them.\n";
    openDocument("long.md", text);
    pane->mode.set(Mode::split);
    auto filling = [&] {
        auto session = pane->loadedEditor();
        auto* source = session ? sourceTextController(*session) : nullptr;
        return source && source->filling() && view->loaded().editorWidget() == source->widget()
            && gtk_widget_get_height(source->widget()) > 100;
    };
    // A turn of the loop at a time: waitFor() runs all the loop has, the whole fill with it.
    const gint64 deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
    while (!filling() && g_get_monotonic_time() < deadline)
        g_main_context_iteration(nullptr, FALSE);
    ASSERT_TRUE(filling());
    auto session = pane->loadedEditor();
    auto* source = sourceTextController(*session);
    gtk_widget_set_focusable(elsewhere, TRUE);
    gtk_widget_grab_focus(elsewhere);
    ASSERT_TRUE(holdsKeyboard(window.get(), elsewhere));
    EXPECT_FALSE(pressKey(window.get(), GDK_KEY_space)) << "the control the person chose takes its keys";

    graphene_point_t cover;
    const graphene_point_t middle = GRAPHENE_POINT_INIT(gtk_widget_get_width(source->widget()) / 2.0f, gtk_widget_get_height(source->widget()) / 2.0f);
    ASSERT_TRUE(gtk_widget_compute_point(source->widget(), GTK_WIDGET(window.get()), &middle, &cover));
    pressPointer(window.get(), cover.x, cover.y);
    EXPECT_FALSE(holdsKeyboard(window.get(), elsewhere)) << "the keyboard stayed on the control after the press on the cover";
    auto& typing = *pane->heldTyping;
    auto closingAsks = [&] { return typing.kept().has_value() || session->closeNeedsChoice(); };
    std::string kept;
    for (char character : std::string("Kept "))
        kept += pressKey(window.get(), gdk_unicode_to_keyval(static_cast<guint32>(character))) ? character : '_';
    EXPECT_EQ(kept, "Kept ");
    EXPECT_TRUE(closingAsks()) << "closing would have nothing to ask about";
    int turns = 0;
    while (source->filling() || session->editsWaiting()) {
        ASSERT_LT(g_get_monotonic_time(), deadline + 60 * G_USEC_PER_SEC) << "the text never went in";
        g_main_context_iteration(nullptr, FALSE);
        ++turns;
        ASSERT_TRUE(closingAsks()) << "closing would have nothing to ask about after " << turns << " turns";
    }
    EXPECT_EQ(source->text(), "Kept " + text);
    EXPECT_EQ(session->state().get(), SaveState::edited());
    EXPECT_TRUE(closingAsks());
}

// Keys kept before the document's editor has opened, also while the document is still read, are
// the pane's typing, which closing counts: asked for, they go into the editor once it opens; kept
// when the pane turns away, they are told as gone nowhere.
TEST_F(LoadedPaneViewTest, KeysKeptBeforeTheEditorOpensAreToldAndGoInWhenAskedForOrGoNowhere)
{
    const std::string text = "# Field Notes\n\nThe heron waits by the water.\n";
    auto press = [this](const std::string& words) {
        for (char character : words)
            EXPECT_TRUE(pressKey(window.get(), gdk_unicode_to_keyval(static_cast<guint32>(character)))) << character;
    };
    auto& typing = *pane->heldTyping;
    HeldTyping::Run run = 0;
    const auto early = addFile("early.md", text);
    {
        // The file cannot be read while the pool is held.
        PoolGate gate(pool);
        pane->mode.set(Mode::split);
        pane->select(early);
        ASSERT_TRUE(waitFor([&] { return pane->state.get().kind == LoadState::Kind::loading; }));
        press("Early ");
        ASSERT_TRUE(typing.kept());
        EXPECT_EQ(typing.kept()->document, early);
        gate.open();
    }
    ASSERT_TRUE(waitFor([&] {
        auto session = pane->editor.get();
        auto* source = session ? sourceTextController(*session) : nullptr;
        return source && source->text() == "Early " + text;
    })) << "the typing while the file was read never went in";
    EXPECT_FALSE(typing.kept());

    pane->mode.set(Mode::read);
    const auto pointer = openDocument("notes.md", text);
    ASSERT_TRUE(waitFor([&] { return !pane->editor.get(); }));
    {
        PoolGate gate(pool);
        pane->mode.set(Mode::split);
        EXPECT_FALSE(typing.kept());
        press("Kept ");
        ASSERT_TRUE(typing.kept());
        EXPECT_EQ(typing.kept()->document, pointer);
        EXPECT_EQ(typing.kept()->url.filename(), "notes.md");
        run = typing.kept()->run;
        typing.handOver();
        gate.open();
    }
    EXPECT_TRUE(runReal(typing.settled(run)));
    auto session = pane->editor.get();
    ASSERT_NE(session, nullptr);
    auto* source = sourceTextController(*session);
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(waitFor([&] { return source->text() == "Kept " + text; })) << source->text();
    EXPECT_EQ(session->state().get(), SaveState::edited());

    pane->mode.set(Mode::read);
    openDocument("other.md", "# Other\n");
    ASSERT_TRUE(waitFor([&] { return !pane->editor.get(); }));
    {
        PoolGate gate(pool);
        pane->mode.set(Mode::split);
        press("Gone");
        ASSERT_TRUE(typing.kept());
        run = typing.kept()->run;
        pane->mode.set(Mode::read);
        EXPECT_FALSE(typing.kept());
        gate.open();
    }
    EXPECT_FALSE(runReal(typing.settled(run)));
}

// A document handed to the pane while the person types in another one's editor: the keys typed as
// that editor leaves the pane, before the next one's opens, are kept for the next document, not left
// to the editor that goes (whose session closes behind the pane).
TEST_F(LoadedPaneViewTest, KeysTypedAsTheEditorOfTheDocumentLeftGoesAreKeptForTheNextOne)
{
    const std::string text = "# Field Notes\n\nThe heron waits by the water.\n";
    const auto small = openDocument("small.md", text);
    pane->mode.set(Mode::split);
    ASSERT_TRUE(waitFor([&] { return view->loaded().editorHalf() == "editor" && pane->editor.get(); }));
    auto* source = sourceTextController(*pane->editor.get());
    ASSERT_NE(source, nullptr);
    // Held here: the editor goes with its session.
    auto before = refGObject(source->widget());
    ASSERT_TRUE(waitFor([&] { return holdsKeyboard(window.get(), before.get()); }));
    const auto next = addFile("next.md", "# Next\n");
    // Pressed the moment the pane turns from small.md, as keys come while it reads the next file.
    std::string kept;
    auto turned = pane->state.observe([&](const LoadState& state) {
        if (!kept.empty() || (state.isLoaded() && state.location.pointerID == small))
            return;
        EXPECT_FALSE(holdsKeyboard(window.get(), before.get())) << "the keyboard stayed with the editor that goes";
        for (char character : std::string("Kept "))
            kept += pressKey(window.get(), gdk_unicode_to_keyval(static_cast<guint32>(character))) ? character : '_';
    });
    pane->select(next);
    ASSERT_TRUE(waitFor([&] {
        auto session = pane->loadedEditor();
        auto* shown = session ? sourceTextController(*session) : nullptr;
        return shown && session->pointerID() == next && shown->text().starts_with("Kept ");
    })) << "kept: " << kept;
    EXPECT_EQ(kept, "Kept ");
    EXPECT_EQ(sourceTextController(*pane->loadedEditor())->text(), "Kept # Next\n");
}

// The person, typing in small.md, is asked about its edits as the pane turns to the next document
// and answers Save or Discard: the keys typed from then on, while small.md's editor is written and
// closed, went into that editor and were in neither file. They are kept for the next document.
TEST_F(LoadedPaneViewTest, KeysTypedAfterTheQuestionAboutTheDocumentLeftIsAnsweredAreKeptForTheNextOne)
{
    settings.setBool(DocumentDetail::autosaveKey, false);
    const std::string text = "# Field Notes\n\nThe heron waits by the water.\n";
    for (const char* answer : { SaveChangesDialog::save, SaveChangesDialog::discard }) {
        SCOPED_TRACE(answer);
        const std::string name = std::string(answer) + ".md";
        const auto small = openDocument(name, text);
        pane->mode.set(Mode::split);
        ASSERT_TRUE(waitFor([&] { return view->loaded().editorHalf() == "editor" && pane->editor.get(); }));
        auto session = pane->editor.get();
        auto* source = sourceTextController(*session);
        ASSERT_NE(source, nullptr);
        auto before = refGObject(source->widget());
        ASSERT_TRUE(waitFor([&] { return holdsKeyboard(window.get(), before.get()); }));
        source->setText(text + "Mine\n", /*undoable=*/true);
        session->textDidChange();
        ASSERT_TRUE(waitFor([&] { return session->hasUnsavedWork(); }));
        const auto next = addFile(std::string(answer) + "-next.md", "# Next\n");
        pane->select(next);
        ASSERT_NE(view->closeDialog(), nullptr);

        std::string kept;
        auto press = [&](char character) {
            kept += pressKey(window.get(), gdk_unicode_to_keyval(static_cast<guint32>(character))) ? character : '_';
        };
        // One key at each step of the answer: as it is given, as small.md is written, as the pane turns.
        auto written = session->state().observe([&](const SaveState& state) {
            if (state.kind == SaveState::Kind::saving)
                press('b');
        });
        auto turned = pane->state.observe([&](const LoadState& state) {
            if (kept.size() < 3 && !(state.isLoaded() && state.location.pointerID == small))
                press('c');
        });
        adw_message_dialog_response(view->closeDialog(), answer);
        press('a');
        EXPECT_FALSE(holdsKeyboard(window.get(), before.get())) << "the keyboard stayed with the editor that goes";
        ASSERT_TRUE(waitFor([&] {
            auto shown = pane->loadedEditor();
            auto* nextSource = shown ? sourceTextController(*shown) : nullptr;
            return shown && shown->pointerID() == next && nextSource->text() != "";
        })) << "kept: " << kept;
        written.reset();
        turned.reset();
        auto* nextSource = sourceTextController(*pane->loadedEditor());
        const std::string expected = std::string(answer) == SaveChangesDialog::save ? "abc" : "ac";
        EXPECT_EQ(kept, expected);
        EXPECT_TRUE(waitFor([&] { return nextSource->text() == expected + "# Next\n"; })) << nextSource->text();
        EXPECT_EQ(testing::contentsOf(root / name), std::string(answer) == SaveChangesDialog::save ? text + "Mine\n" : text);
        // Written, so that the next round leaves it without a question.
        runReal(pane->loadedEditor()->save(/*isExplicit=*/true));
        pane->mode.set(Mode::read);
    }
}

// The same with the real display: the person clicks an answer and types on at once, and the display
// sends the first keys to the question itself whenever the program reads the click after they were
// pressed. They go where the keyboard went: after Save or Discard to the next document, before the
// keys typed once the question is gone; after Cancel into small.md at its caret.
TEST_F(LoadedPaneViewTest, KeysTypedRightAfterAClickOnAnAnswerGoWhereTheKeyboardWent)
{
    settings.setBool(DocumentDetail::autosaveKey, false);
    const std::string text = "# Field Notes\n\nThe heron waits by the water.\n";
    struct Case {
        const char* button;
        const char* name;
        const char* next;
        std::string written;
    };
    const Case cases[] = {
        { "Save", "clicked-save.md", "zq# Next\n", text + "Mine\n" },
        { "Discard", "clicked-discard.md", "zq# Next\n", text },
        { "Cancel", "clicked-cancel.md", nullptr, text },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.button);
        const auto small = openDocument(test.name, text);
        pane->mode.set(Mode::split);
        ASSERT_TRUE(waitFor([&] { return view->loaded().editorHalf() == "editor" && pane->editor.get(); }));
        auto session = pane->editor.get();
        auto* source = sourceTextController(*session);
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(waitFor([&] { return holdsKeyboard(window.get(), source->widget()); }));
        source->setText(text + "Mine\n", /*undoable=*/true);
        session->textDidChange();
        auto* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(source->textView()));
        GtkTextIter end;
        gtk_text_buffer_get_end_iter(buffer, &end);
        gtk_text_buffer_place_cursor(buffer, &end);
        ASSERT_TRUE(waitFor([&] { return session->hasUnsavedWork(); }));
        const auto next = addFile(std::string("after-") + test.name, "# Next\n");
        pane->select(next);
        ASSERT_NE(view->closeDialog(), nullptr);
        auto question = refGObject(view->closeDialog());
        ASSERT_TRUE(waitFor([&] { return gtk_widget_get_mapped(GTK_WIDGET(question.get())); }));
        auto* clock = gtk_widget_get_frame_clock(GTK_WIDGET(question.get()));
        ASSERT_NE(clock, nullptr);
        const gint64 firstFrame = gdk_frame_clock_get_frame_counter(clock);
        ASSERT_TRUE(waitFor([&] { return gdk_frame_clock_get_frame_counter(clock) > firstFrame + 1; }));
        auto* button = testing::buttonLabelled(GTK_WIDGET(question.get()), test.button);
        ASSERT_NE(button, nullptr);

        ASSERT_TRUE(testing::clickThenPress(GTK_WIDGET(button), { "z" })) << "xdotool did not run";
        ASSERT_TRUE(waitFor([&] { return testing::toolkitLetGo(GTK_WINDOW(question.get())); })) << "the question stayed";
        ASSERT_TRUE(testing::pressOnDisplay({ "q" })) << "xdotool did not run";
        if (test.next) {
            ASSERT_TRUE(waitFor([&] {
                auto shown = pane->loadedEditor();
                auto* nextSource = shown ? sourceTextController(*shown) : nullptr;
                return nextSource && shown->pointerID() == next && nextSource->text() == test.next;
            })) << (pane->loadedEditor() && sourceTextController(*pane->loadedEditor()) ? sourceTextController(*pane->loadedEditor())->text() : "no editor");
            EXPECT_EQ(testing::contentsOf(root / test.name), test.written);
        } else {
            EXPECT_TRUE(waitFor([&] { return source->text() == text + "Mine\nzq"; })) << source->text();
            EXPECT_EQ(pane->documentID.get(), small);
            EXPECT_EQ(testing::contentsOf(root / test.name), test.written);
        }
        // Written, so that the next round leaves it without a question.
        runReal(pane->loadedEditor()->save(/*isExplicit=*/true));
        pane->mode.set(Mode::read);
    }
}

// Typing that reaches the editor after another document was chosen, while the pane still shows this
// one and reads the next (a file handed to the window just as a key went in), is asked about with this
// document still shown: the pane never turns to the next one before the answer. So are keys the
// rich-text page has taken and not yet told of. Cancel keeps the document and its typing; Save writes
// it and Discard leaves the file, and either goes on to the next document, short or long enough to say
// that it loads.
TEST_F(LoadedPaneViewTest, TypingThatCameAsTheNextDocumentWasReadIsAskedAboutBeforeThePaneTurns)
{
    settings.setBool(DocumentDetail::autosaveKey, false);
    using Choice = EditorSession::CloseChoice;
    struct Case {
        const char* name;
        Choice choice;
        std::size_t nextSize;
        Mode mode;
    };
    const Case cases[] = {
        { "cancel over a short document", Choice::cancel, 0, Mode::split },
        { "cancel over a long document", Choice::cancel, ReaderDrawing::longDocument, Mode::split },
        { "discard", Choice::dontSave, ReaderDrawing::longDocument, Mode::split },
        { "save", Choice::save, 0, Mode::split },
        { "rich text, cancel", Choice::cancel, ReaderDrawing::longDocument, Mode::edit },
        { "rich text, save", Choice::save, 0, Mode::edit },
    };
    const std::string text = "# Field Notes\n\nThe heron waits by the water.\n";
    int round = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto name = "small" + std::to_string(round) + ".md";
        const auto small = openDocument(name, text);
        pane->mode.set(test.mode);
        const bool rich = test.mode == Mode::edit;
        auto surface = [&]() -> GtkWidget* {
            auto session = pane->loadedEditor();
            if (!session || session->showsRich().get() != rich)
                return nullptr;
            return rich ? richTextWebEditor(*session)->widget() : sourceTextController(*session)->widget();
        };
        ASSERT_TRUE(waitFor([&] { return surface() && view->loaded().editorWidget() == surface(); }));
        auto edited = pane->loadedEditor();
        if (rich) {
            auto* page = richTextWebEditor(*edited);
            ASSERT_TRUE(waitFor([&] { return pageText(*page).find("The heron waits") != std::string::npos; }));
        } else {
            ASSERT_TRUE(waitFor([&] { return holdsKeyboard(window.get(), surface()); }));
        }
        std::string nextText = "# Next\n\n";
        while (nextText.size() < test.nextSize)
            nextText += "A line of the next document, long enough to take a while.\n";
        const auto next = addFile("next" + std::to_string(round++) + ".md", nextText);
        // Every state the pane shows until the question is answered.
        bool turned = false;
        bool answered = false;
        auto shown = pane->state.observe([&](const LoadState& state) {
            if (!answered && !(state.isLoaded() && state.location.pointerID == small))
                turned = true;
        });

        if (rich) {
            // The page tells of its edit a moment after it has taken the keys.
            startDetached(richTextWebEditor(*edited)->webView().runInPage("OstrelEditor.type([{ text: ' Kept' }]); return null",
                nlohmann::json::object()));
        }
        EXPECT_TRUE(pane->select(next)) << "nothing was typed when the next document was chosen";
        ASSERT_TRUE(pane->state.get().isLoaded() && pane->state.get().location.pointerID == small)
            << "the pane turned before it read the next file";
        if (!rich) {
            // The key goes in where the keyboard is, as the text view puts in what is typed.
            auto* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(sourceTextController(*edited)->textView()));
            gtk_text_buffer_insert_interactive_at_cursor(buffer, "Kept ", -1, TRUE);
        }
        ASSERT_TRUE(waitFor([&] { return pane->closePrompt.get().has_value(); })) << "the typing was never asked about";
        EXPECT_FALSE(turned) << "the pane turned to the next document before asking";
        EXPECT_EQ(pane->closePrompt.get()->pointer, small);
        EXPECT_EQ(pane->closePrompt.get()->pendingSelection, next);
        EXPECT_EQ(pane->documentID.get(), small);
        EXPECT_EQ(pane->loadedEditor(), edited);
        EXPECT_EQ(view->loaded().editorWidget(), surface());
        const auto typed = edited->currentText();
        EXPECT_NE(typed.find("Kept"), std::string::npos) << typed;

        pane->answerClosePrompt(test.choice);
        if (test.choice == Choice::cancel) {
            idle();
            EXPECT_FALSE(turned) << "Cancel turned the pane";
            EXPECT_EQ(pane->documentID.get(), small);
            EXPECT_EQ(pane->keptSelection.get(), small);
            EXPECT_EQ(pane->loadedEditor(), edited);
            EXPECT_EQ(edited->currentText(), typed);
            EXPECT_EQ(testing::contentsOf(root / name), text) << "Cancel wrote the file";
        } else {
            answered = true;
            ASSERT_TRUE(waitFor([&] { return pane->loadedEditor() && pane->loadedEditor()->pointerID() == next; }))
                << "the next document's editor never opened";
            EXPECT_EQ(pane->documentID.get(), next);
            EXPECT_EQ(testing::contentsOf(root / name), test.choice == Choice::save ? typed : text);
        }
        EXPECT_FALSE(pane->closePrompt.get());
        answered = true;
        if (!pane->select(std::nullopt))
            pane->answerClosePrompt(Choice::dontSave);
        ASSERT_TRUE(waitFor([&] { return !pane->editor.get(); }));
    }
}

// With autosave, keys the rich-text page has taken and not yet told of when another document is
// chosen are written with the rest as its editor closes.
TEST_F(LoadedPaneViewTest, KeysTheRichTextPageHasNotToldOfAreWrittenWhenAnotherDocumentIsChosen)
{
    const std::string text = "# Field Notes\n\nThe heron waits by the water.\n";
    openDocument("small.md", text);
    pane->mode.set(Mode::edit);
    RichTextWebEditor* rich = nullptr;
    ASSERT_TRUE(waitFor([&] {
        auto session = pane->loadedEditor();
        rich = session && session->showsRich().get() ? richTextWebEditor(*session) : nullptr;
        return rich && view->loaded().editorWidget() == rich->widget()
            && pageText(*rich).find("The heron waits") != std::string::npos;
    }));
    const auto next = addFile("next.md", "# Next\n");
    startDetached(rich->webView().runInPage("OstrelEditor.type([{ text: ' Kept' }]); return null", nlohmann::json::object()));
    EXPECT_TRUE(pane->select(next));
    ASSERT_TRUE(waitFor([&] { return pane->loadedEditor() && pane->loadedEditor()->pointerID() == next; }));
    EXPECT_TRUE(waitFor([&] { return testing::contentsOf(root / "small.md").find("Kept") != std::string::npos; }))
        << testing::contentsOf(root / "small.md");
    EXPECT_FALSE(pane->closePrompt.get());
}

// A press on the rich-text page before it has its text, as a person clicks the editor they just
// turned to, is not lost when the text comes: the caret goes where it was pressed (below the text,
// its end), and what is typed next goes there.
TEST_F(LoadedPaneViewTest, APressOnTheRichTextPageBeforeItHasItsTextPutsTheCaretThere)
{
    const std::string text = "# Field Notes\n\nThe heron waits by the water.\n";
    openDocument("notes.md", text);
    pane->mode.set(Mode::split);
    ASSERT_TRUE(waitFor([&] { return view->loaded().editorHalf() == "editor" && pane->editor.get(); }));
    pane->mode.set(Mode::edit);
    RichTextWebEditor* rich = nullptr;
    ASSERT_TRUE(waitFor([&] {
        auto session = pane->editor.get();
        rich = session && session->showsRich().get() ? richTextWebEditor(*session) : nullptr;
        return rich && view->loaded().editorWidget() == rich->widget() && gtk_widget_get_height(rich->widget()) > 100;
    }));
    ASSERT_FALSE(rich->controller().takesKeys()) << "the page had its text before the press";
    graphene_point_t below;
    const graphene_point_t inPage = GRAPHENE_POINT_INIT(gtk_widget_get_width(rich->widget()) / 2.0f, gtk_widget_get_height(rich->widget()) - 40.0f);
    ASSERT_TRUE(gtk_widget_compute_point(rich->widget(), GTK_WIDGET(window.get()), &inPage, &below));
    pressPointer(window.get(), below.x, below.y);
    for (char character : std::string(" It dreamt."))
        EXPECT_TRUE(pressKey(window.get(), gdk_unicode_to_keyval(static_cast<guint32>(character)))) << character;
    EXPECT_TRUE(waitFor([&] {
        return runReal(rich->controller().markdown()) == "# Field Notes\n\nThe heron waits by the water. It dreamt.\n";
    })) << runReal(rich->controller().markdown()).value_or("");
}

TEST_F(LoadedPaneViewTest, TheBarsStandAroundTheSurfaceRow)
{
    auto& loaded = view->loaded();
    auto* findBar = gtk_label_new("find");
    auto* formatBar = gtk_label_new("format");
    auto* statusStrip = gtk_label_new("status");
    loaded.setFindBar(findBar);
    loaded.setFormatBar(formatBar);
    loaded.setStatusStrip(statusStrip);
    openDocument("a.md", "# A\n\ntext\n");
    auto shown = [](GtkWidget* widget) { return gtk_widget_is_visible(widget) != FALSE; };

    EXPECT_FALSE(shown(findBar));
    webSession->findShown.set(true);
    EXPECT_TRUE(shown(findBar));
    EXPECT_FALSE(shown(statusStrip));

    pane->mode.set(Mode::split);
    ASSERT_TRUE(waitFor([&] { return loaded.editorHalf() == "editor"; }));
    EXPECT_TRUE(shown(statusStrip));
    EXPECT_TRUE(shown(formatBar));
    // The format bar stands above the editor: none of the text is under it.
    ASSERT_TRUE(waitFor([&] { return gtk_widget_get_height(formatBar) > 0 && loaded.editorWidget(); }));
    graphene_rect_t bar;
    graphene_rect_t editor;
    auto* root = GTK_WIDGET(gtk_widget_get_root(loaded.widget()));
    ASSERT_TRUE(gtk_widget_compute_bounds(formatBar, root, &bar));
    ASSERT_TRUE(gtk_widget_compute_bounds(loaded.editorWidget(), root, &editor));
    EXPECT_LE(bar.origin.y + bar.size.height, editor.origin.y);

    pane->mode.set(Mode::read);
    EXPECT_FALSE(shown(statusStrip));
    loaded.setFormatBar(nullptr);
    loaded.setFindBar(nullptr);
    loaded.setStatusStrip(nullptr);
}

TEST_F(LoadedPaneViewTest, ARelativeLinkOpensTheOtherDocumentAndBackReturns)
{
    auto b = addFile("b.md", "# Bee\n\nThe second page.\n");
    auto a = openDocument("a.md", "# Ay\n\nSee [the bee](b.md).\n");
    history.visit(a);
    ASSERT_TRUE(readerShows("See the bee"));
    runReal(webReader->controller().runInPage("document.querySelector('a').click(); return null"));
    ASSERT_TRUE(waitFor([&] { return pane->state.get().isLoaded() && pane->state.get().location.pointerID == b; }));
    ASSERT_TRUE(readerShows("The second page."));
    EXPECT_EQ(navigated, std::vector<Uuid> { b });

    auto back = history.step(NavigationHistory::Step::back, [&](const Uuid& id) { return store->location(id).url != fs::path(); });
    ASSERT_EQ(back, a);
    pane->select(*back);
    ASSERT_TRUE(waitFor([&] { return pane->state.get().isLoaded() && pane->state.get().location.pointerID == a; }));
    ASSERT_TRUE(readerShows("See the bee"));
    EXPECT_EQ(history.forward, std::vector<Uuid> { b });
}

// A reader page whose web process keeps ending is loaded again, try after try; once the tries
// are spent the reader's half says so, and Try Again shows the document. The failure is no word
// on another document: one chosen after the page failed again is drawn in a page loaded anew,
// the message never standing under it.
TEST_F(LoadedPaneViewTest, AReaderPageThatKeepsFailingSaysSoAndTryAgainShowsTheDocument)
{
    auto heron = openDocument("heron.md", "# Heron\n\nThe heron waits by the water.\n");
    auto& loaded = view->loaded();
    ASSERT_TRUE(readerShows("The heron waits by the water."));
    EXPECT_FALSE(loaded.showsReaderFailure());
    auto& session = pane->session();
    ASSERT_TRUE(waitFor([&] { return session.headingsDocument.get() == heron; }));
    EXPECT_FALSE(session.headings.get().empty());

    // Each load's web process ends as soon as it asks for the page (not before: a process ended
    // while it starts takes the program with it), and the waits between loads pass, until the
    // reader gives up.
    auto pagesServed = [&] {
        const auto& paths = webReader->controller().assets().servedPaths();
        return std::count(paths.begin(), paths.end(), "reader.html");
    };
    auto failPage = [&] {
        auto ended = pagesServed() - 1;
        return waitFor([&] {
            if (pagesServed() > ended) {
                ended = pagesServed();
                // WebKit starts its web processes through its sandbox: they are this test's
                // descendants rather than its children.
                for (pid_t pid : ostrel::testing::descendantProcesses("WebKitWebProces"))
                    ::kill(pid, SIGKILL);
            }
            clock.advance(100ms);
            return loaded.showsReaderFailure();
        });
    };
    const int recoveriesBefore = webReader->controller().recoveries();
    ASSERT_TRUE(failPage());
    EXPECT_TRUE(webReader->pageFailed());
    EXPECT_GE(webReader->controller().recoveries() - recoveriesBefore, ReaderController::pageLoadTries);
    // The outline panel is told that the failed page has none, instead of waiting for one.
    EXPECT_EQ(session.headingsDocument.get(), heron);
    EXPECT_TRUE(session.headings.get().empty());
    screenshot("reader-failed");

    g_signal_emit_by_name(loaded.tryAgainButton(), "clicked");
    EXPECT_FALSE(loaded.showsReaderFailure());
    ASSERT_TRUE(readerShows("The heron waits by the water."));
    EXPECT_TRUE(webReader->controller().isReady());
    EXPECT_FALSE(loaded.showsReaderFailure());
    ASSERT_TRUE(waitFor([&] { return !session.headings.get().empty(); })) << "the drawn page tells heron.md's outline";

    ASSERT_TRUE(failPage());
    auto lark = openDocument("lark.md", "# Lark\n\nThe lark sings at dawn.\n");
    bool failureShown = loaded.showsReaderFailure();
    ASSERT_TRUE(waitFor([&] {
        failureShown = failureShown || loaded.showsReaderFailure();
        return readerText().find("The lark sings at dawn.") != std::string::npos;
    }));
    EXPECT_FALSE(failureShown) << "heron.md's failure stood under lark.md";
    EXPECT_FALSE(webReader->pageFailed());
    ASSERT_TRUE(waitFor([&] { return session.headingsDocument.get() == lark && !session.headings.get().empty(); }))
        << "the drawn page tells lark.md's outline";
}

}
}
