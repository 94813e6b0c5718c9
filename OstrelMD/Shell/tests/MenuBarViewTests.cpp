/*
 * Tests the menu bar as GTK draws it, together with the edit commands behind its items. The
 * fixture builds the command tables once per test, turns them into the application's menu, and
 * gives each window a binder that installs its window commands as actions. Tests then look for
 * items in the live widget tree, or run commands against whatever has the focus. Most of the later
 * checks are about undo: a focused editor and the window's `UndoManager` each hold steps, and the
 * newer step is to be undone first, whether it is asked for through the menu or the keys.
 */
#include <Shell/CommandBinder.h>
#include <Shell/FocusedEditing.h>
#include <Shell/MenuBar.h>
#include <Shell/MenuBarFollower.h>
#include <DocumentView/RichPromptDialog.h>
#include <Shell/ShellCommands.h>

#include <Focus/FocusedAction.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKit/UndoManager.h>
#include <PlatformKitTesting/MainLoopRun.h>
#include <PlatformKitTesting/TemporaryFolder.h>
#include <RenderKit/ReaderWebView.h>
#include <RenderKit/RichTextWebView.h>

#include <adwaita.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace ostrel;

namespace {

struct MenuBarViewFixture : ::testing::Test {
    static void SetUpTestSuite()
    {
        gtk_init();
        adw_init();
    }

    MenuBarViewFixture()
    {
        // An application of its own per test: a second one under the same id shows no menu bar.
        static int count = 0;
        // The counter is raised before use, so the ids end in 1, 2, 3 and so on within one run of
        // the program.
        std::string id = "org.ostrelmd.MenuBarViewTests" + std::to_string(++count);
        application = adoptGObject(gtk_application_new(id.c_str(), G_APPLICATION_NON_UNIQUE));
        // The menu bar can be set on an application only after it has been registered.
        g_application_register(G_APPLICATION(application.get()), nullptr, nullptr);
        // These tests read titles and use window commands, so the two callbacks do nothing and the
        // other targets are null.
        tables = shellCommandTables(ShellCommandTargets { [](Scene) { }, [] { }, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr });
        menuBar = std::make_unique<MenuBarModel>(tables);
        gtk_application_set_menubar(application.get(), G_MENU_MODEL(menuBar->menu()));
    }

    ~MenuBarViewFixture() override
    {
        // The destructor body runs before any member goes, so the windows are closed and pending
        // work is done while the binders and the menu model still exist.
        for (auto* window : windows)
            gtk_window_destroy(window);
        MainLoop::runPending();
    }

    // A window of the application showing the menu bar, with its own commands over `values`.
    GtkWindow* openWindow(FocusedValues& values)
    {
        auto* window = GTK_WINDOW(gtk_application_window_new(application.get()));
        // Asks the window to draw the menu bar itself, which puts the bar into the widget tree
        // that the tests search.
        gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);
        // The window is the action map, so its commands are reached with the "win." prefix, as in
        // "win.toggle-outline".
        binders.push_back(std::make_unique<CommandBinder>(G_ACTION_MAP(window), CommandScope::window, tables, &values));
        gtk_window_present(window);
        windows.push_back(window);
        // Lets GTK finish the work queued by presenting the window before a test searches it.
        MainLoop::runPending();
        return window;
    }

    // Members are destroyed from the bottom up: the binders go before the menu model, the tables
    // both were built from, and the application.
    GObjectPtr<GtkApplication> application;
    std::vector<CommandTable> tables;
    std::unique_ptr<MenuBarModel> menuBar;
    std::vector<std::unique_ptr<CommandBinder>> binders;
    std::vector<GtkWindow*> windows;
};

// Visits a widget before its children, and siblings in order. The next sibling is read after the
// visit returns, so a visitor must not take widgets out of the tree.
void walk(GtkWidget* widget, const std::function<void(GtkWidget*)>& visit)
{
    visit(widget);
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        walk(child, visit);
}

