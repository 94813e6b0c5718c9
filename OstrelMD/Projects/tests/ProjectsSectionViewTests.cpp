/*
 * Drives the sidebar's Projects and Folders lists as GTK widgets in a presented window, over a
 * library with files on disk. A test changes the model, store or section, lets the main loop
 * settle, then compares the rows' titles, the lit row, the keyboard's place and the shared
 * selection. Clicks, keys and drops are played by activating GTK actions and emitting signals on
 * the controllers, so no pointer or keyboard device is needed. Changes reach the widgets through
 * the main loop, so a check made before settling may see the old rows. What depends on worker
 * threads or drawn frames is awaited with a time limit.
 */
#include "../../AppModel/tests/LibraryEditTestSupport.h"

#include <Projects/FoldersSection.h>
#include <Projects/FoldersSectionView.h>
#include <Projects/ProjectsSection.h>
#include <Projects/ProjectsSectionView.h>
#include <Projects/LibraryMenuPromptsView.h>
#include <Projects/TreeDragPayload.h>

#include <MovedAndMissing/LibraryEdits.h>
#include <MovedAndMissing/SidebarPrompts.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/Task.h>

#include <adwaita.h>

#include <algorithm>
#include <functional>
#include <future>

namespace ostrel::testing {
namespace {

// Holds the window and the helpers that play a person's part. The helpers find controllers by the
// object-data names "ostrel-row-click", "ostrel-row-keys" and "ostrel-drop-target", so those names
// have to match the ones the views set.
class SectionViewTest : public LibraryEditTest {
protected:
    void SetUp() override
    {
        // Libadwaita has to be initialised before a widget is made. Calling it for every test is
        // fine, since it returns at once when already initialised.
        adw_init();
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_default_size(window, 400, 800);
    }
    void TearDown() override
    {
        // The test's own view is a local and is already gone here. Running the pending work lets
        // what the closing queued finish before the fixture's members go.
        gtk_window_destroy(window);
        MainLoop::runPending();
    }

    void show(GtkWidget* widget)
    {
        // The scroller gives the list a bounded viewport, and presenting the window gets it laid
        // out. Setting a child replaces the window's former one, so one widget is shown at a time.
        GtkWidget* scroller = gtk_scrolled_window_new();
        gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), widget);
        gtk_window_set_child(window, scroller);
        gtk_window_present(window);
        settle();
    }

    // The view shown with the project and its watched folder open, once the folder's listing came.
    void showOpen(ProjectsSectionView& view, const Uuid& project, const Uuid& watched, const Uuid& folderPointer)
    {
        // The rows are opened ahead of showing, so the list is first drawn with them open.
        view.section().setExpanded(project, true);
        view.section().setExpanded(watched, true);
        show(view.widget());
        // An entry for the folder ends the wait, even an empty one. A timeout is not reported
        // here; it shows in the caller's check of the rows.
        MainLoop::runUntil([&] { return model.listings.get().contains(folderPointer); }, 100000, std::chrono::seconds(20));
        settle();
    }

    static void settle()
    {
        // The app's queue and GLib's main context can each hand work to the other, so they are
        // drained in turn, a fixed number of rounds. No turn blocks, so this does not wait for a
        // worker thread or a frame still to come; use runUntil for those.
        for (int turn = 0; turn < 20; ++turn) {
            MainLoop::runPending();
            while (g_main_context_iteration(nullptr, FALSE)) { }
        }
    }

    // The list's own item that holds `row`.
    static GtkWidget* itemOf(GtkWidget* row)
    {
        // Selection state and focus belong to the direct child of the list view, not to the row
        // widget inside it, hence the climb. A null row gives null.
        GtkWidget* list = row ? gtk_widget_get_ancestor(row, GTK_TYPE_LIST_VIEW) : nullptr;
        GtkWidget* item = row;
        while (item && gtk_widget_get_parent(item) != list)
            item = gtk_widget_get_parent(item);
        return item;
    }

    // A click on `row`, as the list takes it: the list's own item selects a selectable row, and
    // the list's click handler acts on the others. Whether the row's item was lit by the click
    // (before what the click runs, which may move the selection on).
    static bool click(GtkWidget* row)
    {
        GtkWidget* list = row ? gtk_widget_get_ancestor(row, GTK_TYPE_LIST_VIEW) : nullptr;
        GtkWidget* item = itemOf(row);
        auto* gesture = list ? g_object_get_data(G_OBJECT(list), "ostrel-row-click") : nullptr;
        double x = 0;
        double y = 0;
        // A person clicks a row as drawn: until the list has laid its rows out, a point inside
        // one is inside none, or inside another.
        auto pointOnRow = [&] {
            // A widget without a size has no middle to click. Otherwise the row's centre is turned
            // into the list's coordinates, which the click handler is given below.
            if (!item || gtk_widget_get_width(row) <= 0 || gtk_widget_get_height(row) <= 0
                || !gtk_widget_translate_coordinates(row, list, gtk_widget_get_width(row) / 2.0, gtk_widget_get_height(row) / 2.0, &x, &y))
                return false;
            // Asks GTK what lies at that point. If it is another row's item the layout has not
            // come to rest, and the wait goes on.
            GtkWidget* under = gtk_widget_pick(list, x, y, GTK_PICK_DEFAULT);
            return under && (under == item || gtk_widget_is_ancestor(under, item));
        };
        // The order of the tests matters: without an item or gesture the wait is not started, and
        // the failure is reported at once instead of after 20 seconds.
        if (!item || !gesture || !MainLoop::runUntil(pointOnRow, 100000, std::chrono::seconds(20))) {
            ADD_FAILURE() << "no row on screen to click";
            return false;
        }
        // The two FALSE values stand for modify and extend, so this is a plain click that replaces
        // the selection. On a row that cannot be selected it leaves the state alone, and `lit`
        // below comes out false.
        gtk_widget_activate_action(item, "listitem.select", "(bb)", FALSE, FALSE);
        // One press released at the row's centre, in list coordinates; the handler can tell from
        // these which row was meant.
        g_signal_emit_by_name(gesture, "released", 1, x, y);
        bool lit = gtk_widget_get_state_flags(item) & GTK_STATE_FLAG_SELECTED;
        settle();
        return lit;
    }

