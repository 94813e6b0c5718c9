/*
 * Opens whole reader windows and checks what happens between their parts: navigation and titles,
 * columns folding by width, closing with unsaved typing, menu commands, sheets and undo. A test
 * opens a window with `openReader`, changes its controller's document or mode, and waits on the
 * test clock until the pane or its editor has caught up. Reading and writing documents go through
 * `services.pool`, which a `PoolGate` holds to keep a window in the middle of a step. Results are
 * read from the widgets, the store and the files on disk. A window that ends with typing in it has
 * to be closed through its question.
 */
#include "ReaderWindowTestSupport.h"
#include "../../DocumentView/tests/DisplayInput.h"
#include "../../DocumentView/tests/WindowTestSupport.h"
#include "../../Settings/tests/WidgetSearch.h"
#include "../../../PlatformKit/tests/FilePermissionsTestSupport.h"

#include <Shell/CloseGuard.h>
#include <Shell/CloseQuestionView.h>
#include <Shell/OpenDelivery.h>
#include <Shell/OpenHandler.h>
#include <Shell/ReaderWindow.h>
#include <Shell/ReaderWindowContent.h>
#include <Shell/ReaderWindowServices.h>
#include <Shell/ReaderWindowSheets.h>
#include <Shell/ShellCommands.h>
#include <Shell/ShellContext.h>

#include <DocumentView/DocumentToolbar.h>
#include <DocumentView/OutlinePanelView.h>

#include "NoLaunchSheets.h"

#include <AppModel/EditorStyle.h>
#include <DocumentView/DocumentDetail.h>
#include <DocumentView/PaneEditors.h>
#include <EditorKit/SaveState.h>
#include <EditorKit/SourceTextController.h>
#include <FileCommands/StoreFileCommandLibrary.h>
#include <HistoryKit/HistoryStore.h>
#include <FileCommands/FilePickerDialog.h>
#include <FileCommands/FileSaveDialog.h>
#include <HistoryViews/VersionHistorySheetView.h>
#include <LibraryBrowser/LibrarySidebarView.h>
#include <PlatformKitTesting/MainLoopRun.h>
#include <PlatformKitTesting/PoolGate.h>
#include <PlatformKitTesting/TemporaryFolder.h>
#include <ProjectKit/LocalProjectStore.h>

#include <adwaita.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <span>

namespace ostrel {
namespace {

using namespace testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Declared ahead of its definition because the fixture's `closeDiscarding` calls it.
AdwMessageDialog* closeQuestion(GtkWindow* parent);

// Reader windows over the real model, a library store with two files and the real views.
struct ReaderWindowViewFixture : ReaderWindowFixture {
    ReaderWindowViewFixture()
    {
        // The files and the library root come before the pointers are asked for, and the filled
        // store before `start`, so `a` and `b` are known before a window opens.
        fs::create_directories(root);
        std::ofstream(root / "a.md") << "# A\n\nFirst.\n";
        std::ofstream(root / "b.md") << "# B\n\nSecond.\n";
        store = LocalProjectStore::open(/*inMemory=*/true);
        store->addRoot(root);
        a = store->pointerID(root / "a.md");
        b = store->pointerID(root / "b.md");
        start("org.ostrelmd.ReaderWindowViewTests");
    }

    // Compares the document's pointer instead of asking only whether something is loaded: while
    // the next document is read, the pane still counts as loaded with the one before it.
    bool loaded(ReaderWindow& window, const Uuid& pointer)
    {
        return services.clock.runUntil([&] {
            const auto* location = window.content()->pane().state.get().loadedLocation();
            return location && location->pointerID == pointer;
        }, 0s);
    }

    // Closes the window, discarding its typing if it asks, and waits for it to go.
    void closeDiscarding(ReaderWindow& window)
    {
        // This only asks the window to close. With nothing unsaved no question appears and the
        // window goes by itself; otherwise "discard" lets it go.
        gtk_window_close(window.window());
        MainLoop::runPending();
        if (auto* question = closeQuestion(window.window()))
            adw_message_dialog_response(question, "discard");
        // The `ReaderWindow` object outlasts its GTK window here, and `window()` turning null is
        // the sign that the close went through.
        EXPECT_TRUE(services.clock.runUntil([&] { return window.window() == nullptr; }, 0s)) << "the window never closed";
        MainLoop::runPending();
    }

    // Turns the window to Split and waits for its source editor: null if it never came.
    auto splitEditor(ReaderWindow& window)
    {
        auto& pane = window.content()->pane();
        window.controller()->mode().set(WindowState::Mode::split);
        // A session can be there before its source controller, so the wait is for both.
        services.clock.runUntil([&] {
            auto session = pane.editor.get();
            return session && sourceTextController(*session);
        }, 0s);
        auto session = pane.editor.get();
        // Checked again because the wait may have run out. The session is returned rather than the
        // controller, so the caller holds what the controller belongs to.
        return session && sourceTextController(*session) ? session : nullptr;
    }

    // A new width lands with a later frame's allocation, which a busy machine can put off; the
    // window's own frame takes a few of the pixels asked for.
    static void resize(ReaderWindow& window, int width)
    {
        // In GTK 4 a new default size also resizes a window already shown.
        gtk_window_set_default_size(window.window(), width, 600);
        auto* widget = GTK_WIDGET(window.window());
        // For 720 asked, 704 to 736 is accepted. A failed ASSERT leaves only this function, so the
        // test that called it goes on.
        ASSERT_TRUE(MainLoop::runUntil([&] { return std::abs(gtk_widget_get_width(widget) - width) <= 16; }))
            << "the window never took " << width << " px: " << gtk_widget_get_width(widget);
        MainLoop::runPending();
    }