GtkWidget* findByType(GtkWidget* root, const char* typeName)
{
    GtkWidget* found = nullptr;
    walk(root, [&](GtkWidget* widget) {
        // The walk does not stop early, so this check on `found` keeps the first match, and a
        // later one cannot replace it.
        if (!found && g_strcmp0(G_OBJECT_TYPE_NAME(widget), typeName) == 0)
            found = widget;
    });
    return found;
}

// The text of every item the menu bar's menus draw, submenus included.
std::vector<std::string> drawnItems(GtkWidget* menuBar)
{
    std::vector<std::string> texts;
    walk(menuBar, [&](GtkWidget* widget) {
        // GTK keeps this widget type private, so it is recognised by its type name and its text is
        // read as a property.
        if (g_strcmp0(G_OBJECT_TYPE_NAME(widget), "GtkModelButton") != 0)
            return;
        char* text = nullptr;
        g_object_get(widget, "text", &text, nullptr);
        if (text)
            texts.emplace_back(text);
        // Reading a string property yields a copy that the caller must free. Freeing null is
        // harmless, so this also covers an item without text.
        g_free(text);
    });
    return texts;
}

// The titles the tables give the menus' items with no window in front.
std::set<std::string> tableTitles(const std::vector<CommandTable>& tables)
{
    std::set<std::string> titles;
    // A `std::function` and not a plain lambda variable, because the body has to call itself for
    // submenus.
    std::function<void(const std::vector<MenuBarItem>&)> add = [&](const std::vector<MenuBarItem>& items) {
        for (const auto& item : items) {
            // Taken for entries that open a submenu too, so the set holds their titles as well as
            // those of the items inside.
            titles.insert(item.title);
            // Null stands for no window's values, which gives the sections as they are when
            // nothing is in front.
            for (const auto& section : item.sectionsFor(nullptr))
                add(section);
        }
    };
    for (const auto& table : tables) {
        for (const auto& section : table.sections)
            add(section.items);
    }
    return titles;
}

}

TEST_F(MenuBarViewFixture, TheMenuBarDrawsEveryMenuWithItsItems)
{
    FocusedValues values;
    auto* window = openWindow(values);
    GtkWidget* bar = findByType(GTK_WIDGET(window), "GtkPopoverMenuBar");
    ASSERT_NE(bar, nullptr) << "the window shows the application's menu bar";

    std::vector<std::string> menus;
    walk(bar, [&](GtkWidget* widget) {
        // The visitor looks at the direct children of a bar item, so labels deeper inside its menu
        // are not mistaken for menu names.
        if (g_strcmp0(G_OBJECT_TYPE_NAME(widget), "GtkPopoverMenuBarItem") != 0)
            return;
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
            if (GTK_IS_LABEL(child))
                menus.emplace_back(gtk_label_get_text(GTK_LABEL(child)));
        }
    });
    // A vector in walk order, so the order of the menus is checked along with their names.
    EXPECT_EQ(menus, (std::vector<std::string> { "File", "Edit", "View", "Format", "Go", "Help" }));

    auto drawn = drawnItems(bar);
    std::set<std::string> drawnSet(drawn.begin(), drawn.end());
    // Checked in one direction: each title from the tables must be drawn, while the bar may draw
    // more than that.
    for (const auto& title : tableTitles(tables)) {
        // Submenu entries are drawn by their title too; the menus' own names are above.
        EXPECT_TRUE(drawnSet.contains(title)) << title;
    }
}

TEST_F(MenuBarViewFixture, TheDrawnTitlesFollowTheActiveWindow)
{
    FocusedValues values;
    bool outline = true;
    // The binding reads and writes the local flag, so running the command shows directly in
    // `outline`, and the title can be compared with it.
    values.publish(FocusedKey::outlineShown, FocusedBinding<bool> { [&] { return outline; }, [&](bool shown) { outline = shown; } });
    auto* window = openWindow(values);
    // Finds the values for a window the follower asks about. Another window gets null, which means
    // no values.
    MenuBarFollower follower(application.get(), *menuBar, [&](GtkWindow* asked) { return asked == window ? &values : nullptr; });
    follower.update();
    GtkWidget* bar = findByType(GTK_WIDGET(window), "GtkPopoverMenuBar");
    ASSERT_NE(bar, nullptr);
    auto shows = [&](const char* title) {
        // Walks the bar afresh on each call, so a title is judged by what is drawn now, not by
        // widgets found earlier.
        auto drawn = drawnItems(bar);
        return std::find(drawn.begin(), drawn.end(), title) != drawn.end();
    };
    EXPECT_TRUE(shows("Hide Outline"));

    EXPECT_TRUE(gtk_widget_activate_action(GTK_WIDGET(window), "win.toggle-outline", nullptr));
    // The window tells the menus its flag changed.
    values.refresh();
    MainLoop::runPending();
    EXPECT_FALSE(outline);
    EXPECT_TRUE(shows("Show Outline"));
    // The new title must replace the old one. Finding both would mean that an item was added and
    // not renamed.
    EXPECT_FALSE(shows("Hide Outline"));
}

