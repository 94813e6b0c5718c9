/*
 * Checks which shell commands are enabled, what activating them does, and that the menu bar's
 * items name known actions. The fixture builds one set of command tables and binds it to an
 * application action group; a test that needs a reader window binds the same tables to a further
 * group, together with that window's own focused values. Tests query and activate GLib actions by
 * name, then read the outcome from the fixture's recorders, the settings or the window's model.
 * After a settings or updater change the application binder is refreshed before its state is read
 * again, while published focused values take effect without such a call.
 */
#include <Shell/CommandBinder.h>
#include <Shell/MenuBar.h>
#include <Shell/ReaderWindowModel.h>
#include <Shell/ShellCommands.h>

#include <Focus/FocusedAction.h>

#include <PlatformKit/GLibPtr.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace ostrel;

namespace {

class NoLaunchSheets final : public LaunchSheetDecider {
public:
    std::optional<LaunchSheet> sheetToShow(bool) override { return std::nullopt; }
    void markShown(LaunchSheet) override { }
};

// A reader window as the menus see it: its model publishing its values, and its own action map.
struct TestReaderWindow {
    TestReaderWindow(ReaderWindowEnvironment& environment, const std::vector<CommandTable>& tables)
        : model(environment, std::nullopt)
        , actions(adoptGObject(g_simple_action_group_new()))
        , binder(G_ACTION_MAP(actions.get()), CommandScope::window, tables, &model.focusedValues())
    {
    }

    bool enabled(std::string_view prefixedName) const
    {
        // The action group stores names without their scope, so "win.open-file" becomes
        // "open-file". A name with no dot passes through whole, because npos + 1 wraps to 0. The
        // copy into a string gives GLib the terminating null that a string_view does not promise.
        auto name = std::string(prefixedName.substr(prefixedName.find('.') + 1));
        return g_action_group_get_action_enabled(G_ACTION_GROUP(actions.get()), name.c_str());
    }
    void activate(std::string_view prefixedName, const char* target = nullptr)
    {
        auto name = std::string(prefixedName.substr(prefixedName.find('.') + 1));
        // The new variant is floating and activation takes it over, so nothing is released here. A
        // null target is for actions that take no parameter.
        g_action_group_activate_action(G_ACTION_GROUP(actions.get()), name.c_str(),
            target ? g_variant_new_string(target) : nullptr);
    }
    // Publishes what a reader window publishes while a document is selected, as plain test actions.
    void selectDocument(std::vector<std::string>& calls)
    {
        auto& values = model.focusedValues();
        // The callbacks hold calls by reference, so the caller's vector must still exist whenever
        // one of them runs. FocusedCallback is spelled out because a lambda has a type of its own.
        for (auto [key, name] : { std::pair { FocusedKey::reloadDocument, "reload" }, { FocusedKey::versionHistory, "history" },
                 { FocusedKey::nameCurrentVersion, "name" } })
            values.publish<FocusedCallback>(key, [&calls, name] { calls.emplace_back(name); });
        values.publish(FocusedKey::exportDocument, std::string("export"));
        values.publish(FocusedKey::documentFileCommand, std::string("file command"));
    }

    // Declaration order matters: the binder is built from the action group and the model's focused
    // values, so both must be constructed before it and destroyed after it.
    ReaderWindowModel model;
    GObjectPtr<GSimpleActionGroup> actions;
    CommandBinder binder;
};

struct CommandFixture : ::testing::Test {
    CommandFixture()
        : settings(clock, folder.path() / "settings.ini")
        , tables(shellCommandTables(ShellCommandTargets {
              [this](Scene scene) { opened.push_back(scene); }, [this] { ++quits; }, &settings,
              [this] { ++checks; }, [this] { return canCheck; }, {}, {}, {} }))
        , application(adoptGObject(g_simple_action_group_new()))
        , applicationBinder(G_ACTION_MAP(application.get()), CommandScope::application, tables, nullptr)
    {
    }

    std::unique_ptr<TestReaderWindow> openReaderWindow() { return std::make_unique<TestReaderWindow>(environment, tables); }

    // Takes the window-scoped names from the first table, which the first test asserts is
    // "FileCommands"; application-scoped entries such as "app.new-window" are left out.
    std::vector<std::string> fileMenuWindowCommands() const
    {
        std::vector<std::string> names;
        for (const auto& command : tables.front().actions) {
            if (command.scope == CommandScope::window)
                names.push_back(command.prefixedName());
        }
        return names;
    }