    // `services` belongs to the base and is built first, so its folder is ready when this path is
    // made.
    fs::path root = services.folder / "library";
    Uuid a, b;
};

// The button's own flag, whatever its parents allow.
bool sensitive(GtkButton* button)
{
    return gtk_widget_get_sensitive(GTK_WIDGET(button));
}

TEST_F(ReaderWindowViewFixture, TheDetailColumnShowsTheListForAScopeAndThePaneForADocument)
{
    auto& window = openReader();
    auto& content = *window.content();
    EXPECT_EQ(content.detailPage(), "list");
    EXPECT_FALSE(content.inspectorShown()) << "no outline beside a list";
    EXPECT_FALSE(sensitive(content.backButton()));
    EXPECT_STREQ(gtk_window_get_title(window.window()), "Ostrel MD");

    window.controller()->documentID().set(a);
    // The page turns as soon as the document is set, without a turn of the main loop; the title is
    // looked at only after the load.
    EXPECT_EQ(content.detailPage(), "document");
    ASSERT_TRUE(loaded(window, a));
    EXPECT_STREQ(gtk_window_get_title(window.window()), "a.md");
    EXPECT_TRUE(content.inspectorShown());
    EXPECT_TRUE(sensitive(content.backButton()));
    EXPECT_FALSE(sensitive(content.forwardButton()));

    // Emitting the signal runs its handlers before it returns, so the page can be checked on the
    // next line.
    g_signal_emit_by_name(content.backButton(), "clicked");
    EXPECT_EQ(content.detailPage(), "list") << "Back returns to Home";
    EXPECT_TRUE(sensitive(content.forwardButton()));
    g_signal_emit_by_name(content.forwardButton(), "clicked");
    EXPECT_EQ(window.controller()->documentID().get(), a);
    ASSERT_TRUE(loaded(window, a));
}

// The title and the document under it are one: while the next document selected is read, the
// one on screen keeps its own name on the window.
TEST_F(ReaderWindowViewFixture, TheTitleNamesTheDocumentOnScreenWhileTheNextOneLoads)
{
    auto& window = openReader();
    window.controller()->documentID().set(a);
    ASSERT_TRUE(loaded(window, a));
    {
        // While the gate stands, `b` cannot be read. It falls at the end of this block, before the
        // wait for `b`, which could not end otherwise.
        PoolGate gate(services.pool);
        window.controller()->documentID().set(b);
        MainLoop::runPending();
        // Still loaded, but with `a`: this is the state in which the title must not run ahead.
        ASSERT_TRUE(window.content()->pane().state.get().isLoaded());
        EXPECT_STREQ(gtk_window_get_title(window.window()), "a.md");
    }
    ASSERT_TRUE(loaded(window, b));
    EXPECT_STREQ(gtk_window_get_title(window.window()), "b.md");
}

bool isWebView(GtkWidget* widget)
{
    // Matched by the exact type name, so a class derived from it would not be found.
    return std::string_view(G_OBJECT_TYPE_NAME(widget)) == "WebKitWebView";
}

// The rows of the list in the sidebar's Folders page.
guint folderRows(GtkWidget* window)
{
    // The sidebar's stack is known by having a page named "folders", not by its place in the
    // window.
    auto* stack = findWidget(window, [](GtkWidget* widget) {
        return GTK_IS_STACK(widget) && gtk_stack_get_child_by_name(GTK_STACK(widget), "folders");
    });
    if (!stack)
        return 0;
    // A page without a list view counts as no rows, the same answer as an empty list, so a tree
    // not yet made reads as 0.
    auto* list = findWidget(gtk_stack_get_child_by_name(GTK_STACK(stack), "folders"),
        [](GtkWidget* widget) { return GTK_IS_LIST_VIEW(widget); });
    return list ? g_list_model_get_n_items(G_LIST_MODEL(gtk_list_view_get_model(GTK_LIST_VIEW(list)))) : 0;
}

// What the first window does not show is made when it is first shown: the reader's web view
// with the first document, the Folders tree when its tab is chosen.
TEST_F(ReaderWindowViewFixture, TheReaderPageAndTheFoldersTreeAreMadeWhenFirstShown)
{
    // The folder and its file are in a project before the window opens, so the tree has something
    // to show once it is made and the 0 rows at first are not for want of content.
    fs::create_directories(root / "Notes");
    std::ofstream(root / "Notes" / "c.md") << "# C\n";
    auto project = *model->createProject("Book", nullptr);
    model->addFiles({ { root / "Notes" / "c.md", std::nullopt } }, project, std::nullopt, nullptr);
    auto& window = openReader();
    auto& content = *window.content();
    auto* top = GTK_WIDGET(window.window());
    EXPECT_EQ(findWidget(top, isWebView), nullptr) << "the list shows no document";
    EXPECT_EQ(folderRows(top), 0u) << "the Folders tab is hidden";

    gtk_toggle_button_set_active(content.librarySidebar().tabButton(SidebarTab::folders), TRUE);
    MainLoop::runPending();
    EXPECT_GT(folderRows(top), 0u);

    window.controller()->documentID().set(a);
    ASSERT_TRUE(loaded(window, a));
    // Being in the window is not enough: the web view must also be mapped, which can come after
    // the document is loaded.
    ASSERT_TRUE(services.clock.runUntil([&] {
        auto* page = findWidget(top, isWebView);
        return page && gtk_widget_get_mapped(page);
    }, 0s));
}

TEST_F(ReaderWindowViewFixture, TheSidebarToggleHidesTheSidebarAndTheWindowComesBackWithItHidden)
{
    Uuid kept;
    {
        auto& window = openReader(b);
        EXPECT_TRUE(window.content()->sidebarShown());
        // The toggle is found by its place, first in the header; the type check below stops the
        // test if another widget takes that place.
        auto* toggle = gtk_widget_get_first_child(window.content()->headerStart());
        ASSERT_TRUE(GTK_IS_TOGGLE_BUTTON(toggle));
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggle), FALSE);
        EXPECT_FALSE(window.content()->sidebarShown());
        // Read now, because the controller goes with the windows two lines on.
        kept = window.controller()->restorationID();
        // The window is dropped without being closed by the user, so its record stays. A window
        // closed with `gtk_window_close` loses its record, as a later test shows.
        windows.clear();
        MainLoop::runPending();
    }
    auto records = restoration.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].window, kept);
    // Set before the next window opens, so that window starts from the record. The selection is
    // passed on separately.
    restoring = records[0];
    auto& again = openReader(records[0].selection);
    EXPECT_EQ(again.controller()->documentID().get(), b);
    EXPECT_FALSE(again.content()->sidebarShown());
    EXPECT_EQ(again.content()->detailPage(), "document");
}