TEST_F(MenuBarViewFixture, TheLinkPromptShowsItsFieldsAndInsertsTheAnswer)
{
    FocusedValues values;
    auto* window = openWindow(values);
    std::vector<std::string> inserted;
    // Joins kind, address and text into one string, so a single comparison covers all that the
    // model passed on.
    RichPromptModel model([&](RichPrompt::Kind kind, const std::string& address, const std::string& text) {
        inserted.push_back((kind == RichPrompt::Kind::image ? "image " : "link ") + address + " [" + text + "]");
    });
    RichPromptDialog dialog(window, model);
    // No dialog exists until the model holds a request. It is gone again once the request has been
    // answered.
    EXPECT_EQ(dialog.dialog(), nullptr);

    model.prompt().set(RichPrompt { Uuid::random(), RichPrompt::Kind::image });
    MainLoop::runPending();
    ASSERT_NE(dialog.dialog(), nullptr);
    EXPECT_STREQ(adw_message_dialog_get_heading(dialog.dialog()), "Insert Image");
    EXPECT_STREQ(adw_message_dialog_get_body(dialog.dialog()), "A path such as images/photo.png is read beside this document.");
    EXPECT_STREQ(gtk_entry_get_placeholder_text(GTK_ENTRY(dialog.addressField())), "Address or file path");
    EXPECT_STREQ(gtk_entry_get_placeholder_text(GTK_ENTRY(dialog.textField())), "Description");

    // The blanks around the path test the trimming: "  images/photo.png " arrives as
    // "images/photo.png", and the untouched text field gives the empty brackets.
    gtk_editable_set_text(dialog.addressField(), "  images/photo.png ");
    adw_message_dialog_response(dialog.dialog(), "insert");
    MainLoop::runPending();
    EXPECT_EQ(inserted, (std::vector<std::string> { "image images/photo.png []" }));
    EXPECT_EQ(dialog.dialog(), nullptr);
    EXPECT_FALSE(model.isPresented());

    model.prompt().set(RichPrompt { Uuid::random(), RichPrompt::Kind::link });
    MainLoop::runPending();
    ASSERT_NE(dialog.dialog(), nullptr);
    EXPECT_STREQ(adw_message_dialog_get_heading(dialog.dialog()), "Insert Link");
    EXPECT_STREQ(gtk_editable_get_text(dialog.addressField()), "") << "a new request starts empty";
    gtk_editable_set_text(dialog.addressField(), "https://example.org");
    adw_message_dialog_response(dialog.dialog(), "cancel");
    MainLoop::runPending();
    // Cancelling adds nothing, so the one entry is still the image from before, although an
    // address had been typed.
    EXPECT_EQ(inserted.size(), 1u);
    EXPECT_FALSE(model.isPresented());
}

TEST_F(MenuBarViewFixture, EditCommandsActOnTheFocusedTextField)
{
    FocusedValues values;
    auto* window = openWindow(values);
    auto* entry = gtk_entry_new();
    gtk_window_set_child(window, entry);
    gtk_editable_set_text(GTK_EDITABLE(entry), "some words");
    MainLoop::runPending();
    ASSERT_TRUE(gtk_widget_grab_focus(entry));
    // Asks just for some focus, because an entry passes the focus to a text widget inside it and
    // is not the focus widget itself.
    ASSERT_NE(gtk_window_get_focus(window), nullptr);

    runEditCommand(window, EditCommand::selectAll);
    int start = 0;
    int end = 0;
    EXPECT_TRUE(gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), &start, &end));
    EXPECT_EQ(start, 0);
    // "some words" has 4 + 1 + 5 = 10 characters, so the selection runs from 0 to 10.
    EXPECT_EQ(end, 10);

    runEditCommand(window, EditCommand::cut);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "");
    runEditCommand(window, EditCommand::undo);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "some words");

    // A window without focus, or none at all, is left alone.
    runEditCommand(nullptr, EditCommand::paste);
}