    // A key pressed where the window's keyboard is, as GTK hands it on: to the list's own key
    // handler first (it listens ahead of its rows), then to the key bindings of the focused widget
    // and of each widget around it. Whether something used the key.
    bool key(guint keyval)
    {
        GtkWidget* focus = gtk_window_get_focus(window);
        if (!focus) {
            ADD_FAILURE() << "no widget holds the keyboard";
            return false;
        }
        GtkWidget* list = gtk_widget_get_ancestor(focus, GTK_TYPE_LIST_VIEW);
        // The handler's return value arrives in `used`. When it is true the key stops here, as it
        // would in GTK, and the widgets' own bindings are not tried. No keycode or modifiers are
        // sent.
        if (auto* keys = list ? g_object_get_data(G_OBJECT(list), "ostrel-row-keys") : nullptr) {
            gboolean used = FALSE;
            g_signal_emit_by_name(keys, "key-pressed", keyval, 0u, GdkModifierType(0), &used);
            if (used) {
                settle();
                return true;
            }
        }
        // The climb goes up to the window itself, where GTK keeps the bindings that move focus
        // with Tab. The first binding that acts ends it.
        for (GtkWidget* at = focus; at; at = gtk_widget_get_parent(at)) {
            if (runBinding(at, keyval)) {
                settle();
                return true;
            }
        }
        return false;
    }

    // Matches a bare key, so Ctrl+Home does not count as Home. An alternative trigger joins two
    // others, as for Tab and the keypad's Tab, and may be nested, hence the recursion. Other kinds
    // of trigger do not match.
    static bool triggeredBy(GtkShortcutTrigger* trigger, guint keyval)
    {
        if (GTK_IS_KEYVAL_TRIGGER(trigger))
            return gtk_keyval_trigger_get_keyval(GTK_KEYVAL_TRIGGER(trigger)) == keyval
                && gtk_keyval_trigger_get_modifiers(GTK_KEYVAL_TRIGGER(trigger)) == 0;
        if (GTK_IS_ALTERNATIVE_TRIGGER(trigger))
            return triggeredBy(gtk_alternative_trigger_get_first(GTK_ALTERNATIVE_TRIGGER(trigger)), keyval)
                || triggeredBy(gtk_alternative_trigger_get_second(GTK_ALTERNATIVE_TRIGGER(trigger)), keyval);
        return false;
    }

    // Runs the widget's own binding of the key (its class's, as its shortcut controllers hold them).
    static bool runBinding(GtkWidget* widget, guint keyval)
    {
        // Both the list of controllers and each item read from it come with a reference of their
        // own, which adopt() takes over and releases.
        auto controllers = GObjectPtr<GListModel>::adopt(gtk_widget_observe_controllers(widget));
        for (guint at = 0; at < g_list_model_get_n_items(controllers.get()); ++at) {
            auto controller = GObjectPtr<GObject>::adopt(G_OBJECT(g_list_model_get_item(controllers.get(), at)));
            if (!GTK_IS_SHORTCUT_CONTROLLER(controller.get()))
                continue;
            // A shortcut controller is itself a list model of its shortcuts, so the cast needs no
            // further lookup.
            auto* shortcuts = G_LIST_MODEL(controller.get());
            for (guint index = 0; index < g_list_model_get_n_items(shortcuts); ++index) {
                auto shortcut = GObjectPtr<GtkShortcut>::adopt(GTK_SHORTCUT(g_list_model_get_item(shortcuts, index)));
                if (!triggeredBy(gtk_shortcut_get_trigger(shortcut.get()), keyval))
                    continue;
                // A matching action may still decline, as when focus has nowhere to go. The search
                // then goes on to later shortcuts, and by way of key() to the parent widgets.
                if (gtk_shortcut_action_activate(gtk_shortcut_get_action(shortcut.get()), GTK_SHORTCUT_ACTION_EXCLUSIVE, widget,
                        gtk_shortcut_get_arguments(shortcut.get())))
                    return true;
            }
        }
        return false;
    }

    // The focus may be the list's item or something within it, so either counts as the row holding
    // the keyboard.
    bool holdsKeyboard(GtkWidget* row)
    {
        GtkWidget* at = gtk_window_get_focus(window);
        GtkWidget* item = itemOf(row);
        return at && item && (at == item || gtk_widget_is_ancestor(at, item));
    }

    static bool lit(GtkWidget* row)
    {
        GtkWidget* item = itemOf(row);
        return item && (gtk_widget_get_state_flags(item) & GTK_STATE_FLAG_SELECTED) != 0;
    }

    // Drops `value` on the row through its drop target, as GTK does at the end of a drag.
    static bool dropOn(GtkWidget* row, const GValue* value)
    {
        // A row without a drop target gives false, the same answer as a refused drop. A test that
        // expects refusal should therefore also show that the row takes other drops.
        auto* target = static_cast<GtkDropTarget*>(g_object_get_data(G_OBJECT(row), "ostrel-drop-target"));
        if (!target)
            return false;
        // Stays FALSE if no handler answers the signal.
        gboolean accepted = FALSE;
        g_signal_emit_by_name(target, "drop", value, 1.0, 1.0, &accepted);
        return accepted;
    }

    ProjectsSectionViewOptions options()
    {
        ProjectsSectionViewOptions made;
        made.undoManager = &undo;
        return made;
    }

    // Made in SetUp and destroyed in TearDown; the views are only lent it.
    GtkWindow* window = nullptr;
    // Shared with the view and written from both sides: by the view when a row is chosen, and by a
    // test that plays another part of the window.
    Observable<std::optional<Uuid>> selection;
};

// A closed project hides what it holds, and each level of an open tree is indented by two spaces
// in shownRows(). Expansion is set through the section, and the view follows it.
TEST_F(SectionViewTest, ProjectTreeRowsFollowTheLibraryAndTheStoredExpansion)
{
    ProjectsSectionView view(window, model, services.services(), selection, options());
    show(view.widget());
    EXPECT_TRUE(view.shownRows().empty());

    auto project = *model.createProject("Book", nullptr);
    auto drafts = group("Drafts", project);
    model.addFiles({ { file("one.md"), std::nullopt } }, project, drafts, nullptr);
    model.addFiles({ { file("top.md"), std::nullopt } }, project, std::nullopt, nullptr);
    settle();
    EXPECT_EQ(view.shownRows(), std::vector<std::string> { "Book" });

    view.section().setExpanded(project, true);
    view.section().setExpanded(drafts, true);
    settle();
    EXPECT_EQ(view.shownRows(), (std::vector<std::string> { "Book", "  Drafts", "    one.md", "  top.md" }));

    view.chooseRow("top.md");
    settle();
    // Index 1, as the group Drafts was added first and lies at 0. Choosing a file row selects its
    // pointer id, while choosing a group selects the node's own id.
    auto topPointer = store->children(std::nullopt, project).at(1).pointerID;
    EXPECT_EQ(selection.get(), topPointer);
    view.chooseRow("Drafts");
    settle();
    EXPECT_EQ(selection.get(), drafts);

    // Home was chosen elsewhere; choosing the same row again selects it again.
    selection.set(std::nullopt);
    view.chooseRow("Drafts");
    settle();
    EXPECT_EQ(selection.get(), drafts);
}