TEST_F(ReaderWindowViewFixture, FoldedToOneColumnTheSidebarShowsUntilSomethingIsChosenInIt)
{
    auto& window = openReader();
    auto& content = *window.content();
    auto* toggle = GTK_TOGGLE_BUTTON(gtk_widget_get_first_child(content.headerStart()));
    ASSERT_TRUE(GTK_IS_TOGGLE_BUTTON(toggle));
    // Narrow enough for one column; 1200 further down is wide enough for the sidebar to have its
    // own.
    resize(window, 720);
    EXPECT_TRUE(content.sidebarShown()) << "nothing chosen yet: the sidebar over the library";
    EXPECT_TRUE(gtk_toggle_button_get_active(toggle));

    window.controller()->documentID().set(a);
    // The sidebar makes way on the main loop, so the loop runs before it is looked at.
    MainLoop::runPending();
    EXPECT_FALSE(content.sidebarShown()) << "a chosen document takes the window";
    EXPECT_FALSE(gtk_toggle_button_get_active(toggle));

    // Shown for a look, the sidebar makes way again for what is chosen in it.
    gtk_toggle_button_set_active(toggle, TRUE);
    EXPECT_TRUE(content.sidebarShown());
    window.controller()->documentID().set(b);
    MainLoop::runPending();
    EXPECT_FALSE(content.sidebarShown());

    // Wide, the sidebar takes its column again, as the window's choice says.
    resize(window, 1200);
    // Each choice of a document hid the sidebar while folded, yet it is back here: hiding it that
    // way does not count as the window's own choice to have it hidden.
    EXPECT_TRUE(content.sidebarShown());
}

// Split's halves need more room than a document read alone: at a width where the sidebar keeps
// its column beside a document read, it folds for the halves, which stay within the window.
TEST_F(ReaderWindowViewFixture, SplitsHalvesFoldTheSidebarWhereItWouldPushThemPastTheWindow)
{
    auto& window = openReader(a);
    ASSERT_TRUE(loaded(window, a));
    auto& content = *window.content();
    // 860 lies between the two needs: room for the sidebar beside a document read, not beside
    // Split's halves.
    resize(window, 860);
    ASSERT_TRUE(content.sidebarShown()) << "read, the sidebar keeps its column";

    window.controller()->mode().set(WindowState::Mode::split);
    // Waits for both the source editor on screen and the sidebar gone, since neither has to come
    // first.
    ASSERT_TRUE(services.clock.runUntil([&] {
        auto session = content.pane().editor.get();
        auto* source = session ? sourceTextController(*session) : nullptr;
        return source && gtk_widget_get_mapped(source->widget()) && !content.sidebarShown();
    }, 0s)) << "the sidebar folds for Split's halves";
    auto* top = GTK_WIDGET(window.window());
    auto* source = sourceTextController(*content.pane().editor.get())->widget();
    // The new sizes come with a later frame, so they are waited for. The source's right edge may
    // pass the middle by 20 px: at a width of 860 it may reach 450, as 2 * 450 = 860 + 40. A width
    // above 0 is asked for because a source not yet laid out would pass with an edge at 0.
    ASSERT_TRUE(MainLoop::runUntil([&] {
        graphene_rect_t bounds;
        return gtk_widget_compute_bounds(source, top, &bounds) && bounds.size.width > 0
            && 2 * (bounds.origin.x + bounds.size.width) <= gtk_widget_get_width(top) + 40;
    })) << "the source takes the window's left half, the reader the right";
    graphene_rect_t row;
    // Climbs from the source to the stack it sits in and measures that stack's parent, which spans
    // both halves. A source in the right place would not show that the other half runs past the
    // window.
    ASSERT_TRUE(gtk_widget_compute_bounds(gtk_widget_get_parent(gtk_widget_get_ancestor(source, GTK_TYPE_STACK)), top, &row));
    EXPECT_LE(row.origin.x + row.size.width, gtk_widget_get_width(top)) << "the halves end within the window";

    window.controller()->mode().set(WindowState::Mode::read);
    // The width has not changed since 860, so only the mode can bring the sidebar back.
    EXPECT_TRUE(MainLoop::runUntil([&] { return content.sidebarShown(); })) << "read again, the sidebar comes back";
}

TEST_F(ReaderWindowViewFixture, WhereTheOutlineHasNoColumnTheOutlineButtonShowsItOverTheDocument)
{
    auto& window = openReader(a);
    auto& content = *window.content();
    ASSERT_TRUE(loaded(window, a));
    // Too narrow for the outline's column, so the button has to open the outline over the document
    // instead.
    resize(window, 800);
    EXPECT_FALSE(content.inspectorShown());
    auto* button = content.toolbar().outlineButton();
    EXPECT_STREQ(gtk_widget_get_tooltip_text(button), "Show Outline");
    g_signal_emit_by_name(button, "clicked");
    MainLoop::runPending();
    ASSERT_TRUE(content.outlineOver());
    EXPECT_EQ(content.outlineOver()->visiblePage(), "outline");
    EXPECT_STREQ(gtk_widget_get_tooltip_text(button), "Hide Outline");
    EXPECT_FALSE(content.inspectorShown()) << "the column stays out";
    // A second click closes it, as the button says.
    g_signal_emit_by_name(button, "clicked");
    MainLoop::runPending();
    EXPECT_FALSE(content.outlineOver());
    EXPECT_STREQ(gtk_widget_get_tooltip_text(button), "Show Outline");
    // Open when the window widens, it gives way to the column.
    g_signal_emit_by_name(button, "clicked");
    MainLoop::runPending();
    ASSERT_TRUE(content.outlineOver());
    // Widening alone closes the outline over the document; the button is not clicked again.
    resize(window, 1200);
    EXPECT_FALSE(content.outlineOver());
    EXPECT_TRUE(content.inspectorShown());
}

TEST_F(ReaderWindowViewFixture, AWindowTheUserClosesIsNotBroughtBack)
{
    auto& window = openReader(a);
    // The record is there while the window is open, so the empty list at the end comes from the
    // close.
    EXPECT_EQ(restoration.records().size(), 1u);
    gtk_window_close(window.window());
    MainLoop::runPending();
    EXPECT_TRUE(restoration.records().empty());
}

// A key pressed in the window as the display would deliver it to the pane's typing hold; whether
// the hold kept it.
bool pressKeyInWindow(GtkWindow* window, guint keyval)
{
    // Both the list of controllers and each item taken from it are new references, so the function
    // lets go of each of them.
    GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(window));
    // Stays false when the window has no controller by that name, so a missing hold reads as a key
    // not kept. The signal writes its handler's answer here.
    gboolean kept = FALSE;
    for (guint index = 0; index < g_list_model_get_n_items(controllers); ++index) {
        // The key goes straight to the controller named "typingHold", with hardware code 0 and no
        // modifiers, and not through the window's focus. This makes the test independent of where
        // the focus is.
        auto* controller = GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers, index));
        if (g_strcmp0(gtk_event_controller_get_name(controller), "typingHold") == 0)
            g_signal_emit_by_name(controller, "key-pressed", keyval, 0u, GdkModifierType(0), &kept);
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return kept;
}