// The rich-text editor's page makes most of its steps itself, which the browser's own undo list
// never holds: Undo and Redo from the menu go through the page's history, step by step.
// A window's undo list whose steps rename a file, as the window's file commands do.
struct RenamedFile {
    explicit RenamedFile(std::string start)
        : name(std::move(start))
    {
    }
    // The undo steps capture `this`, so a copy would carry steps that rename the original. Copying
    // is therefore ruled out.
    RenamedFile(const RenamedFile&) = delete;
    RenamedFile& operator=(const RenamedFile&) = delete;

    // One step of its own, named "Rename".
    void renameTo(std::string to)
    {
        // The name is given while the group is open, so that it belongs to this step. Both calls
        // are needed for the step to be closed and undone as one.
        undo.beginUndoGrouping();
        rename(std::move(to));
        undo.setActionName("Rename");
        undo.endUndoGrouping();
    }

    UndoManager undo;
    std::string name;

private:
    void rename(std::string to)
    {
        // Puts the new name in place and keeps the old one for the inverse step in one go.
        auto previous = std::exchange(name, std::move(to));
        // Undoing runs this same method, which registers the way back and so provides the redo.
        // From "heron.md" to "egret.md", undo calls `rename("heron.md")`, and that call registers
        // a return to "egret.md".
        undo.registerUndo([this, previous] { rename(previous); });
    }
};