// The tree is made anew after every change: the row that moves stays lit, and the keyboard can
// go back onto it.
TEST_F(SectionViewTest, TheChosenRowStaysLitWhenTheTreeIsMadeAnew)
{
    auto project = *model.createProject("Book", nullptr);
    model.addFiles({ { file("alpha.md"), std::nullopt }, { file("beta.md"), std::nullopt } }, project, std::nullopt, nullptr);
    ProjectsSectionView view(window, model, services.services(), selection, options());
    view.section().setExpanded(project, true);
    show(view.widget());
    ASSERT_EQ(view.shownRows(), (std::vector<std::string> { "Book", "  alpha.md", "  beta.md" }));
    EXPECT_FALSE(view.chosenRowTitle());

    view.chooseRow("beta.md");
    settle();
    ASSERT_TRUE(model.focusedNode.get());
    // beta.md goes up, down and up again, so it ends above alpha.md. Each move is settled before
    // the check, so the row has to stay lit through three remakings and not just after the last.
    for (int step : { -1, +1, -1 }) {
        model.moveNode(*model.focusedNode.get(), step, &undo);
        settle();
        EXPECT_EQ(view.chosenRowTitle(), "beta.md");
    }
    EXPECT_EQ(view.shownRows(), (std::vector<std::string> { "Book", "  beta.md", "  alpha.md" }));
    ASSERT_TRUE(view.focusChosenRow());
    auto* focus = gtk_window_get_focus(window);
    ASSERT_NE(focus, nullptr);
    auto* row = view.rowWidget("beta.md");
    // The keyboard may be on the list's item around the row, on the row, or on something inside
    // it, so nesting in either direction is accepted.
    EXPECT_TRUE(focus == row || gtk_widget_is_ancestor(row, focus) || gtk_widget_is_ancestor(focus, row))
        << "the keyboard is on the lit row";

    // Chosen elsewhere: the project lights its own row; a scope outside the tree lights none.
    selection.set(project);
    settle();
    EXPECT_EQ(view.chosenRowTitle(), "Book");
    selection.set(std::nullopt);
    settle();
    EXPECT_FALSE(view.chosenRowTitle());
    EXPECT_FALSE(view.focusChosenRow());
}

// Rows still listed after a change are the same rows: their widgets, the keyboard on one of them
// and what they show, changed in place. A file row inside a watched folder is never lit: a click
// opens its document, whose row is then none, through every change.
TEST_F(SectionViewTest, RowsStillListedAreKeptAcrossChanges)
{
    auto project = *model.createProject("Book", nullptr);
    model.addFiles({ { file("alpha.md"), std::nullopt }, { file("beta.md"), std::nullopt } }, project, std::nullopt, nullptr);
    files.write("Watched/only.md", "# only\n");
    // This writes to the store directly, past the model, so the reload below is needed for the
    // model to learn of the folder. Its node comes third, after the two files.
    auto watched = store->addWatchedFolder(files / "Watched", project, std::nullopt);
    model.reloadProjects();
    auto folderPointer = *store->children(std::nullopt, project).at(2).pointerID;
    ProjectsSectionView view(window, model, services.services(), selection, options());
    showOpen(view, project, watched, folderPointer);
    ASSERT_EQ(view.shownRows(), (std::vector<std::string> { "Book", "  alpha.md", "  beta.md", "  Watched", "    only.md" }));

    EXPECT_TRUE(click(view.rowWidget("alpha.md")));
    ASSERT_TRUE(view.focusChosenRow());
    // The widget addresses are kept so that the later comparisons prove the same widgets are still
    // in use, not new ones with equal text.
    auto* alpha = view.rowWidget("alpha.md");
    auto* book = view.rowWidget("Book");
    auto* folder = view.rowWidget("Watched");
    ASSERT_TRUE(alpha && book && folder);

    // Two changes are made before one settle, so the rows have to survive both together.
    model.addFiles({ { file("gamma.md"), std::nullopt } }, project, std::nullopt, nullptr);
    model.renameProject(project, "Novel", nullptr);
    settle();
    EXPECT_EQ(view.shownRows(), (std::vector<std::string> { "Novel", "  alpha.md", "  beta.md", "  Watched", "    only.md", "  gamma.md" }));
    EXPECT_EQ(view.rowWidget("alpha.md"), alpha);
    EXPECT_EQ(view.rowWidget("Novel"), book) << "the project's row shows its new name";
    EXPECT_EQ(view.rowWidget("Watched"), folder);
    EXPECT_EQ(view.chosenRowTitle(), "alpha.md");
    auto* focus = gtk_window_get_focus(window);
    EXPECT_TRUE(focus && (focus == alpha || gtk_widget_is_ancestor(alpha, focus) || gtk_widget_is_ancestor(focus, alpha)))
        << "the keyboard stays on the row";

    // The keyboard stops at the folder's file, which the list cannot choose, lighting nothing new;
    // on past it the next row is chosen, both ways; Enter on the file opens it.
    EXPECT_TRUE(click(view.rowWidget("Watched")));
    ASSERT_TRUE(view.focusChosenRow());
    // The list does not change during the key steps below, so these widgets can be held on to
    // until the next addition.
    auto* only = view.rowWidget("only.md");
    auto* gamma = view.rowWidget("gamma.md");
    ASSERT_TRUE(only && gamma);
    // The path is Watched, only.md, gamma.md, back to only.md and to Watched. On only.md the row
    // last chosen stays lit, so it reads Watched going down and gamma.md going up.
    EXPECT_TRUE(key(GDK_KEY_Down));
    EXPECT_TRUE(holdsKeyboard(only)) << "Down from the folder's row reaches its file";
    EXPECT_FALSE(lit(only));
    EXPECT_EQ(view.chosenRowTitle(), "Watched") << "the folder stays the row chosen";
    EXPECT_TRUE(key(GDK_KEY_Down));
    EXPECT_EQ(view.chosenRowTitle(), "gamma.md");
    EXPECT_TRUE(holdsKeyboard(gamma));
    EXPECT_TRUE(key(GDK_KEY_Up));
    EXPECT_TRUE(holdsKeyboard(only));
    EXPECT_EQ(view.chosenRowTitle(), "gamma.md");
    EXPECT_TRUE(key(GDK_KEY_Up));
    EXPECT_EQ(view.chosenRowTitle(), "Watched");
    EXPECT_TRUE(key(GDK_KEY_Down));
    EXPECT_TRUE(key(GDK_KEY_Return));
    ASSERT_TRUE(selection.get());
    EXPECT_EQ(store->paths().at(*selection.get()), (files / "Watched/only.md").string()) << "Enter opens the file";
    EXPECT_EQ(view.chosenRowTitle(), std::nullopt);
    // Moves the selection back to the folder, so that the click on only.md below has to select the
    // file itself rather than find it selected by Enter.
    EXPECT_TRUE(click(view.rowWidget("Watched")));

    EXPECT_FALSE(click(view.rowWidget("only.md"))) << "the list does not light the file's row";
    ASSERT_TRUE(selection.get());
    EXPECT_EQ(store->paths().at(*selection.get()), (files / "Watched/only.md").string()) << "the click opens the file";
    EXPECT_EQ(view.chosenRowTitle(), std::nullopt);
    model.addFiles({ { file("delta.md"), std::nullopt } }, project, std::nullopt, nullptr);
    // Writes the listing by hand with a new name ahead of only.md, so the open document's row
    // changes its position and still must not become lit.
    model.listings.modify([&](auto& listings) { listings[folderPointer] = { "new.md", "only.md" }; });
    settle();
    EXPECT_EQ(view.shownRows(), (std::vector<std::string> { "Novel", "  alpha.md", "  beta.md", "  Watched", "    new.md", "    only.md",
        "  gamma.md", "  delta.md" }));
    EXPECT_EQ(view.chosenRowTitle(), std::nullopt);
}