// The Save Changes? question on screen for `parent`, or null.
AdwMessageDialog* closeQuestion(GtkWindow* parent)
{
    AdwMessageDialog* found = nullptr;
    // This list belongs to GTK and is not released here, unlike the items taken from it below.
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint index = 0; index < g_list_model_get_n_items(toplevels); ++index) {
        // A dialog counts only if it belongs to `parent` and is visible, so one already put away
        // is not mistaken for a question still open.
        auto* toplevel = GTK_WINDOW(g_list_model_get_item(toplevels, index));
        if (ADW_IS_MESSAGE_DIALOG(toplevel) && gtk_window_get_transient_for(toplevel) == parent && gtk_widget_get_visible(GTK_WIDGET(toplevel)))
            found = ADW_MESSAGE_DIALOG(toplevel);
        g_object_unref(toplevel);
    }
    // The pointer is borrowed: the loop gave its reference back. A caller that looks at the dialog
    // after it may have closed needs a reference of its own.
    return found;
}

// Keys typed as the window turns to Split, before the document's editor has opened, then a close in
// the same burst: with autosave off the window asks instead of closing; Cancel keeps the typing
// for the editor, which takes it at its caret once open; Save writes it. With autosave on the close
// waits for the typing to go in and be written.
TEST_F(ReaderWindowViewFixture, TypingKeptForAnEditorStillOpeningIsAskedAboutOrWrittenWhenTheWindowCloses)
{
    // Leaves the window with keys kept by the hold, no editor and a close already asked for. The
    // gate falls as the lambda returns, so the editor can open only after that.
    auto typeWhileTheEditorOpens = [this](ReaderWindow& window, const std::string& words) {
        auto& pane = window.content()->pane();
        // The editor cannot open while the pool is held.
        PoolGate gate(services.pool);
        window.controller()->mode().set(WindowState::Mode::split);
        MainLoop::runPending();
        for (char character : words)
            EXPECT_TRUE(pressKeyInWindow(window.window(), gdk_unicode_to_keyval(static_cast<guint32>(character)))) << character;
        // If the editor had opened first, the keys would have gone the ordinary way and the hold
        // would not have been tried.
        EXPECT_EQ(pane.editor.get(), nullptr) << "the editor opened before the keys";
        // Asked for with the gate still up, so the window has to decide while the typing is in no
        // editor yet.
        gtk_window_close(window.window());
        MainLoop::runPending();
    };
    {
        SCOPED_TRACE("no autosave");
        services.settings.setBool(DocumentDetail::autosaveKey, false);
        auto& window = openReader(a);
        ASSERT_TRUE(loaded(window, a));
        typeWhileTheEditorOpens(window, "Kept ");
        ASSERT_NE(window.window(), nullptr) << "the window closed on the typing";
        auto* question = closeQuestion(window.window());
        ASSERT_NE(question, nullptr);
        // The question names the document although the typing has not reached it.
        EXPECT_NE(std::string(adw_message_dialog_get_body(question)).find("a.md"), std::string::npos);
        adw_message_dialog_response(question, "cancel");
        auto& pane = window.content()->pane();
        // The caret starts at the top of the document, so "Kept " stands before "# A".
        ASSERT_TRUE(services.clock.runUntil([&] {
            auto session = pane.editor.get();
            auto* source = session ? sourceTextController(*session) : nullptr;
            return source && source->text() == "Kept # A\n\nFirst.\n";
        }, 0s)) << "the typing never went in after Cancel";
        // With autosave off the typing makes the document edited and goes no further: the file
        // still holds its first text.
        EXPECT_EQ(pane.editor.get()->state().get(), SaveState::edited());
        EXPECT_EQ(contentsOf(root / "a.md"), "# A\n\nFirst.\n");
        gtk_window_close(window.window());
        MainLoop::runPending();
        question = closeQuestion(window.window());
        ASSERT_NE(question, nullptr);
        adw_message_dialog_response(question, "save");
        EXPECT_TRUE(services.clock.runUntil([&] { return window.window() == nullptr; }, 0s));
        EXPECT_EQ(contentsOf(root / "a.md"), "Kept # A\n\nFirst.\n");
    }
    {
        // Here Save is the first answer, given while the typing is still outside an editor. The
        // window has to let the editor open, put the typing in and write it before it goes.
        SCOPED_TRACE("no autosave, saved at once");
        auto& window = openReader(b);
        ASSERT_TRUE(loaded(window, b));
        typeWhileTheEditorOpens(window, "Mine ");
        ASSERT_NE(window.window(), nullptr) << "the window closed on the typing";
        auto* question = closeQuestion(window.window());
        ASSERT_NE(question, nullptr);
        adw_message_dialog_response(question, "save");
        EXPECT_TRUE(services.clock.runUntil([&] { return window.window() == nullptr; }, 0s));
        EXPECT_EQ(contentsOf(root / "b.md"), "Mine # B\n\nSecond.\n");
    }
    {
        SCOPED_TRACE("autosave");
        services.settings.setBool(DocumentDetail::autosaveKey, true);
        auto& window = openReader(a);
        ASSERT_TRUE(loaded(window, a));
        typeWhileTheEditorOpens(window, "Also ");
        EXPECT_EQ(closeQuestion(window.window()), nullptr);
        EXPECT_TRUE(services.clock.runUntil([&] { return window.window() == nullptr; }, 0s)) << "the window never closed";
        // "Also " stands before "Kept " because the first block saved that text to the same file,
        // so these blocks depend on their order.
        EXPECT_EQ(contentsOf(root / "a.md"), "Also Kept # A\n\nFirst.\n");
    }
}