TEST_F(MenuBarViewFixture, UndoAndRedoWalkTheRichTextPagesOwnStepsUnlessTheWindowsIsNewer)
{
    FocusedValues values;
    auto* window = openWindow(values);
    RichTextWebView editor;
    gtk_window_set_child(window, editor.widget());
    // Generous, for a machine busy with other tests.
    constexpr std::chrono::seconds pageWait { 90 };
    auto& page = editor.controller();
    // The page loads while the main loop runs, and it must be ready before text can be loaded into
    // it or keys typed.
    ASSERT_TRUE(ostrel::testing::iterateMainLoopUntil([&] { return page.isReady(); }, pageWait));
    // A reading that yields no value counts as empty text, so a comparison fails and the polling
    // goes on.
    auto markdown = [&] { return ostrel::testing::runOnMainLoop(page.markdown(), pageWait).value_or(""); };
    auto reaches = [&](const std::string& wanted) {
        // Edits reach the page asynchronously, so the text is read again and again until it
        // matches or the wait runs out.
        return ostrel::testing::iterateMainLoopUntil([&] { return markdown() == wanted; }, pageWait);
    };
    ostrel::testing::runOnMainLoop(page.load("Heron\n"), pageWait);
    ASSERT_TRUE(gtk_widget_grab_focus(editor.widget()));
    // The menu turns Undo and Redo on only while the page's own history holds a step for them.
    UndoManager noWindowSteps;
    auto possible = [&] {
        // Uses a window list that holds no steps, so both flags can come from the page's own
        // history alone.
        auto shown = undoMenuTitles(window, &noWindowSteps);
        return std::pair { shown.canUndo, shown.canRedo };
    };
    auto becomes = [&](std::pair<bool, bool> wanted) {
        return ostrel::testing::iterateMainLoopUntil([&] { return possible() == wanted; }, pageWait);
    };
    EXPECT_EQ(possible(), std::pair(false, false)) << "a page just given its text has nothing to undo or redo";
    // Typing, a heading made of it, more typing: three steps, each of the page's own making.
    std::vector<std::string> states { markdown() };
    // Runs one step, waits until the text differs from the last recorded state, then records the
    // new one. A step given to it must therefore change the text. The assertion leaves this lambda
    // and not the whole test.
    auto act = [&](Task<> step) {
        ostrel::testing::runOnMainLoop(std::move(step), pageWait);
        ASSERT_TRUE(ostrel::testing::iterateMainLoopUntil([&] { return markdown() != states.back(); }, pageWait));
        states.push_back(markdown());
    };
    act(page.type({ { TypedKeys::Key::Kind::text, "Kite " } }));
    EXPECT_TRUE(becomes({ true, false })) << "typed, nothing undone yet";
    act(page.perform("heading", nlohmann::json { { "level", 2 } }));
    act(page.type({ { TypedKeys::Key::Kind::text, "Wren " } }));

    // Four states are recorded, the loaded text and three steps, so the index runs 3, 2, 1. The
    // last undo lands on state 0, where `index > 1` is false and Undo must be off.
    for (auto index = states.size() - 1; index > 0; --index) {
        runEditCommand(window, EditCommand::undo);
        EXPECT_TRUE(reaches(states[index - 1])) << "undo back to " << states[index - 1] << ", still " << markdown();
        EXPECT_TRUE(becomes({ index > 1, true })) << "undone back to " << states[index - 1];
    }
    for (std::size_t index = 1; index < states.size(); ++index) {
        runEditCommand(window, EditCommand::redo);
        EXPECT_TRUE(reaches(states[index])) << "redo on to " << states[index] << ", still " << markdown();
        // Redo stays possible until the last state: with four states, indexes 1 and 2 still have
        // one ahead and index 3 has none.
        EXPECT_TRUE(becomes({ true, index + 1 < states.size() })) << "redone on to " << states[index];
    }

    // A window step newer than the page's typing (a rename made while the page is shown) is
    // named by the menu and undone first, from the menu and the keys alike; typing again gives
    // Undo back to the page.
    RenamedFile file("heron.md");
    auto& undo = file.undo;
    auto& name = file.name;
    auto titles = [&] {
        auto shown = undoMenuTitles(window, &undo);
        return std::vector<std::string> { shown.undo, shown.redo };
    };
    // What follows compares the page with the window's list, so it means something only while the
    // page is the focused editor.
    ASSERT_EQ(focusedRichTextEditor(window), &page);
    EXPECT_EQ(titles(), (std::vector<std::string> { "Undo", "Redo" })) << "no window step yet";
    file.renameTo("egret.md");
    EXPECT_EQ(titles(), (std::vector<std::string> { "Undo Rename", "Redo" }));
    // Passing the window's list lets the command choose between it and the page. The rename came
    // after the typing, so the rename is undone.
    runEditCommand(window, EditCommand::undo, &undo);
    EXPECT_EQ(name, "heron.md");
    EXPECT_EQ(titles(), (std::vector<std::string> { "Undo", "Redo Rename" }));
    runEditCommand(window, EditCommand::redo, &undo);
    EXPECT_EQ(name, "egret.md");
    // The result tells whether the window took the key. True means that its step was undone and
    // the page must not act on the key too.
    EXPECT_TRUE(undoKeyForWindow(window, EditCommand::undo, &undo)) << "the key, which the page answers first, takes the newer step";
    EXPECT_EQ(name, "heron.md");
    EXPECT_TRUE(undoKeyForWindow(window, EditCommand::redo, &undo));
    EXPECT_EQ(name, "egret.md");
    EXPECT_EQ(markdown(), states.back()) << "the page's text is left alone";

    act(page.type({ { TypedKeys::Key::Kind::text, "Tern " } }));
    // Polled, because the news of the typing reaches this side after the text itself has changed.
    EXPECT_TRUE(ostrel::testing::iterateMainLoopUntil([&] { return titles()[0] == "Undo"; }, pageWait));
    EXPECT_FALSE(undoKeyForWindow(window, EditCommand::undo, &undo)) << "newer typing keeps the key";
    runEditCommand(window, EditCommand::undo, &undo);
    // There are five states now, so `size() - 2` is index 3, the text before "Tern " was typed.
    EXPECT_TRUE(reaches(states[states.size() - 2])) << "the newest typing was undone, still " << markdown();
    EXPECT_EQ(name, "egret.md");
    // Once the page has nothing left of its own to undo, the rename is next again.
    for (auto index = states.size() - 2; index > 0; --index) {
        // Continues from index 3 down to state 0. The rename is passed over on the way, as the
        // page still has steps, and the name checked below is unchanged.
        runEditCommand(window, EditCommand::undo, &undo);
        EXPECT_TRUE(reaches(states[index - 1])) << "undo back to " << states[index - 1] << ", still " << markdown();
    }
    EXPECT_EQ(name, "egret.md");
    EXPECT_TRUE(ostrel::testing::iterateMainLoopUntil([&] { return titles()[0] == "Undo Rename"; }, pageWait));
    runEditCommand(window, EditCommand::undo, &undo);
    EXPECT_EQ(name, "heron.md");
    // Undoing the rename leaves the page at its first text, so the two histories do not disturb
    // each other.
    EXPECT_EQ(markdown(), states.front());

    // Typing after an undo ends what could be redone; a text loaded anew has no history.
    EXPECT_TRUE(becomes({ false, true }));
    act(page.type({ { TypedKeys::Key::Kind::text, "Ibis " } }));
    EXPECT_TRUE(becomes({ true, false })) << "new typing after an undo";
    // Takes the new typing back, so there is something to redo when the load below has to clear
    // it.
    runEditCommand(window, EditCommand::undo);
    EXPECT_TRUE(becomes({ false, true }));
    ostrel::testing::runOnMainLoop(page.load("Heron\n"), pageWait);
    EXPECT_TRUE(becomes({ false, false })) << "a load starts the history afresh";
}