// The keyboard reaches every row as in any list (Home, End, Page Up and Down, Tab), a watched
// folder's file rows too, which it never lights; each row meets a screen reader as a tree item.
TEST_F(SectionViewTest, TheKeyboardReachesEveryRowAndLightsOnlyThoseTheListChooses)
{
    auto project = *model.createProject("Book", nullptr);
    model.addFiles({ { file("alpha.md"), std::nullopt } }, project, std::nullopt, nullptr);
    files.write("Watched/only.md", "# only\n");
    files.write("Watched/second.md", "# second\n");
    auto watched = store->addWatchedFolder(files / "Watched", project, std::nullopt);
    model.reloadProjects();
    auto folderPointer = *store->children(std::nullopt, project).at(1).pointerID;
    ProjectsSectionView view(window, model, services.services(), selection, options());
    showOpen(view, project, watched, folderPointer);
    ASSERT_EQ(view.shownRows(), (std::vector<std::string> { "Book", "  alpha.md", "  Watched", "    only.md", "    second.md" }));
    for (const char* title : { "Book", "alpha.md", "Watched", "only.md", "second.md" }) {
        // The tree item role is on the widget around the row, so the row's parent is what is
        // asked.
        auto* expander = gtk_widget_get_parent(view.rowWidget(title));
        EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(expander)), GTK_ACCESSIBLE_ROLE_TREE_ITEM) << title;
    }
    EXPECT_TRUE(click(view.rowWidget("alpha.md")));
    ASSERT_TRUE(view.focusChosenRow());

    // One key press, the row that should then hold the keyboard, and the row that should be lit.
    struct Step {
        guint key;
        const char* keyboard;
        const char* chosen;
    };
    // The steps build on each other, so their order counts. End lands on a folder's file and
    // leaves alpha.md lit; Home lights Book; Tab then moves the keyboard alone, and Book stays lit
    // to the end.
    const Step steps[] = {
        { GDK_KEY_End, "second.md", "alpha.md" },
        { GDK_KEY_Home, "Book", "Book" },
        { GDK_KEY_Tab, "alpha.md", "Book" },
        { GDK_KEY_Tab, "Watched", "Book" },
        { GDK_KEY_Tab, "only.md", "Book" },
        { GDK_KEY_Page_Up, "Book", "Book" },
        { GDK_KEY_Page_Down, "second.md", "Book" },
        { GDK_KEY_Up, "only.md", "Book" },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(gdk_keyval_name(step.key));
        EXPECT_TRUE(key(step.key));
        EXPECT_TRUE(holdsKeyboard(view.rowWidget(step.keyboard))) << "the keyboard on " << step.keyboard;
        EXPECT_EQ(view.chosenRowTitle(), step.chosen);
        EXPECT_FALSE(lit(view.rowWidget("only.md")) || lit(view.rowWidget("second.md"))) << "a folder's file is never lit";
    }
    // The tree listed again as a file comes into the folder: the keyboard stays on its row.
    model.listings.modify([&](auto& listings) { listings[folderPointer] = { "new.md", "only.md", "second.md" }; });
    settle();
    ASSERT_EQ(view.shownRows(), (std::vector<std::string> { "Book", "  alpha.md", "  Watched", "    new.md", "    only.md", "    second.md" }));
    EXPECT_TRUE(holdsKeyboard(view.rowWidget("only.md")));
    EXPECT_TRUE(key(GDK_KEY_space));
    ASSERT_TRUE(selection.get());
    EXPECT_EQ(store->paths().at(*selection.get()), (files / "Watched/only.md").string()) << "Space opens the file";
}

TEST_F(SectionViewTest, AWatchedFolderListsItsFilesScanningAnEmptyListingOnce)
{
    auto project = *model.createProject("Book", nullptr);
    files.write("Watched/only.md", "# only\n");
    auto watched = store->addWatchedFolder(files / "Watched", project, std::nullopt);
    model.reloadProjects();
    auto folderPointer = *store->children(std::nullopt, project).at(0).pointerID;
    ProjectsSectionView view(window, model, services.services(), selection, options());
    showOpen(view, project, watched, folderPointer);
    EXPECT_EQ(view.shownRows(), (std::vector<std::string> { "Book", "  Watched", "    only.md" }));

    std::vector<std::string> many;
    // With 27 names the list shows 25 and one More row for the other 2. Together with the project
    // and the folder that makes 28 rows.
    for (int index = 0; index < 27; ++index)
        many.push_back("n" + std::to_string(index) + ".md");
    model.listings.modify([&](auto& listings) { listings[folderPointer] = many; });
    settle();
    auto rows = view.shownRows();
    ASSERT_EQ(rows.size(), 2u + 25u + 1u);
    EXPECT_EQ(rows.back(), "    2 more files");
    EXPECT_FALSE(click(view.rowWidget("2 more files"))) << "the list does not light the More row";
    // Clicking the More row selects the watched folder, by its node id, and lights the folder's
    // row instead of its own.
    EXPECT_EQ(selection.get(), watched);
    EXPECT_EQ(view.chosenRowTitle(), "Watched") << "the folder's row is the one lit";
}