    ostrel::testing::TemporaryFolder folder;
    VirtualClock clock;
    Settings settings;
    LaunchFlags flags;
    NoLaunchSheets sheets;
    bool outside = false;
    // The two lambdas read and set the same flag, so once any window made from this environment
    // sets it, all of them see it as true.
    ReaderWindowEnvironment environment { clock, flags, sheets, [this] { return outside; }, [this] { outside = true; } };
    std::vector<Scene> opened;
    int quits = 0;
    int checks = 0;
    bool canCheck = false;
    // Declared after the settings, counters and flag that its commands use, and before the binder
    // that is built from it.
    std::vector<CommandTable> tables;
    GObjectPtr<GSimpleActionGroup> application;
    CommandBinder applicationBinder;
};

}

TEST_F(CommandFixture, WithNoReaderWindowOnlyNewWindowWorksInTheFileMenu)
{
    const auto& file = tables.front();
    ASSERT_EQ(file.name, "FileCommands");
    for (const auto& command : file.actions) {
        SCOPED_TRACE(command.prefixedName());
        // The null argument stands for having no focused values, as when no reader window exists.
        EXPECT_EQ(command.isEnabled(nullptr), command.prefixedName() == "app.new-window");
    }
    g_action_group_activate_action(G_ACTION_GROUP(application.get()), "new-window", nullptr);
    EXPECT_EQ(opened, (std::vector<Scene> { Scene::reader }));
}

TEST_F(CommandFixture, AReaderWindowWithoutADocumentOffersOnlyTheWindowsOwnCommands)
{
    auto window = openReaderWindow();
    // The loop compares in both directions, so a window command added to the File table is
    // expected to be disabled here unless it is also added to this set.
    const std::set<std::string> expected { "win.open-file", "win.new-file", "win.add-folder", "win.open-from-github", "win.convert-word" };
    for (const auto& name : fileMenuWindowCommands()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(window->enabled(name), expected.contains(name));
    }
    window->activate("win.open-file");
    EXPECT_EQ(window->model.importer().get(), ImporterMode::files);
    window->activate("win.add-folder");
    EXPECT_EQ(window->model.importer().get(), ImporterMode::folder);
    window->activate("win.new-file");
    EXPECT_TRUE(window->model.creatingFile().get());
}

TEST_F(CommandFixture, SelectingADocumentEnablesItsCommandsInThatWindowOnly)
{
    auto documentWindow = openReaderWindow();
    auto emptyWindow = openReaderWindow();
    std::vector<std::string> calls;
    documentWindow->selectDocument(calls);

    // The five published values are expected to enable six commands, while the other window, bound
    // to the same tables but with its own values, stays unchanged.
    for (auto name : { "win.reload-document", "win.export-document", "win.export-as", "win.version-history",
             "win.name-current-version", "win.file-command" }) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(documentWindow->enabled(name));
        EXPECT_FALSE(emptyWindow->enabled(name));
    }
    for (auto name : { "win.show-in-files", "win.share-document", "win.open-writing-desk" })
        EXPECT_FALSE(documentWindow->enabled(name)) << name << " waits for the loaded document";

    // This activation must leave no trace: had it run, calls would hold "reload" twice instead of
    // "reload" then "history".
    emptyWindow->activate("win.reload-document");
    documentWindow->activate("win.reload-document");
    documentWindow->activate("win.version-history");
    EXPECT_EQ(calls, (std::vector<std::string> { "reload", "history" }));

    // No refresh follows, so the binder has to notice the withdrawal by itself.
    documentWindow->model.focusedValues().withdraw(FocusedKey::reloadDocument);
    EXPECT_FALSE(documentWindow->enabled("win.reload-document"));
    documentWindow->activate("win.reload-document");
    EXPECT_EQ(calls.size(), 2u) << "a command whose value went away runs nothing";
}

TEST_F(CommandFixture, AGitHubDocumentCanBeSharedButNotShownInFiles)
{
    auto window = openReaderWindow();
    window->model.focusedValues().publish(FocusedKey::shareDocument, std::string("cached contents"));
    EXPECT_TRUE(window->enabled("win.share-document"));
    EXPECT_FALSE(window->enabled("win.show-in-files"));
}

TEST_F(CommandFixture, TheSidebarsNewProjectRunsTheActionPublishedFirstWhileItsIdentityHolds)
{
    auto window = openReaderWindow();
    std::vector<int> runs;
    auto& values = window->model.focusedValues();
    // Both actions carry the identity "newProject", so the second publish counts as the same value
    // and does not replace the first; activation records 1, not 2.
    values.publish(FocusedKey::newProject, FocusedAction<> { std::string("newProject"), [&] { runs.push_back(1); } });
    values.publish(FocusedKey::newProject, FocusedAction<> { std::string("newProject"), [&] { runs.push_back(2); } });
    window->activate("win.new-project");
    EXPECT_EQ(runs, (std::vector<int> { 1 }));
}