// Undo and Redo reach the window's own undo list unless the focus is in a control that edits
// text and keeps its own: a rename undone from the menu while the list has the focus.
TEST_F(MenuBarViewFixture, UndoGoesToTheWindowUnlessTheFocusedControlEditsText)
{
    FocusedValues values;
    auto* window = openWindow(values);
    auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    auto* button = gtk_button_new_with_label("Row");
    auto* entry = gtk_entry_new();
    auto* label = gtk_label_new("read only");
    // A plain label cannot take the focus. Being selectable lets it do so, which is what this case
    // needs.
    gtk_label_set_selectable(GTK_LABEL(label), TRUE);
    gtk_box_append(GTK_BOX(box), button);
    gtk_box_append(GTK_BOX(box), entry);
    gtk_box_append(GTK_BOX(box), label);
    gtk_window_set_child(window, box);
    MainLoop::runPending();

    RenamedFile file("gamma.md");
    // Leaves exactly one step in the window's list: undo gives "gamma.md" and redo gives
    // "alpha.md" again.
    file.renameTo("alpha.md");
    auto& undo = file.undo;
    auto& name = file.name;
    ASSERT_EQ(name, "alpha.md");
    auto titles = [&] {
        auto shown = undoMenuTitles(window, &undo);
        return std::vector<std::string> { shown.undo, shown.redo };
    };
    auto possible = [&] {
        auto shown = undoMenuTitles(window, &undo);
        return std::pair { shown.canUndo, shown.canRedo };
    };

    ASSERT_TRUE(gtk_widget_grab_focus(button));
    EXPECT_EQ(titles(), (std::vector<std::string> { "Undo Rename", "Redo" }));
    EXPECT_EQ(possible(), std::pair(true, false)) << "nothing to redo yet";
    runEditCommand(window, EditCommand::undo, &undo);
    EXPECT_EQ(name, "gamma.md");
    // The name moves from one title to the other with the step, and the side that has no step
    // falls back to the bare word.
    EXPECT_EQ(titles(), (std::vector<std::string> { "Undo", "Redo Rename" }));
    EXPECT_EQ(possible(), std::pair(false, true));
    runEditCommand(window, EditCommand::redo, &undo);
    EXPECT_EQ(name, "alpha.md");
    // Nothing left to redo: nothing happens.
    runEditCommand(window, EditCommand::redo, &undo);
    EXPECT_EQ(name, "alpha.md");

    // A selectable label edits nothing: the window's list still answers.
    ASSERT_TRUE(gtk_widget_grab_focus(label));
    runEditCommand(window, EditCommand::undo, &undo);
    EXPECT_EQ(name, "gamma.md");
    // Puts the rename back, so that the text field below is tried while the window has a step it
    // could wrongly undo.
    runEditCommand(window, EditCommand::redo, &undo);

    // A text field undoes its own typing and leaves the window's list alone.
    gtk_editable_set_text(GTK_EDITABLE(entry), "typed");
    ASSERT_TRUE(gtk_widget_grab_focus(entry));
    EXPECT_EQ(titles(), (std::vector<std::string> { "Undo", "Redo" })) << "the field's own list has no names";
    EXPECT_EQ(possible(), std::pair(true, true)) << "the field decides for itself";
    // Selecting all and cutting makes an edit in the field's own history, which the undo below
    // must restore without touching the file name.
    runEditCommand(window, EditCommand::selectAll, &undo);
    runEditCommand(window, EditCommand::cut, &undo);
    ASSERT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "");
    runEditCommand(window, EditCommand::undo, &undo);
    EXPECT_EQ(name, "alpha.md");
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "typed");

    // A text view says what its own list holds.
    auto* view = gtk_text_view_new();
    gtk_box_append(GTK_BOX(box), view);
    MainLoop::runPending();
    ASSERT_TRUE(gtk_widget_grab_focus(view));
    EXPECT_EQ(possible(), std::pair(true, false)) << "a new view has nothing to undo: the window's rename is next";
    auto* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    // The user action joins the insertion into one step, so a single undo of the buffer takes all
    // of "written" back.
    gtk_text_buffer_begin_user_action(buffer);
    gtk_text_buffer_insert_at_cursor(buffer, "written", -1);
    gtk_text_buffer_end_user_action(buffer);
    // The same pair as before for another reason: Undo now stands for the typing in the view, and
    // there is still nothing to redo.
    EXPECT_EQ(possible(), std::pair(true, false));
    gtk_text_buffer_undo(buffer);
    // Redo comes from the view, which can bring "written" back, while Undo comes from the window.
    // The two flags need not have the same source.
    EXPECT_EQ(possible(), std::pair(true, true)) << "the typing undone, the window's rename is next again";

    // Without a focus the window's list still answers; without a list nothing happens.
    gtk_window_set_focus(window, nullptr);
    EXPECT_EQ(titles(), (std::vector<std::string> { "Undo Rename", "Redo" }));
    // Without a focus and without a list there is nothing to describe, so the result equals a
    // default one.
    EXPECT_EQ(undoMenuTitles(window, nullptr), UndoMenuTitles {});
    runEditCommand(window, EditCommand::undo, &undo);
    EXPECT_EQ(name, "gamma.md");
    // The rename could be redone at this point, but with a null list the command has nowhere to
    // find it.
    runEditCommand(window, EditCommand::redo, nullptr);
    EXPECT_EQ(name, "gamma.md");

    // A text view typed into before the window's newest step leaves that step to the window, as
    // one list would; typing again gives Undo back to the text.
    auto* notes = gtk_text_view_new();
    gtk_box_append(GTK_BOX(box), notes);
    auto* notesBuffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(notes));
    ASSERT_TRUE(gtk_widget_grab_focus(notes));
    // The rename was undone just above, so the window still offers to redo it while the new view
    // is empty.
    EXPECT_EQ(titles(), (std::vector<std::string> { "Undo", "Redo Rename" })) << "nothing typed yet";
    gtk_text_buffer_insert_at_cursor(notesBuffer, "typed", -1);
    EXPECT_EQ(titles(), (std::vector<std::string> { "Undo", "Redo" })) << "typing after the undo leaves nothing to redo";
    // Made after the typing, so this step is the newest one although the view still has the focus
    // and text to undo.
    file.renameTo("beta.md");
    EXPECT_EQ(titles(), (std::vector<std::string> { "Undo Rename", "Redo" }));
    EXPECT_TRUE(undoKeyForWindow(window, EditCommand::undo, &undo)) << "the key, which the view answers first, takes the newer step";
    EXPECT_EQ(name, "gamma.md");
    auto text = [&] {
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(notesBuffer, &start, &end);
        // The buffer returns a new string. It is freed on leaving the lambda, after the returned
        // copy has been made.
        g_autofree char* raw = gtk_text_buffer_get_text(notesBuffer, &start, &end, FALSE);
        return std::string(raw);
    };
    EXPECT_EQ(text(), "typed") << "the window's step was undone, not the typing";
    EXPECT_EQ(titles(), (std::vector<std::string> { "Undo", "Redo Rename" }));
    // Typing is now newer than the window's last undo, so both titles lose the rename and the key
    // is left to the view.
    gtk_text_buffer_insert_at_cursor(notesBuffer, " more", -1);
    EXPECT_EQ(titles(), (std::vector<std::string> { "Undo", "Redo" }));
    EXPECT_FALSE(undoKeyForWindow(window, EditCommand::undo, &undo)) << "newer typing keeps the key";
    runEditCommand(window, EditCommand::undo, &undo);
    EXPECT_EQ(name, "gamma.md");
    // Checks that the text changed and not what it became, since how much typing one undo takes
    // back is up to the view's history.
    EXPECT_NE(text(), "typed more") << "the newest typing was undone";
}