// The tree is made anew while the open folder's empty listing is still being read (on a busy
// machine the store's worker answers late): the listing still comes and its files show.
TEST_F(SectionViewTest, AWatchedFolderListsItsFilesWhenTheTreeIsMadeAnewDuringItsScan)
{
    auto project = *model.createProject("Book", nullptr);
    files.write("Watched/only.md", "# only\n");
    auto watched = store->addWatchedFolder(files / "Watched", project, std::nullopt);
    model.reloadProjects();
    auto folderPointer = *store->children(std::nullopt, project).at(0).pointerID;
    std::promise<void> release;
    // Occupies the store's worker until the promise is kept, which stands in for a busy machine.
    // The future is shared because a plain one cannot be copied, while a task's captures may have
    // to be.
    storePool.submit([held = release.get_future().share()](std::stop_token) { held.wait(); });
    ProjectsSectionView view(window, model, services.services(), selection, options());
    view.section().setExpanded(project, true);
    view.section().setExpanded(watched, true);
    show(view.widget());
    // The reload falls while the scan cannot finish, so the tree is remade with the listing still
    // absent. Settling here makes sure the remaking is over before the worker is let go.
    model.reloadProjects();
    settle();
    // From here the held scan can run, and its result has to reach the tree made since.
    release.set_value();
    MainLoop::runUntil([&] { return model.listings.get().contains(folderPointer); }, 100000, std::chrono::seconds(20));
    settle();
    EXPECT_EQ(view.shownRows(), (std::vector<std::string> { "Book", "  Watched", "    only.md" }));
}

TEST_F(SectionViewTest, DroppingANodePayloadOnAGroupRowMovesItThroughTheDropTarget)
{
    auto project = *model.createProject("Book", nullptr);
    auto drafts = group("Drafts", project);
    model.addFiles({ { file("loose.md"), std::nullopt } }, project, std::nullopt, nullptr);
    // Index 1, as the group was made before the file was added.
    auto loose = store->children(std::nullopt, project).at(1).id;
    ProjectsSectionView view(window, model, services.services(), selection, options());
    view.section().setExpanded(project, true);
    show(view.widget());
    ASSERT_EQ(view.shownRows(), (std::vector<std::string> { "Book", "  Drafts", "  loose.md" }));

    GValue payload = G_VALUE_INIT;
    g_value_init(&payload, G_TYPE_STRING);
    g_value_set_string(&payload, TreeDragPayload::payload(drafts).c_str());
    // A group dropped on itself is refused. The same row takes the file's payload just below,
    // which shows that the refusal was not for want of a drop target.
    EXPECT_FALSE(dropOn(view.rowWidget("Drafts"), &payload));
    g_value_set_string(&payload, TreeDragPayload::payload(loose).c_str());
    ASSERT_NE(view.rowWidget("Drafts"), nullptr);
    EXPECT_TRUE(dropOn(view.rowWidget("Drafts"), &payload));
    g_value_unset(&payload);
    settle();
    EXPECT_EQ(titles(project, drafts), std::vector<std::string> { "loose.md" });
    EXPECT_EQ(view.shownRows(), (std::vector<std::string> { "Book", "  Drafts", "    loose.md" }));
    // The move went through the shared undo manager, so one undo puts the file back beside the
    // group.
    undo.undo();
    settle();
    EXPECT_EQ(titles(project), (std::vector<std::string> { "Drafts", "loose.md" }));

    GValue text = G_VALUE_INIT;
    g_value_init(&text, G_TYPE_STRING);
    g_value_set_string(&text, "words from another program");
    // The whole library is compared before and after, so a change made anywhere by text that is no
    // payload would be noticed.
    auto before = libraryRows();
    EXPECT_FALSE(dropOn(view.rowWidget("Drafts"), &text));
    g_value_unset(&text);
    settle();
    EXPECT_EQ(libraryRows(), before);
}

TEST_F(SectionViewTest, FilesDroppedFromTheFileManagerOnAProjectRowAreAdded)
{
    auto project = *model.createProject("Book", nullptr);
    std::vector<std::filesystem::path> sheets;
    auto withSheet = options();
    // Stands in for the window's add-folder sheet: it notes the folder asked about and answers
    // with nothing, so no folder is added.
    withSheet.addFolder = [&](const AddFolderRequest& request, std::function<void(std::optional<Uuid>)> done) {
        sheets.push_back(request.url);
        done(std::nullopt);
    };
    ProjectsSectionView view(window, model, services.services(), selection, withSheet);
    show(view.widget());
    auto one = file("one.md");
    auto two = file("two.md");
    std::filesystem::create_directories(files / "Folder");
    GSList* list = nullptr;
    // Prepending reverses the order, so the dropped list reads one.md, Folder, two.md. The folder
    // lies between the files, and both files still have to be added in order.
    for (const auto& path : { two, (files / "Folder"), one })
        list = g_slist_prepend(list, g_file_new_for_path(path.c_str()));
    GValue value = G_VALUE_INIT;
    g_value_init(&value, GDK_TYPE_FILE_LIST);
    // The value takes over the list and its file objects, and unsetting it later frees them all.
    g_value_take_boxed(&value, list);
    EXPECT_TRUE(dropOn(view.rowWidget("Book"), &value));
    g_value_unset(&value);
    settle();
    EXPECT_EQ(titles(project), (std::vector<std::string> { "one.md", "two.md" }));
    EXPECT_EQ(sheets, std::vector<std::filesystem::path> { files / "Folder" });
    // With the hook set the folder goes to it, and the view's own request for a choice stays
    // empty.
    EXPECT_FALSE(view.prompts().folderChoice.get());
    EXPECT_EQ(view.shownRows(), (std::vector<std::string> { "Book", "  one.md", "  two.md" }));
}