// Keys typed right after a click on Cancel in the question about closing the window, or about
// quitting: the display sends the first ones to the question, which the window has not put away yet
// when it reads them. They go into the editor kept, at its caret, before the keys typed once the
// question is gone. The quit question is the application's, shown over the window in front, and
// hands its keys on through the same step as the application's.
TEST_F(ReaderWindowViewFixture, KeysTypedRightAfterAClickOnCancelInTheCloseQuestionGoIntoTheEditor)
{
    // Autosave off, since with it on a close writes the typing instead of asking.
    services.settings.setBool(DocumentDetail::autosaveKey, false);
    for (bool quitting : { false, true }) {
        SCOPED_TRACE(quitting ? "quitting" : "closing the window");
        auto& window = openReader(a);
        ASSERT_TRUE(loaded(window, a));
        auto session = splitEditor(window);
        ASSERT_TRUE(session);
        int quits = 0;
        // A quit guard like the application's, over this window alone: it is given the window's
        // editors and the typing still held. `quits` counts how often it lets the quit go on.
        CloseGuard quit(CloseGuard::Scope::application, [&] { return window.editorSessions(); }, [&] { ++quits; },
            [&] { return window.heldTyping(); });
        // The keys the question receives as it goes are handed on with the list of windows shown,
        // here just this one, and the window the question was over.
        CloseQuestionView quitQuestion(quit, [&] { return window.window(); }, [&](GtkWindow* shownOver, GdkEvent* keyPress) {
            SceneWindow* shown[] = { &window };
            ReaderWindow::keyTypedAsQuestionWent(shown, shownOver, keyPress);
        });
        // The two questions are asked for differently but found alike, as both are shown over this
        // window.
        auto ask = [&] {
            if (quitting)
                EXPECT_FALSE(quit.mayClose()) << "quit with nothing to ask about";
            else
                gtk_window_close(window.window());
            MainLoop::runPending();
            return closeQuestion(window.window());
        };
        auto* source = sourceTextController(*session);
        // The text ends in a line feed and the caret is put at the very end, so "z" and "q" must
        // come out as `edited + "zq"`. Keys lost, swapped or put elsewhere would give another
        // text.
        const std::string edited = "# A\n\nFirst.\nMine\n";
        source->setText(edited, /*undoable=*/true);
        session->textDidChange();
        auto* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(source->textView()));
        GtkTextIter end;
        gtk_text_buffer_get_end_iter(buffer, &end);
        gtk_text_buffer_place_cursor(buffer, &end);
        gtk_widget_grab_focus(GTK_WIDGET(source->textView()));
        // Until the session counts as having unsaved work, there is nothing to ask about.
        ASSERT_TRUE(services.clock.runUntil([&] { return session->hasUnsavedWork(); }, 0s));
        auto* shown = ask();
        ASSERT_NE(shown, nullptr);
        // Holds the dialog past its closing, because the wait after the click still looks at it.
        auto question = refGObject(shown);
        // On the display, where a person clicks it.
        ASSERT_TRUE(ostrel::testing::iterateMainLoopUntil([&] {
            auto* surface = gtk_native_get_surface(GTK_NATIVE(question.get()));
            return surface && gdk_surface_get_mapped(surface);
        }, 30s));
        // Waits until the display server has dealt with what was sent so far, so the click, which
        // comes from outside the program, finds the question there.
        gdk_display_sync(gtk_widget_get_display(GTK_WIDGET(question.get())));
        auto* cancel = ostrel::testing::buttonLabelled(GTK_WIDGET(question.get()), "Cancel");
        ASSERT_NE(cancel, nullptr);

        // Real input from the display, because the order in which it reaches the two windows is
        // the point of the test. "z" follows the click at once and goes to the question.
        ASSERT_TRUE(ostrel::testing::clickThenPress(GTK_WIDGET(cancel), { "z" })) << "xdotool did not run";
        ASSERT_TRUE(ostrel::testing::iterateMainLoopUntil([&] { return ostrel::testing::toolkitLetGo(GTK_WINDOW(question.get())); }, 30s))
            << "the question stayed";
        // "q" is pressed only once the question is gone, so it takes the ordinary way into the
        // window. It has to land after "z".
        ASSERT_TRUE(ostrel::testing::pressOnDisplay({ "q" })) << "xdotool did not run";
        EXPECT_TRUE(ostrel::testing::iterateMainLoopUntil([&] { return source->text() == edited + "zq"; }, 30s)) << source->text();
        ASSERT_NE(window.window(), nullptr) << "Cancel closed the window";
        EXPECT_EQ(quits, 0) << "Cancel quit";
        EXPECT_EQ(contentsOf(root / "a.md"), "# A\n\nFirst.\n");
        // The test's hold on the first question ends before the window is asked to close again.
        question.reset();
        gtk_window_close(window.window());
        // The typing is discarded, so the file keeps its first text and the second round starts
        // from the same state as the first.
        AdwMessageDialog* again = nullptr;
        ASSERT_TRUE(services.clock.runUntil([&] { return (again = closeQuestion(window.window())) != nullptr; }, 0s))
            << "closing asked nothing about the typing";
        adw_message_dialog_response(again, "discard");
        ASSERT_TRUE(services.clock.runUntil([&] { return window.window() == nullptr; }, 0s)) << "the window never closed";
        MainLoop::runPending();
    }
}