// The undo keys are never installed as shortcuts: wherever the Edit menu's Undo and Redo would
// take the window's step, the keys take it too (the reader's page, a list, no focus at all), and
// a text field's typing is left to the field.
TEST_F(MenuBarViewFixture, TheUndoKeysTakeTheWindowsStepWhereverTheMenuWould)
{
    FocusedValues values;
    auto* window = openWindow(values);
    auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    auto* row = gtk_button_new_with_label("Row");
    auto* label = gtk_label_new("read only");
    gtk_label_set_selectable(GTK_LABEL(label), TRUE);
    auto* shown = gtk_text_view_new();
    // Read only, so it has no typing of its own to undo, and the window must answer although the
    // focus is in a text view.
    gtk_text_view_set_editable(GTK_TEXT_VIEW(shown), FALSE);
    ReaderWebView page;
    // Gives the page room in the box however little it would ask for itself.
    gtk_widget_set_size_request(page.widget(), 100, 100);
    auto* entry = gtk_entry_new();
    for (auto* child : { row, label, shown, page.widget(), entry })
        gtk_box_append(GTK_BOX(box), child);
    gtk_window_set_child(window, box);
    MainLoop::runPending();

    RenamedFile file("gamma.md");
    file.renameTo("alpha.md");
    auto& undo = file.undo;
    auto& name = file.name;

    // A null widget means that the focus is cleared, which covers a window with nothing focused.
    const std::pair<const char*, GtkWidget*> focuses[] = {
        { "a list's row", row },
        { "a selectable label", label },
        { "a text view that edits nothing", shown },
        { "the reader's page", page.widget() },
        { "nothing", nullptr },
    };
    for (const auto& [what, focus] : focuses) {
        SCOPED_TRACE(what);
        if (focus)
            ASSERT_TRUE(gtk_widget_grab_focus(focus));
        else
            gtk_window_set_focus(window, nullptr);
        // Ties the keys to the menu: the menu must offer the window's step here before the key is
        // expected to take it.
        ASSERT_EQ(undoMenuTitles(window, &undo).undo, "Undo Rename");
        EXPECT_TRUE(undoKeyForWindow(window, EditCommand::undo, &undo));
        EXPECT_EQ(name, "gamma.md");
        // The redo brings back "alpha.md" and an undoable rename, so the next focus starts from
        // the same state.
        EXPECT_TRUE(undoKeyForWindow(window, EditCommand::redo, &undo));
        EXPECT_EQ(name, "alpha.md");
    }

    gtk_editable_set_text(GTK_EDITABLE(entry), "typed");
    ASSERT_TRUE(gtk_widget_grab_focus(entry));
    EXPECT_FALSE(undoKeyForWindow(window, EditCommand::undo, &undo)) << "a text field answers the key itself";
    EXPECT_EQ(name, "alpha.md");
    // With no list there is no step for the window to take, so the key is left alone here as well.
    EXPECT_FALSE(undoKeyForWindow(window, EditCommand::undo, nullptr));
}