// The type a drop target reads from a drag of `provider` made by another program: only the
// provider's formats as MIME types travel, and the receiving side turns them back into types.
GType typeReadFrom(GtkDropTarget* target, GdkContentProvider* provider)
{
    // The union call consumes the reference it is given, so `provided` is the one thing left to
    // release. The MIME type strings belong to it, which is why it is released last.
    GdkContentFormats* provided = gdk_content_formats_union_serialize_mime_types(gdk_content_provider_ref_formats(provider));
    gsize count = 0;
    const char* const* mimeTypes = gdk_content_formats_get_mime_types(provided, &count);
    GdkContentFormatsBuilder* builder = gdk_content_formats_builder_new();
    for (gsize index = 0; index < count; ++index)
        gdk_content_formats_builder_add_mime_type(builder, mimeTypes[index]);
    // Freeing the builder hands its formats on, and the deserialising call consumes those, so
    // neither is released by hand.
    GdkContentFormats* received = gdk_content_formats_union_deserialize_gtypes(gdk_content_formats_builder_free_to_formats(builder));
    // The result is the first of the target's types that the drag also offers, so the order in
    // which the target lists its types decides between a file list and text.
    GType type = gdk_content_formats_match_gtype(gtk_drop_target_get_formats(target), received);
    gdk_content_formats_unref(received);
    gdk_content_formats_unref(provided);
    return type;
}

TEST_F(SectionViewTest, ARowsDropTargetReadsFilesAsFilesAndTreeRowsAsTheirPayload)
{
    auto project = *model.createProject("Book", nullptr);
    ProjectsSectionView view(window, model, services.services(), selection, options());
    show(view.widget());
    auto* target = static_cast<GtkDropTarget*>(g_object_get_data(G_OBJECT(view.rowWidget("Book")), "ostrel-drop-target"));
    ASSERT_NE(target, nullptr);

    // A file manager's drag also offers the files' paths as plain text, which names no file as
    // a URI list does; the file list has to win.
    GFile* dragged = g_file_new_for_path(file("one.md").c_str());
    // The new list holds its own reference to the file, and the provider copies the value. The
    // local value and the reference to `dragged` can therefore be given up once the provider
    // exists.
    GdkFileList* list = gdk_file_list_new_from_array(&dragged, 1);
    // From here on this name hides the fixture's `files` in this test.
    GValue files = G_VALUE_INIT;
    g_value_init(&files, GDK_TYPE_FILE_LIST);
    g_value_take_boxed(&files, list);
    auto fromFileManager = GObjectPtr<GdkContentProvider>::adopt(gdk_content_provider_new_for_value(&files));
    g_value_unset(&files);
    g_object_unref(dragged);
    auto fromTree = GObjectPtr<GdkContentProvider>::adopt(
        gdk_content_provider_new_typed(G_TYPE_STRING, TreeDragPayload::payload(project).c_str()));

    // The cases borrow the providers, which the two smart pointers above keep alive through the
    // loop.
    const struct Case {
        const char* what;
        GdkContentProvider* provider;
        GType read;
    } cases[] = {
        { "files from a file manager", fromFileManager.get(), GDK_TYPE_FILE_LIST },
        { "a row of the tree", fromTree.get(), G_TYPE_STRING },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        EXPECT_EQ(typeReadFrom(target, each.provider), each.read);
    }
}

// Searches the widget itself and then its children depth first, giving the first popover menu
// found or null.
GtkWidget* findPopoverMenu(GtkWidget* widget)
{
    if (GTK_IS_POPOVER_MENU(widget))
        return widget;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (GtkWidget* found = findPopoverMenu(child))
            return found;
    }
    return nullptr;
}

TEST_F(SectionViewTest, ARightClickOpensTheRowsMenuWhoseItemsAct)
{
    auto project = *model.createProject("Book", nullptr);
    ProjectsSectionView view(window, model, services.services(), selection, options());
    show(view.widget());
    GtkWidget* row = view.rowWidget("Book");
    ASSERT_NE(row, nullptr);
    GtkGestureClick* click = nullptr;
    auto controllers = GObjectPtr<GListModel>::adopt(gtk_widget_observe_controllers(row));
    for (guint index = 0; index < g_list_model_get_n_items(controllers.get()); ++index) {
        auto controller = GObjectPtr<GObject>::adopt(G_OBJECT(g_list_model_get_item(controllers.get(), index)));
        // The row owns its controllers, so the bare pointer stays good after the adopted reference
        // is dropped at the end of each turn. If there were several click gestures the last would
        // be used.
        if (GTK_IS_GESTURE_CLICK(controller.get()))
            click = GTK_GESTURE_CLICK(controller.get());
    }
    ASSERT_NE(click, nullptr);
    // The signal is emitted on the gesture itself, at a point near the row's corner, so no mouse
    // button has to be simulated.
    g_signal_emit_by_name(click, "pressed", 1, 4.0, 4.0);
    settle();
    GtkWidget* popover = findPopoverMenu(view.widget());
    ASSERT_NE(popover, nullptr);
    // Shown with a size: a menu mapped without one is invisible and holds the pointer. The size
    // comes with the next frame, which a loaded machine may draw late.
    EXPECT_TRUE(MainLoop::runUntil([&] { return gtk_widget_get_width(popover) > 0; }, 100000, std::chrono::seconds(10)));
    EXPECT_TRUE(gtk_widget_get_mapped(popover));
    GMenuModel* menu = gtk_popover_menu_get_menu_model(GTK_POPOVER_MENU(popover));
    ASSERT_EQ(g_menu_model_get_n_items(menu), 2);
    // The menu's top level holds two sections, and the items are inside them. The link comes with
    // a reference, which is released after the count.
    GMenuModel* first = g_menu_model_get_item_link(menu, 0, G_MENU_LINK_SECTION);
    EXPECT_EQ(g_menu_model_get_n_items(first), 5);
    g_object_unref(first);
    // Runs the item by its action name, as choosing it would. The new group appears in the library
    // at once and the rename dialog opens with its name filled in.
    EXPECT_TRUE(gtk_widget_activate_action(popover, "row.item2", nullptr));
    settle();
    EXPECT_EQ(titles(project), std::vector<std::string> { "New Group" });
    EXPECT_NE(view.dialog(), nullptr);
    EXPECT_EQ(view.prompts().renameText.get(), "New Group");
}