// A document asked for while the window showing it closes, its last typing still being written
// (autosave) or asked about (autosave off): the close is called off and the window stays, on the
// document asked for, once the save is done. Before, the window closed over the request, and
// with it the application when it was the last window.
TEST_F(ReaderWindowViewFixture, ADocumentAskedForWhileItsWindowClosesKeepsTheWindowOpenOnIt)
{
    // Gives null for a scene that is not a reader, and for a reader without a controller.
    auto handlerOf = [](SceneWindow& target) -> OpenHandler* {
        auto* reader = dynamic_cast<ReaderWindow*>(&target);
        return reader && reader->controller() ? &reader->controller()->opening() : nullptr;
    };
    auto fromOutside = [&](const fs::path& file) {
        const std::string uri = "file://" + file.string();
        return deliverOpenedFromOutside(registry, std::span(&uri, 1), handlerOf);
    };
    // The two ways a document can be asked for: a file address delivered from outside, or the
    // registry's `open` as another window would call it.
    enum class Request { outside, anotherWindow };
    struct Case {
        const char* name;
        bool autosave;
        Request request;
        const char* file;
    };
    const Case cases[] = {
        { "its own document, from outside", true, Request::outside, "a.md" },
        { "another document, from outside", true, Request::outside, "b.md" },
        { "its own document, from another window", true, Request::anotherWindow, "a.md" },
        { "its own document, from outside, while asking", false, Request::outside, "a.md" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The names are compared as string views; comparing the bare pointers would compare
        // addresses.
        const Uuid asked = std::string_view(test.file) == "a.md" ? a : b;
        // Written anew for each case, because the autosave cases leave the typed text in the file.
        std::ofstream(root / "a.md") << "# A\n\nFirst.\n";
        services.settings.setBool(DocumentDetail::autosaveKey, test.autosave);
        auto& window = openReader(a);
        ASSERT_TRUE(loaded(window, a));
        auto session = splitEditor(window);
        ASSERT_TRUE(session);
        {
            // The typing cannot be written while the pool is held: the window stays closing.
            PoolGate gate(services.pool);
            sourceTextController(*session)->setText("# A\n\nTyped.\n", /*undoable=*/true);
            session->textDidChange();
            MainLoop::runPending();
            gtk_window_close(window.window());
            MainLoop::runPending();
            ASSERT_NE(window.window(), nullptr) << "the window closed before its typing was written";
            // A question is up exactly when autosave is off. With it on, the window is closing and
            // only waits for the write.
            EXPECT_EQ(closeQuestion(window.window()) != nullptr, !test.autosave);
            // Either way has to answer with the closing window itself, even for `b.md`, which it
            // does not show yet. A second window would be a failure.
            if (test.request == Request::outside)
                EXPECT_EQ(fromOutside(root / test.file), &window);
            else
                EXPECT_EQ(registry.open(Scene::reader, asked), &window);
            MainLoop::runPending();
            // The request itself takes the question down; nobody answers it.
            EXPECT_EQ(closeQuestion(window.window()), nullptr) << "the question about closing stayed up";
        }
        // With autosave the typing reaches the file even though the close was called off. Without
        // it the withdrawn question writes nothing.
        const std::string written = test.autosave ? "# A\n\nTyped.\n" : "# A\n\nFirst.\n";
        // Also ends when the window is gone, so a wrongly finished close is told by the check
        // below and not by a wait that runs out. The session must have left `saving` too, as the
        // file can hold the text before the save is done.
        ASSERT_TRUE(services.clock.runUntil([&] {
            const auto kind = session->state().get().kind;
            return !window.window() || (contentsOf(root / "a.md") == written && kind != SaveState::Kind::saving);
        }, 0s)) << "the typing was never written";
        // One more turn lets a close that was only waiting for the save go through, if it was not
        // called off.
        MainLoop::runPending();
        ASSERT_NE(window.window(), nullptr) << "the window closed over the request to show the document";
        EXPECT_TRUE(loaded(window, asked));
        EXPECT_EQ(window.controller()->documentID().get(), asked);
        // The registry has to know the window by the document now shown, so that a later request
        // for it finds this window.
        EXPECT_EQ(registry.find(Scene::reader, asked), &window);
        if (!test.autosave) {
            EXPECT_EQ(session->currentText(), "# A\n\nTyped.\n") << "the typing asked about is kept";
            EXPECT_EQ(session->state().get().kind, SaveState::Kind::edited);
        }
        // Closing again closes, asking first where there is typing to ask about.
        closeDiscarding(window);
    }
}

TEST_F(ReaderWindowViewFixture, TheFileMenusDocumentCommandsActOnTheShownDocument)
{
    auto& window = openReader(a);
    ASSERT_TRUE(loaded(window, a));
    auto* widget = GTK_WIDGET(window.window());
    EXPECT_TRUE(gtk_widget_activate_action(widget, "win.reload-document", nullptr));
    EXPECT_TRUE(gtk_widget_activate_action(widget, "win.reload-document", nullptr));
    // Each use of the command raises the token by one, so two uses give 2 and neither is swallowed
    // by the other.
    EXPECT_EQ(window.controller()->reloadToken().get(), 2);
    ASSERT_TRUE(loaded(window, a)) << "the pane read the file again";

    EXPECT_TRUE(gtk_widget_activate_action(widget, "win.version-history", nullptr));
    auto* sheet = window.content()->sheets().historySheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(sheet->window())));
    sheet->dismiss();
    // The sheet is let go some time after it is dismissed, so its absence is waited for.
    EXPECT_TRUE(services.clock.runUntil([&] { return window.content()->sheets().historySheet() == nullptr; }, 0s));

    window.controller()->documentID().set(std::nullopt);
    // The window is itself the action group here, so the name goes without the "win." used when
    // activating through a widget.
    EXPECT_FALSE(g_action_group_get_action_enabled(G_ACTION_GROUP(widget), "version-history"));
}

// The menu's Name Current Version… opens the pane's prompt, which keeps the version or says why not.
TEST_F(ReaderWindowViewFixture, NamingTheCurrentVersionKeepsItUnderItsName)
{
    auto& window = openReader(a);
    ASSERT_TRUE(loaded(window, a));
    auto& pane = window.content()->pane();
    EXPECT_TRUE(gtk_widget_activate_action(GTK_WIDGET(window.window()), "win.name-current-version", nullptr));
    ASSERT_TRUE(pane.namingCurrent.get());
    // The prompt is put away and the save is started directly, as its button would do.
    pane.namingCurrent.set(false);

    // An empty name keeps nothing, so there is no version to wait for. The test waits for the task
    // to end and then reads the reason.
    pane.currentVersionName = "";
    bool done = false;
    startDetached(pane.saveVersionName(), [&](Outcome<void>) { done = true; });
    ASSERT_TRUE(services.clock.runUntil([&] { return done; }, 0s));
    EXPECT_EQ(pane.nameFailure.get(), "No version was kept, because it had no name.");
    // Cleared so that the check at the end speaks of the second save alone.
    pane.nameFailure.set(std::nullopt);

    pane.currentVersionName = "Draft one";
    startDetached(pane.saveVersionName());
    // The save runs on its own, so its success is seen by finding the name among the document's
    // versions.
    ASSERT_TRUE(services.clock.runUntil([&] {
        for (const auto& version : history->versions(a)) {
            if (version.name == "Draft one")
                return true;
        }
        return false;
    }, 0s));
    EXPECT_EQ(pane.nameFailure.get(), std::nullopt);
}