TEST_F(CommandFixture, TheThemeChoiceShowsAndWritesTheStoredTheme)
{
    auto state = [&] {
        // The state comes back as a reference the caller owns, hence the adoption. The text
        // belongs to the variant, so it is copied before the variant is released.
        auto variant = adoptVariant(g_action_group_get_action_state(G_ACTION_GROUP(application.get()), "theme"));
        return std::string(g_variant_get_string(variant.get(), nullptr));
    };
    EXPECT_EQ(state(), "system");
    g_action_group_activate_action(G_ACTION_GROUP(application.get()), "theme", g_variant_new_string("dark"));
    EXPECT_EQ(settings.stringValue("appearance.theme", ""), "dark");
    applicationBinder.refresh();
    EXPECT_EQ(state(), "dark");

    // The stored word differs from the choice "dark" by its capital. The state repeats it as
    // stored instead of falling back to "system", and the rejected "sepia" below leaves it in
    // place.
    settings.setString("appearance.theme", "Dark");
    applicationBinder.refresh();
    EXPECT_EQ(state(), "Dark") << "a word that is none of the choices marks none of them";
    g_action_group_activate_action(G_ACTION_GROUP(application.get()), "theme", g_variant_new_string("sepia"));
    EXPECT_EQ(settings.stringValue("appearance.theme", ""), "Dark") << "only the three choices are written";
}

TEST_F(CommandFixture, HelpItemsOpenTheirWindowsWithOrWithoutAReaderWindow)
{
    // No reader window is opened in this test, and the expected list also fixes the order in which
    // the scenes arrive.
    for (auto name : { "about", "help", "whats-new", "support", "acknowledgements", "settings" })
        g_action_group_activate_action(G_ACTION_GROUP(application.get()), name, nullptr);
    EXPECT_EQ(opened, (std::vector<Scene> { Scene::about, Scene::help, Scene::whatsNew, Scene::support, Scene::acknowledgements, Scene::settings }));
    g_action_group_activate_action(G_ACTION_GROUP(application.get()), "quit", nullptr);
    EXPECT_EQ(quits, 1);
}

TEST_F(CommandFixture, CheckForUpdatesRunsOnlyWhileTheUpdaterCanCheck)
{
    auto enabled = [&] { return g_action_group_get_action_enabled(G_ACTION_GROUP(application.get()), "check-for-updates"); };
    EXPECT_FALSE(enabled());
    // Activating while disabled must not reach the target, so the counter stays at 0 until
    // canCheck is true and the binder has been refreshed.
    g_action_group_activate_action(G_ACTION_GROUP(application.get()), "check-for-updates", nullptr);
    EXPECT_EQ(checks, 0);
    canCheck = true;
    applicationBinder.refresh();
    EXPECT_TRUE(enabled());
    g_action_group_activate_action(G_ACTION_GROUP(application.get()), "check-for-updates", nullptr);
    EXPECT_EQ(checks, 1);
}

TEST_F(CommandFixture, TheMenuBarListsItsMenusInOrderAndEveryItemHasAnAction)
{
    MenuBarModel bar(tables);
    GMenuModel* model = G_MENU_MODEL(bar.menu());
    std::vector<std::string> titles;
    for (int index = 0; index < g_menu_model_get_n_items(model); ++index) {
        GCharPtr label;
        char* raw = nullptr;
        // The "s" format hands back an allocated copy, which the smart pointer then frees. The
        // underscores in the expected titles mark the mnemonic letters.
        g_menu_model_get_item_attribute(model, index, G_MENU_ATTRIBUTE_LABEL, "s", &raw);
        label.reset(raw);
        titles.emplace_back(label.get());
    }
    EXPECT_EQ(titles, (std::vector<std::string> { "_File", "_Edit", "_View", "_Format", "_Go", "_Help" }));

    // Every item's action is a command of the tables, or the toolkit's own window.close.
    std::set<std::string> known { "window.close" };
    for (const auto& table : tables) {
        for (const auto& command : table.actions)
            known.insert(command.prefixedName());
    }
    // A std::function is used so that the lambda can call itself through the captured name.
    // Recursion ends at items that have no links.
    std::function<void(GMenuModel*)> walk = [&](GMenuModel* menu) {
        for (int index = 0; index < g_menu_model_get_n_items(menu); ++index) {
            char* action = nullptr;
            // Items without an action, such as those that just hold a submenu or section, are
            // skipped here but still descended into below.
            if (g_menu_model_get_item_attribute(menu, index, G_MENU_ATTRIBUTE_ACTION, "s", &action)) {
                GCharPtr owned(action);
                EXPECT_TRUE(known.contains(action)) << action;
            }
            GObjectPtr<GMenuLinkIter> links = adoptGObject(g_menu_model_iterate_item_links(menu, index));
            // The iterator starts before the first link, so it must be advanced before a value is
            // read. Sections and submenus are both links, so items nested in either are reached.
            while (g_menu_link_iter_next(links.get())) {
                auto linked = adoptGObject(g_menu_link_iter_get_value(links.get()));
                walk(linked.get());
            }
        }
    };
    walk(model);
}