TEST_F(SectionViewTest, TheRenameDialogRenamesAProjectAndEmptiesItsRequest)
{
    auto project = *model.createProject("Book", nullptr);
    ProjectsSectionView view(window, model, services.services(), selection, options());
    show(view.widget());
    view.prompts().startRenaming(project, TreeRename::Target::project, std::nullopt, "Book");
    settle();
    ASSERT_NE(view.dialog(), nullptr);
    // The typed name has spaces around it, and the project ends up as plain "Novel", so the ends
    // are trimmed on the way.
    view.prompts().renameText.set("  Novel ");
    adw_message_dialog_response(ADW_MESSAGE_DIALOG(view.dialog()), "rename");
    settle();
    EXPECT_EQ(model.projects.get().at(0).name, "Novel");
    EXPECT_FALSE(view.prompts().renaming.get());
    EXPECT_EQ(view.shownRows(), std::vector<std::string> { "Novel" });

    auto drafts = group("Drafts", project);
    model.addFiles({ { file("a.md"), std::nullopt } }, project, drafts, nullptr);
    // Setting the request is what opens the dialog. Cancelling empties the request and leaves the
    // group in the project.
    view.prompts().removing.set(TreeRemoval { drafts, TreeRemoval::Target::node, "Drafts", 1 });
    settle();
    ASSERT_NE(view.dialog(), nullptr);
    adw_message_dialog_response(ADW_MESSAGE_DIALOG(view.dialog()), "cancel");
    settle();
    EXPECT_FALSE(view.prompts().removing.get());
    EXPECT_EQ(titles(project), std::vector<std::string> { "Drafts" });
}

// The open window titled `title`; null when there is none.
GtkWindow* windowTitled(const std::string& title)
{
    GtkWindow* found = nullptr;
    auto* toplevels = gtk_window_get_toplevels();
    for (guint index = 0; index < g_list_model_get_n_items(toplevels); ++index) {
        // Each item read from the list comes with a reference, dropped at the end of the turn, so
        // the returned pointer is borrowed from GTK's own list of windows. With equal titles the
        // last one is returned.
        auto held = GObjectPtr<GtkWindow>::adopt(GTK_WINDOW(g_list_model_get_item(toplevels, index)));
        const char* shown = gtk_window_get_title(held.get());
        if (shown && title == shown)
            found = held.get();
    }
    return found;
}

// The first button below `widget` whose label is `label`; null when there is none.
GtkWidget* buttonLabelled(GtkWidget* widget, const std::string& label)
{
    if (GTK_IS_BUTTON(widget)) {
        // A button without a text label, such as one with only an icon, gives null here and is
        // passed over.
        const char* text = gtk_button_get_label(GTK_BUTTON(widget));
        if (text && label == text)
            return widget;
    }
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (auto* found = buttonLabelled(child, label))
            return found;
    }
    return nullptr;
}

TEST_F(SectionViewTest, WithoutTheWindowsIconPromptChangeIconShowsTheIconPicker)
{
    auto project = *model.createProject("Book", nullptr);
    ProjectsSectionView view(window, model, services.services(), selection, options());
    show(view.widget());
    // options() sets no icon hook, so the request is answered by the picker window the view opens
    // itself. The request stays set while the picker is open and is emptied by Cancel.
    view.prompts().changingIcon.set(IconTarget(model.projects.get().at(0)));
    settle();
    auto* picker = windowTitled("Icon for \u201CBook\u201D");
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(view.prompts().changingIcon.get());

    auto* cancel = buttonLabelled(GTK_WIDGET(picker), "Cancel");
    ASSERT_NE(cancel, nullptr);
    g_signal_emit_by_name(cancel, "clicked");
    settle();
    EXPECT_FALSE(view.prompts().changingIcon.get());
    EXPECT_EQ(windowTitled("Icon for \u201CBook\u201D"), nullptr);
    // Cancelling leaves the project as it was, still without an icon.
    EXPECT_EQ(model.projects.get().at(0).id, project);
    EXPECT_EQ(model.projects.get().at(0).icon, std::nullopt);
}

TEST_F(SectionViewTest, TheListsRenameInProjectAlertAndRelinkDialog)
{
    auto project = *model.createProject("Book", nullptr);
    model.addFiles({ { file("notes.md"), std::nullopt } }, project, std::nullopt, nullptr);
    // A copy of the node as it was before the rename; the relinking below still uses its pointer
    // id, which the new title does not alter.
    auto entry = store->children(std::nullopt, project).at(0);
    LibraryMenuPrompts prompts(model, &undo);
    LibraryMenuPromptsView view(window, prompts);
    view.renameInProject(entry);
    ASSERT_NE(view.dialog(), nullptr);
    EXPECT_STREQ(adw_message_dialog_get_heading(view.dialog()), "Rename in Project");
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(view.renameField())), "notes.md");
    // The spaces around the name are dropped, as in the project's rename dialog.
    gtk_editable_set_text(GTK_EDITABLE(view.renameField()), " Chapter ");
    adw_message_dialog_response(view.dialog(), "rename");
    settle();
    EXPECT_EQ(titles(project), std::vector<std::string> { "Chapter" });

    auto first = file("moved.md");
    view.relink(*entry.pointerID, files.path());
    ASSERT_NE(view.picker(), nullptr);
    EXPECT_STREQ(gtk_native_dialog_get_title(view.picker()->native()), "Relink");
    EXPECT_STREQ(gtk_file_chooser_native_get_accept_label(GTK_FILE_CHOOSER_NATIVE(view.picker()->native())), "Relink");
    // Answers the file dialog without a person. Two paths are given and the pointer follows the
    // first one.
    view.picker()->answer(std::vector<std::filesystem::path> { first, file("other.md") });
    settle();
    EXPECT_EQ(store->paths().at(*entry.pointerID), first.string());
}