TEST_F(ReaderWindowViewFixture, NewFileWritesALineFeedAndOpensItForEditing)
{
    auto& window = openReader();
    // Setting this opens the save panel before the call returns, so the panel is there on the next
    // line.
    window.controller()->creatingFile().set(true);
    auto* panel = window.content()->sheets().newFileDialog();
    ASSERT_NE(panel, nullptr);
    auto url = root / "Untitled.md";
    // Stands in for the person choosing a place. The file is made, added to the library and opened
    // by the time the loop has run.
    panel->answer(url);
    MainLoop::runPending();
    EXPECT_FALSE(window.controller()->creatingFile().get());
    EXPECT_EQ(fileBytes(url), "\n");
    auto pointer = window.controller()->selectedDocument();
    ASSERT_TRUE(pointer);
    // The new file is known to the library under the same pointer the window shows.
    EXPECT_EQ(store->pointerID(url), *pointer);
    EXPECT_EQ(window.controller()->mode().get(), WindowState::Mode::edit);

    // Cancelling the save panel changes nothing.
    window.controller()->creatingFile().set(true);
    window.content()->sheets().newFileDialog()->answer(std::nullopt);
    MainLoop::runPending();
    EXPECT_EQ(window.controller()->selectedDocument(), pointer);

    // A folder that refuses the file: the person is told, and nothing opens.
    ObeyingFilePermissions obeying;
    auto locked = root / "locked";
    fs::create_directories(locked);
    // The folder can be listed and entered, but nothing can be created in it.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    // Some users, such as root, may write whatever the permissions say. A trial file finds that
    // out, and the folder is opened up again before the test is skipped so that it can be removed.
    if (std::ofstream(locked / "probe.md").good()) {
        fs::permissions(locked, fs::perms::owner_all);
        GTEST_SKIP() << "this user writes without permission";
    }
    window.controller()->creatingFile().set(true);
    window.content()->sheets().newFileDialog()->answer(locked / "Untitled.md");
    MainLoop::runPending();
    EXPECT_EQ(window.content()->sheets().prompts().failure.get(),
        "\u201CUntitled.md\u201D could not be created. You may not write in that folder.");
    EXPECT_FALSE(fs::exists(locked / "Untitled.md"));
    // The window is still on the file made in the first step, so the refusal changed no selection.
    EXPECT_EQ(window.controller()->selectedDocument(), pointer);
    // Opened up again so that the temporary folder can be cleared away.
    fs::permissions(locked, fs::perms::owner_all);
}

// New File over a document with unsaved edits asks about them before the file is made: Cancel
// leaves nothing on disk and the edits where they were.
TEST_F(ReaderWindowViewFixture, NewFileAsksAboutTheShownDocumentsEditsBeforeMakingTheFile)
{
    using Choice = EditorSession::CloseChoice;
    struct Case {
        const char* name;
        Choice choice;
        const char* onDisk;
        // True where the new file is made and shown; otherwise the window stays on `a.md` with its
        // typing.
        bool created;
        // Takes the write permission from `a.md` before Save is answered, so that the save fails.
        bool readOnly = false;
    } cases[] = {
        { "Cancel", Choice::cancel, "# A\n\nFirst.\n", false },
        { "Discard", Choice::dontSave, "# A\n\nFirst.\n", true },
        { "Save", Choice::save, "# A\n\nTyped.\n", true },
        { "Save refused", Choice::save, "# A\n\nFirst.\n", false, true },
    };
    // With autosave on, the typing could be written before New File had anything to ask about.
    services.settings.setBool(DocumentDetail::autosaveKey, false);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The permission comes first: a file still read-only from another case would refuse the
        // next line's text without a word.
        fs::permissions(root / "a.md", fs::perms::owner_read | fs::perms::owner_write);
        std::ofstream(root / "a.md") << "# A\n\nFirst.\n";
        auto& window = openReader(a);
        ASSERT_TRUE(loaded(window, a));
        auto& pane = window.content()->pane();
        auto session = splitEditor(window);
        ASSERT_TRUE(session);
        sourceTextController(*session)->setText("# A\n\nTyped.\n", /*undoable=*/true);
        session->textDidChange();
        MainLoop::runPending();

        // Named after the case, so a file made in one round cannot pass for the next round's.
        const auto url = root / (std::string(test.name) + ".md");
        window.controller()->creatingFile().set(true);
        window.content()->sheets().newFileDialog()->answer(url);
        ASSERT_TRUE(services.clock.runUntil([&] { return pane.closePrompt.get().has_value(); }, 0s));
        EXPECT_EQ(pane.closePrompt.get()->pointer, a);
        EXPECT_FALSE(fs::exists(url)) << "the file was made before the question was answered";

        // Changed only after the question is up, so the typing and the question are the same as in
        // the other cases and only the save differs.
        if (test.readOnly)
            fs::permissions(root / "a.md", fs::perms::owner_read);
        pane.answerClosePrompt(test.choice);
        // The end looks different by case. A file made shows in the selection moving away from
        // `a`; otherwise the prompt must be gone and no save may still be running.
        ASSERT_TRUE(services.clock.runUntil([&] {
            if (test.created)
                return window.controller()->selectedDocument() != a;
            return !pane.closePrompt.get() && session->state().get().kind != SaveState::Kind::saving;
        }, 0s));
        MainLoop::runPending();
        EXPECT_EQ(fs::exists(url), test.created);
        EXPECT_EQ(contentsOf(root / "a.md"), test.onDisk);
        if (test.created) {
            EXPECT_EQ(contentsOf(url), "\n");
            EXPECT_EQ(window.controller()->selectedDocument(), store->pointerID(url));
        } else {
            EXPECT_EQ(window.controller()->selectedDocument(), a);
            EXPECT_EQ(session->currentText(), "# A\n\nTyped.\n");
            // A refused save leaves the session failed, a cancelled question leaves it edited, and
            // in both the typed text is still in the editor.
            EXPECT_EQ(session->state().get().kind, test.readOnly ? SaveState::Kind::failed : SaveState::Kind::edited);
        }
        closeDiscarding(window);
    }
}

TEST_F(ReaderWindowViewFixture, FilesPickedInTheOpenPanelAreShown)
{
    auto& window = openReader();
    EXPECT_TRUE(gtk_widget_activate_action(GTK_WIDGET(window.window()), "win.open-file", nullptr));
    auto* panel = window.content()->sheets().openPanel();
    ASSERT_NE(panel, nullptr);
    // Written after the window opened, so the library takes it in only because it was picked.
    std::ofstream(root / "c.md") << "# C\n";
    panel->answer(std::vector<fs::path> { root / "c.md" });
    MainLoop::runPending();
    // The answer clears the request for the panel.
    EXPECT_EQ(window.controller()->importer().get(), std::nullopt);
    EXPECT_EQ(window.controller()->selectedDocument(), store->pointerID(root / "c.md"));
    EXPECT_EQ(window.content()->detailPage(), "document");
}

// ---- The document pane in the window: its toolbar, editors and sheets ----

TEST_F(ReaderWindowViewFixture, ThePaneEditsInSplitAndOpensTheWindowsSheets)
{
    auto& window = openReader(a);
    ASSERT_TRUE(loaded(window, a));
    auto& content = *window.content();
    auto& pane = content.pane();
    // Stands for the toolbar as a whole: whether this button can be reached tells whether the
    // tools are shown.
    auto* read = GTK_WIDGET(content.toolbar().modeButton(WindowState::Mode::read));
    EXPECT_NE(gtk_widget_get_ancestor(read, ADW_TYPE_HEADER_BAR), nullptr) << "the toolbar is in the header bar";
    // Shown in the toolbar, and the toolbar in the header.
    auto inToolbar = [&content](GtkWidget* widget) {
        // Climbs from the widget to the toolbar and fails at the first hidden one. The toolbar's
        // own visible flag is checked before it is accepted, and running out of parents means the
        // widget is not in the toolbar.
        for (; widget; widget = gtk_widget_get_parent(widget)) {
            if (!gtk_widget_get_visible(widget))
                return false;
            if (widget == content.toolbar().widget())
                return true;
        }
        return false;
    };
    EXPECT_TRUE(inToolbar(read));

    auto session = splitEditor(window);
    ASSERT_TRUE(session);
    auto* source = sourceTextController(*session);
    EXPECT_EQ(source->text(), "# A\n\nFirst.\n");
    EXPECT_TRUE(gtk_widget_get_mapped(source->widget())) << "split shows the source editor";

    pane.requestExport();
    MainLoop::runPending();
    EXPECT_NE(content.sheets().exportSheet(), nullptr) << "the pane's export opens the window's export sheet";

    pane.openHistory();
    MainLoop::runPending();
    auto* history = content.sheets().historySheet();
    ASSERT_NE(history, nullptr);
    // The pane's flag is only the request: it is down again while the window's sheet is still
    // open.
    EXPECT_FALSE(pane.historyShown.get()) << "the pane can ask again";
    history->dismiss();
    EXPECT_TRUE(services.clock.runUntil([&] { return content.sheets().historySheet() == nullptr; }, 0s));

    window.controller()->documentID().set(std::nullopt);
    MainLoop::runPending();
    EXPECT_FALSE(inToolbar(read)) << "no tools without a document";
}


// Edit > Find… opens the source editor's own find bar while that editor is the editing surface,
// and the reader's find bar otherwise.
TEST_F(ReaderWindowViewFixture, FindGoesToTheSourceEditorWhileEditModeShowsIt)
{
    // Chosen before the window opens, so that Edit shows the source editor and not the rich-text
    // page.
    services.settings.setString(editorStyleKey, "markdown");
    auto& window = openReader(a);
    ASSERT_TRUE(loaded(window, a));
    auto& pane = window.content()->pane();
    auto* widget = GTK_WIDGET(window.window());
    window.controller()->mode().set(WindowState::Mode::edit);
    // The controller may be there while its widget is not on screen, and Find goes by what is
    // shown, so the widget has to be mapped.
    ASSERT_TRUE(services.clock.runUntil([&] {
        auto session = pane.editor.get();
        return session && sourceTextController(*session) && gtk_widget_get_mapped(sourceTextController(*session)->widget());
    }, 0s));
    auto* source = sourceTextController(*pane.editor.get());
    // The find bar is taken by its place, last in the source widget, and the type check guards
    // that.
    auto* searchBar = gtk_widget_get_last_child(source->widget());
    ASSERT_TRUE(GTK_IS_SEARCH_BAR(searchBar));
    EXPECT_FALSE(gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(searchBar)));

    EXPECT_TRUE(gtk_widget_activate_action(widget, "win.find", nullptr));
    MainLoop::runPending();
    EXPECT_TRUE(gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(searchBar)));
    EXPECT_FALSE(pane.session().findShown.get()) << "the reader's find bar stays closed";

    // The rich-text page in its place: Find is the reader's again.
    gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(searchBar), FALSE);
    services.settings.setString(editorStyleKey, "richText");
    // Counted in real time, because the loop below adds no test time while the page comes up.
    // Thirty seconds is the limit for a busy machine.
    gint64 deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
    // Each round gives the main loop one turn that does not block, then waits on the test clock
    // for something that never comes true, which lasts about 5 ms. Both go on moving and the loop
    // does not spin.
    while (!pane.editor.get()->showsRich().get() && g_get_monotonic_time() < deadline) {
        g_main_context_iteration(nullptr, FALSE);
        services.clock.runUntil([] { return false; }, 0s, 5ms);
    }
    // The loop also ends at its deadline, so the state is checked before Find is tried.
    ASSERT_TRUE(pane.editor.get()->showsRich().get());
    MainLoop::runPending();
    EXPECT_TRUE(gtk_widget_activate_action(widget, "win.find", nullptr));
    MainLoop::runPending();
    // The same command now opens the reader's bar, so the choice is made when the command runs and
    // not when the editor opens.
    EXPECT_TRUE(pane.session().findShown.get());
    EXPECT_FALSE(gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(searchBar)));
}

// The pane's Remove from Library reaches the library with the window's undo list; the window
// then leaves the removed document.
TEST_F(ReaderWindowViewFixture, ThePanesRemovalGoesThroughTheLibraryWithTheWindowsUndo)
{
    std::ofstream(root / "c.md") << "# C\n";
    auto c = store->pointerID(root / "c.md");
    // The file was added to the store after the model had started, so the model has to read the
    // library again.
    model->reloadProjects();
    auto& window = openReader(c);
    ASSERT_TRUE(loaded(window, c));
    // Deleted only after it has loaded, so the window shows a document whose file is gone, which
    // is what `removeMissing` is for.
    fs::remove(root / "c.md");
    auto& undo = window.content()->undoManager();

    window.content()->pane().removeMissing();
    MainLoop::runPending();
    EXPECT_EQ(undo.undoActionName(), "Remove from Library");
    // Only leaving `c` matters; the window may show another document or none.
    EXPECT_NE(window.controller()->documentID().get(), std::optional<Uuid>(c)) << "the window left the removed document";
    // Undone, as every library edit, without a redo.
    undo.undo();
    // The removal was the only entry, so undoing it empties the list, and it leaves nothing to
    // redo.
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
}

}
}