TEST_F(SectionViewTest, FoldersTabShowsTheFolderTreeAndSelectsFolders)
{
    auto project = *model.createProject("Book", nullptr);
    model.addFiles({ { files.write("Notes/A/a.md", "a"), std::nullopt }, { files.write("Notes/B/b.md", "b"), std::nullopt } },
        project, std::nullopt, nullptr);
    // The two files lie in Notes/A and Notes/B, so the tree has one root with the folders A and B
    // under it.
    FoldersSectionView view(window, model, services.services(), selection);
    show(view.widget());
    auto rows = view.shownRows();
    // The root starts closed, hence one row. Its title is reused below instead of being spelled
    // out.
    ASSERT_EQ(rows.size(), 1u);
    auto tree = view.section().tree();
    view.section().setExpanded(tree->roots.at(0).id, true);
    settle();
    EXPECT_EQ(view.shownRows(), (std::vector<std::string> { rows[0], "  A", "  B" }));
    view.chooseRow("B");
    settle();
    EXPECT_EQ(selection.get(), tree->roots.at(0).folders.at(1).id);
    EXPECT_EQ(model.chosenFolderPath(*selection.get()), (files / "Notes/B").string());
    EXPECT_TRUE(lit(view.rowWidget("B")));

    // A change of the library that lands as a row is chosen makes the list anew before the
    // choice reaches the window: the row chosen last is lit once it has.
    const auto folderA = tree->roots.at(0).folders.at(0).id;
    // The index and id read from the earlier tree are compared again after this change, so a
    // folder's id has to stay the same when the tree is made anew.
    model.addFiles({ { files.write("Notes/A/c.md", "c"), std::nullopt } }, project, std::nullopt, nullptr);
    view.chooseRow("A");
    settle();
    EXPECT_EQ(selection.get(), folderA);
    EXPECT_TRUE(lit(view.rowWidget("A"))) << "the row chosen last is lit";
    EXPECT_FALSE(lit(view.rowWidget("B")));

    // Chosen elsewhere in the window: a folder the list shows lights its row; anything else lights none.
    selection.set(tree->roots.at(0).folders.at(1).id);
    settle();
    EXPECT_TRUE(lit(view.rowWidget("B")));
    EXPECT_FALSE(lit(view.rowWidget("A")));
    // A project is no folder of this list, so selecting it has to put out the lit row instead of
    // leaving the old one.
    selection.set(project);
    settle();
    EXPECT_FALSE(lit(view.rowWidget("A")));
    EXPECT_FALSE(lit(view.rowWidget("B")));
}

// A file of a watched folder in the Folders tab opens on a click and is never lit.
TEST_F(SectionViewTest, FoldersTabOpensAWatchedFolderFileWithoutLightingIt)
{
    auto project = *model.createProject("Book", nullptr);
    model.addFiles({ { files.write("Notes/A/a.md", "a"), std::nullopt } }, project, std::nullopt, nullptr);
    files.write("Notes/W/w.md", "# w\n");
    store->addWatchedFolder(files / "Notes/W", project, std::nullopt);
    model.reloadProjects();
    // Index 1: a.md was added first, and the watched folder follows it.
    auto folderPointer = *store->children(std::nullopt, project).at(1).pointerID;
    // The scan is started by the test and not awaited here; the wait below looks for its effect in
    // the tree.
    auto scan = startDetached(model.scanFolder(folderPointer, {}));
    FoldersSectionView view(window, model, services.services(), selection);
    show(view.widget());
    // The tree holds the folder's file once the model knows both the folder's listing and where
    // the folder lies, which come in their own time.
    auto isW = [](const LibraryDocument& file) { return file.name == "w.md"; };
    // Searches folders at every depth. The lambda has to call itself, which it can do through the
    // named std::function it captures by reference.
    std::function<bool(const std::vector<FolderTree::Folder>&)> holdsW = [&](const auto& folders) {
        return std::ranges::any_of(folders, [&](const FolderTree::Folder& folder) {
            return std::ranges::any_of(folder.files, isW) || holdsW(folder.folders);
        });
    };
    ASSERT_TRUE(MainLoop::runUntil(
        [&] {
            // Fetches the tree anew on each try, since one taken before the scan ended would not
            // gain the file.
            auto shown = view.section().tree();
            return std::ranges::any_of(shown->files, isW) || holdsW(shown->roots);
        },
        100000, std::chrono::seconds(20)));
    auto tree = view.section().tree();
    // Opens each folder at every depth, so the file's row is listed wherever in the tree its
    // folder lies.
    std::function<void(const std::vector<FolderTree::Folder>&)> expand = [&](const auto& folders) {
        for (const auto& folder : folders) {
            view.section().setExpanded(folder.id, true);
            expand(folder.folders);
        }
    };
    expand(tree->roots);
    // The rows appear some turns after the folders are opened. A timeout is caught by the
    // assertion that follows, which prints the rows there are.
    MainLoop::runUntil([&] { return view.rowWidget("w.md") != nullptr; }, 100000, std::chrono::seconds(20));
    ASSERT_NE(view.rowWidget("w.md"), nullptr) << ::testing::PrintToString(view.shownRows());

    EXPECT_TRUE(click(view.rowWidget("a.md"))) << "a registered document's row is chosen in the list";
    EXPECT_FALSE(click(view.rowWidget("w.md"))) << "the list does not light the watched folder's file";
    ASSERT_TRUE(selection.get());
    EXPECT_EQ(store->paths().at(*selection.get()), (files / "Notes/W/w.md").string()) << "the click opens the file";

    // The keyboard reaches the file as any row of the list, lighting it not, and Enter opens it.
    ASSERT_TRUE(view.shownRows().back().ends_with("w.md")) << ::testing::PrintToString(view.shownRows());
    // Puts the choice back on a.md, so the End key has a lit row to leave unchanged.
    EXPECT_TRUE(click(view.rowWidget("a.md")));
    ASSERT_TRUE(gtk_widget_grab_focus(itemOf(view.rowWidget("a.md"))));
    // End goes to the last row, and the check above made sure that this is w.md.
    EXPECT_TRUE(key(GDK_KEY_End));
    EXPECT_TRUE(holdsKeyboard(view.rowWidget("w.md")));
    EXPECT_FALSE(lit(view.rowWidget("w.md")));
    EXPECT_TRUE(lit(view.rowWidget("a.md"))) << "the chosen row stays chosen";
    // The library changes, and the list is made anew: the chosen row is lit again.
    model.addFiles({ { files.write("Notes/A/b.md", "b"), std::nullopt } }, project, std::nullopt, nullptr);
    settle();
    ASSERT_NE(view.rowWidget("b.md"), nullptr) << ::testing::PrintToString(view.shownRows());
    EXPECT_TRUE(lit(view.rowWidget("a.md"))) << "the chosen row is lit again after the list is made anew";
    // Puts the keyboard on the file's item directly, since the list has been made anew since the
    // last key.
    ASSERT_TRUE(gtk_widget_grab_focus(itemOf(view.rowWidget("w.md"))));
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(gtk_widget_get_parent(view.rowWidget("w.md")))),
        GTK_ACCESSIBLE_ROLE_TREE_ITEM);
    // The earlier click had already opened this file. Clearing the selection first means that only
    // the Enter key can bring it back.
    selection.set(std::nullopt);
    EXPECT_TRUE(key(GDK_KEY_Return));
    ASSERT_TRUE(selection.get());
    EXPECT_EQ(store->paths().at(*selection.get()), (files / "Notes/W/w.md").string()) << "Enter opens the file";
}

}
}
