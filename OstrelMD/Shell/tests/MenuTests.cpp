/*
 * Checks the menu bar, its keys and its commands against simulated reader windows instead of real
 * ones. The fixture turns callbacks that write to a shared log into command tables, and those
 * tables feed the menu model, the application's action map and a separate action map for each test
 * window. A `Publisher` fills a window's `FocusedValues` with recording actions for one situation,
 * and the tests then read enablement, titles or state and activate items by name. `menuRows` is
 * the expected menu, compared with what `collect` finds by walking the real model. A menu bar or
 * application binder shows a window's values once `follow` has been called with them, so tests
 * call it again after publishing.
 */
#include <Shell/AcceleratorTable.h>
#include <Shell/CommandBinder.h>
#include <Shell/MenuBar.h>
#include <Shell/ShellCommands.h>

#include <DocumentView/WindowState.h>
#include <EditorKit/MarkdownCommand.h>
#include <FileCommands/ExportFormat.h>
#include <FileCommands/FileCommandRequest.h>
#include <FileCommands/MenuPayloads.h>
#include <FileCommands/MenuSymbolItem.h>
#include <Focus/FocusedAction.h>
#include <Focus/HistoryCommand.h>
#include <Focus/ReaderFind.h>
#include <Focus/ShareableDocument.h>
#include <Projects/IconSymbols.h>
#include <Settings/HelpTopic.h>

#include <PlatformKit/GLibPtr.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace ostrel;

namespace {

using Mode = WindowState::Mode;

// The situations the menus are checked in, in the order of the masks below.
enum Situation {
    noWindow, // only the settings or About window is open
    emptyWindow, // a reader window showing Home
    document, // a local document, loaded, in read mode
    gitHubDocument, // a GitHub document, loaded, in read mode
    editing, // a local document in edit mode
    twoWindows, // a window with a document behind an empty one in front
    // Not a situation but their number, six. It sizes the window array and ends the loops, and a
    // mask that is not empty needs one character for each situation before it.
    situationCount,
};

// One item as the menu bar shows it: where, its title and its detailed action.
struct ShownItem {
    // The path of menu titles joined with " > ", such as "File > Export As"; empty for the entries
    // of the bar itself.
    std::string menu;
    std::string title;
    // The prefixed action name, with "::" and the target after it when there is a string target,
    // as in "win.format::bold". Empty for an item that only opens a submenu.
    std::string action;

    // Lets whole lists be compared with one EXPECT_EQ, which checks order and completeness
    // together.
    friend bool operator==(const ShownItem&, const ShownItem&) = default;
};

// Makes GoogleTest print a readable item when lists differ. It is found by argument-dependent
// lookup, so it has to stay in the same namespace as `ShownItem`.
std::ostream& operator<<(std::ostream& out, const ShownItem& item)
{
    return out << item.menu << " | " << item.title << " | " << item.action;
}

// Walks the menu bar; the help topics' submenus are left to their own test.
void collect(GMenuModel* menu, const std::string& path, std::vector<ShownItem>& items)
{
    // Goes depth first and appends items in the order a reader meets them. `path` names the menu
    // being walked, and `items` grows across the recursive calls.
    for (int index = 0; index < g_menu_model_get_n_items(menu); ++index) {
        GCharPtr label;
        char* raw = nullptr;
        // Reading an attribute with the format "s" allocates a new string for the caller, so it is
        // handed to `label` to be freed on leaving the loop body.
        if (g_menu_model_get_item_attribute(menu, index, G_MENU_ATTRIBUTE_LABEL, "s", &raw))
            label.reset(raw);
        // Sections usually carry no label, so a missing one becomes an empty title instead of an
        // error.
        std::string title = label ? label.get() : "";
        char* action = nullptr;
        // A submenu that follows an action is listed once, with that action.
        bool listed = false;
        if (g_menu_model_get_item_attribute(menu, index, G_MENU_ATTRIBUTE_ACTION, "s", &action)) {
            listed = true;
            GCharPtr ownedAction(action);
            std::string detailed = action;
            // Asking for the string type gives null for a missing target as well as for one of
            // another type, and in both cases the action is listed by its bare name.
            auto target = adoptVariant(g_menu_model_get_item_attribute_value(menu, index, G_MENU_ATTRIBUTE_TARGET, G_VARIANT_TYPE_STRING));
            if (target)
                detailed += std::string("::") + g_variant_get_string(target.get(), nullptr);
            items.push_back({ path, title, detailed });
        }
        // One item can link to a section, a submenu or both, so all its links are visited. The
        // iterator starts before the first link and needs `next` before its name or value is read.
        auto links = adoptGObject(g_menu_model_iterate_item_links(menu, index));
        while (g_menu_link_iter_next(links.get())) {
            auto linked = adoptGObject(g_menu_link_iter_get_value(links.get()));
            if (std::string(g_menu_link_iter_get_name(links.get())) == G_MENU_LINK_SUBMENU) {
                // At the top level a leading mnemonic underscore is dropped, so "_File" gives the
                // path "File". Further down the title is appended as it stands: "File" and
                // "Share…" give "File > Share…".
                std::string inner = path.empty() ? title.substr(title.starts_with("_") ? 1 : 0) : path + " > " + title;
                // Skips both the entry and its contents for titled submenus inside Help; plain
                // Help items were already listed above.
                if (path == "Help" && !title.empty() && title != "Help")
                    continue;
                // A pure submenu is recorded before its contents, with no action, which matches
                // rows such as "Export As" that come just before their children.
                if (!listed)
                    items.push_back({ path, title, "" });
                collect(linked.get(), inner, items);
            } else {
                // A section only groups items, so its contents keep the path of the menu around it
                // and dividers leave no trace in the list.
                collect(linked.get(), path, items);
            }
        }
    }
}

// What a reader window publishes in each situation, as test actions that record their calls.
struct Publisher {
    // The log belongs to the fixture. The published callbacks hold its address, so it must outlive
    // the windows they are published to.
    std::vector<std::string>& calls;

    FocusedCallback record(std::string name)
    {
        // Captures the address of the log rather than `this`, because the callback is still used
        // after the short-lived `Publisher` in `windowIn` has gone.
        return [log = &calls, name] { log->push_back(name); };
    }

    // Publishes what a window offers even with no document. The flags are bound by reference to
    // the caller's variables, so these must stay at the same address as long as the values are
    // used.
    void window(FocusedValues& values, bool& outline, bool& sidebar)
    {
        for (auto [key, name] : std::initializer_list<std::pair<FocusedKey, const char*>> {
                 { FocusedKey::newFile, "newFile" }, { FocusedKey::openFile, "openFile" },
                 { FocusedKey::addFolder, "addFolder" }, { FocusedKey::openFromGitHub, "openFromGitHub" },
                 { FocusedKey::convertWord, "convertWord" } })
            values.publish<FocusedCallback>(key, record(name));
        // New Project is published as a `FocusedAction` and not as a plain callback like the
        // commands above, so it cannot join their loop.
        values.publish(FocusedKey::newProject, FocusedAction<> { std::string("newProject"), record("newProject") });
        // Reads and writes the window's own flag, so a toggle run from the menu can be checked on
        // `TestWindow::outline` directly.
        values.publish(FocusedKey::outlineShown, FocusedBinding<bool> { [&outline] { return outline; }, [&outline](bool shown) { outline = shown; } });
        values.publish(FocusedKey::sidebarShown, FocusedBinding<bool> { [&sidebar] { return sidebar; }, [&sidebar](bool shown) { sidebar = shown; } });
        // With both flags false, Back and Forward are disabled in a window that shows Home.
        values.publish(FocusedKey::history, HistoryCommand { false, false, [log = &calls](NavigationStep) { log->push_back("step"); } });
    }

    // A selected and loaded document in read mode; `remote` for a GitHub document.
    void loadedDocument(FocusedValues& values, bool remote, Mode& mode, bool& info)
    {
        // These three commands need nothing but a loaded document, local or remote, which is why
        // their rows share the mask "--xxx-".
        for (auto [key, name] : std::initializer_list<std::pair<FocusedKey, const char*>> {
                 { FocusedKey::reloadDocument, "reload" }, { FocusedKey::versionHistory, "versionHistory" },
                 { FocusedKey::nameCurrentVersion, "nameVersion" } })
            values.publish<FocusedCallback>(key, record(name));
        // Plain Export passes no format and is logged as "export none"; an Export As item passes
        // one, so choosing Word logs "export word".
        values.publish(FocusedKey::exportDocument, std::function<void(std::optional<ExportFormat>)>(
            [log = &calls](std::optional<ExportFormat> format) { log->push_back("export " + std::string(format ? rawValue(*format) : "none")); }));
        // Logs the kind as its integer value, so expectations such as "file 3" depend on the order
        // of that enumeration.
        values.publish(FocusedKey::documentFileCommand, std::function<void(FileCommandRequest::Kind)>(
            [log = &calls](FileCommandRequest::Kind kind) { log->push_back("file " + std::to_string(static_cast<int>(kind.kind))); }));
        // The function returning false says there are no change highlights to clear, so that menu
        // item stays disabled in each standard situation.
        values.publish(FocusedKey::readerSession, ReaderFind { std::string("session"), record("showFind"), record("findNext"),
            record("findPrevious"), [] { return false; }, record("dismissChanges") });
        // Replaces the history published by `window`, so this has to run after it. Back becomes
        // available and Forward does not, as the masks of the two Go rows expect.
        values.publish(FocusedKey::history, HistoryCommand { true, false, [log = &calls](NavigationStep step) {
            log->push_back(step == NavigationStep::back ? "back" : "forward"); } });
        FileLocation location;
        location.displayName = "a.md";
        // The address decides nothing by itself here; what sets a remote document apart is the
        // missing path, the contents to share and the shorter list of modes below.
        location.url = remote ? "https://github.com/o/r/blob/main/a.md" : "/tmp/a.md";
        // Without this value Show in Files has no path to show, which gives its mask "--x-x-": on
        // for local documents, off for the GitHub one.
        if (!remote)
            values.publish(FocusedKey::documentURL, std::filesystem::path(location.url));
        // A remote document carries its text, since there is no local file to share. The share
        // callback then adds " with contents" to its log entry.
        values.publish(FocusedKey::shareDocument, ShareableDocument { location, remote ? std::optional<std::string>("# A\n") : std::nullopt });
        // An empty project list is enough to enable Add to Project, because New Project can still
        // be chosen from it.
        values.publish(FocusedKey::addToProject, AddToProjectMenu { Uuid::random(), {}, [](const Uuid&) { }, [] { } });
        values.publish(FocusedKey::infoShown, FocusedBinding<bool> { [&info] { return info; }, [&info](bool shown) { info = shown; } });
        // Like the panel flags, the mode is bound to the window's variable, so choosing a mode in
        // the menu changes `TestWindow::mode`.
        values.publish(FocusedKey::viewMode, FocusedBinding<Mode> { [&mode] { return mode; }, [&mode](Mode chosen) { mode = chosen; } });
        // A GitHub document can only be read, which disables Edit and Split for it.
        values.publish(FocusedKey::availableModes, remote ? std::vector<Mode> { Mode::read } : std::vector<Mode> { Mode::read, Mode::edit, Mode::split });
    }

    // What the document pane adds while its editor is shown.
    void editor(FocusedValues& values)
    {
        // Added on top of `loadedDocument`, not instead of it: an editing window still offers
        // sharing, exporting and the reader's find session.
        values.publish(FocusedKey::saveDocument, FocusedAction<> { std::string("doc"), record("save") });
        values.publish(FocusedKey::focusMode, FocusModeCommand { false, record("toggleFocus") });
        // Logs kind and level, so that headings, which share a kind and differ by level, can be
        // told apart.
        values.publish(FocusedKey::formatter, FocusedAction<MarkdownCommand> { std::string("doc"), [log = &calls](MarkdownCommand command) {
            log->push_back("format " + std::to_string(static_cast<int>(command.kind)) + "/" + std::to_string(command.level)); } });
        values.publish<FocusedCallback>(FocusedKey::openWritingDesk, record("desk"));
        values.publish(FocusedKey::editorFind, FocusedAction<> { std::string("doc"), record("editorFind") });
    }
};

// A reader window as the menus see it: its values and its own action map.
struct TestWindow {
    // The binder receives the address of `values`, so a `TestWindow` must not be moved. `values`
    // and `actions` are declared before `binder`, which makes them exist before it and outlive it.
    TestWindow(const std::vector<CommandTable>& tables)
        : actions(adoptGObject(g_simple_action_group_new()))
        , binder(G_ACTION_MAP(actions.get()), CommandScope::window, tables, &values)
    {
    }

    // Takes the name without its "win." prefix, since the prefix belongs to the place where the
    // group is attached and not to the group.
    bool enabled(const std::string& name) const
    {
        return g_action_group_get_action_enabled(G_ACTION_GROUP(actions.get()), name.c_str());
    }
    void activate(const std::string& name, const char* target = nullptr)
    {
        // The new variant is floating and the activation takes it over, so there is nothing to
        // free here. Tests that expect an empty log count on a disabled action ignoring the call.
        g_action_group_activate_action(G_ACTION_GROUP(actions.get()), name.c_str(), target ? g_variant_new_string(target) : nullptr);
    }

    FocusedValues values;
    GObjectPtr<GSimpleActionGroup> actions;
    CommandBinder binder;
    // Sidebar and outline start shown and the info panel hidden, so a followed window reads "Hide
    // Sidebar", "Hide Outline" and "Show Info".
    bool outline = true;
    bool sidebar = true;
    bool info = false;
    Mode mode = Mode::read;
};

// Builds one set of command tables per test, with callbacks that record instead of acting. The
// members are initialised in the order they are declared, and that order matters: the settings
// need the folder and clock, and the binder needs the tables and the action group.
struct MenuFixture : ::testing::Test {
    // The tables keep `this` and the address of `settings`, so both have to live as long as the
    // tables. The update callback answering false keeps Check for Updates disabled, and the null
    // passed to the binder means that no reader window is in front.
    MenuFixture()
        : settings(clock, folder.path() / "settings.ini")
        , tables(shellCommandTables(ShellCommandTargets {
              [this](Scene scene) { opened.push_back(scene); }, [this] { calls.push_back("quit"); }, &settings,
              [this] { calls.push_back("checkForUpdates"); }, [] { return false; },
              [this](const std::string& path) { calls.push_back("show " + path); },
              [this](const ShareableDocument& shared, ShareService service) {
                  // Logs the service, the document's name and whether contents came along, for
                  // example "email a.md" for a local file.
                  calls.push_back(std::string(service == ShareService::copy ? "copy " : "email ") + shared.location.displayName
                      + (shared.bytes ? " with contents" : ""));
              },
              [this](EditCommand command) { calls.push_back("edit " + std::to_string(static_cast<int>(command))); } }))
        , application(adoptGObject(g_simple_action_group_new()))
        , applicationBinder(G_ACTION_MAP(application.get()), CommandScope::application, tables, nullptr)
    {
    }

    // Made on the heap so that the addresses held by the binder and by the published bindings stay
    // valid when the pointer is passed around.
    std::unique_ptr<TestWindow> window() { return std::make_unique<TestWindow>(tables); }

    // A window in the situation; none for `noWindow`.
    std::unique_ptr<TestWindow> windowIn(Situation situation)
    {
        // A null window stands for having no reader window, and callers must test for it before
        // using the result.
        if (situation == noWindow)
            return nullptr;
        auto made = window();
        Publisher publisher { calls };
        // Runs first for each window, because `loadedDocument` overrides the history it publishes.
        publisher.window(made->values, made->outline, made->sidebar);
        // Any other situation keeps the values of an empty window, including `twoWindows` if it
        // were passed here.
        if (situation == document || situation == gitHubDocument || situation == editing)
            publisher.loadedDocument(made->values, situation == gitHubDocument, made->mode, made->info);
        if (situation == editing) {
            // The mode binding refers to this variable, so setting it after publishing still
            // changes what the binding reads.
            made->mode = Mode::edit;
            publisher.editor(made->values);
        }
        return made;
    }

    const CommandAction* command(const std::string& detailed) const
    {
        // Cuts off the target, so "win.format::bold" is looked up as "win.format". Without "::"
        // `find` gives npos and the whole name is kept.
        auto name = detailed.substr(0, detailed.find("::"));
        for (const auto& table : tables) {
            // The pointer leads into the fixture's tables and stays good only while they are
            // unchanged. Null means that no table knows the name.
            if (const auto* found = table.action(name))
                return found;
        }
        return nullptr;
    }

    // Takes the bare name, "undo" and not "app.undo". Commands with the "win." prefix are not in
    // this group and go through `TestWindow::activate`.
    void runApplication(const char* name, const char* target = nullptr)
    {
        g_action_group_activate_action(G_ACTION_GROUP(application.get()), name, target ? g_variant_new_string(target) : nullptr);
    }

    // Declared before `settings`, whose file lies inside it, so the folder is still there while
    // the settings are being destroyed.
    ostrel::testing::TemporaryFolder folder;
    VirtualClock clock;
    Settings settings;
    std::vector<Scene> opened;
    std::vector<std::string> calls;
    std::vector<CommandTable> tables;
    // Holds the commands of application scope, which work without a reader window.
    GObjectPtr<GSimpleActionGroup> application;
    CommandBinder applicationBinder;
};

// Each item in menu order: its title, detailed action, keys, and whether it is enabled in each
// situation ("x" enabled, "-" disabled, in the order of Situation; empty: not ours to enable).
struct Row {
    // Must match the path that `collect` builds, including " > " between a menu and its submenu.
    const char* menu;
    const char* title;
    // Empty for a pure submenu; such rows are compared for place and title but skipped in the key
    // and enablement checks.
    const char* action;
    // Installed keys first, then one that is only shown, in the order `acceleratorsShown` returns
    // them.
    std::vector<std::string> accelerators;
    // Read by position: "--x-x-" means enabled for a local document (2) and while editing (4), and
    // disabled in the other four.
    const char* enabled;
};

// The order of the rows is part of the expectation, so a new menu item needs its row at the
// matching place, with a submenu's row directly before its children. The table is built once and
// shared by the tests.
const std::vector<Row>& menuRows()
{
    static const std::vector<Row> rows {
        // File
        { "File", "New File…", "win.new-file", { "<Control>n" }, "-xxxxx" },
        { "File", "New Project…", "win.new-project", {}, "-xxxxx" },
        { "File", "New Window", "app.new-window", { "<Control><Alt>n" }, "xxxxxx" },
        { "File", "Open…", "win.open-file", { "<Control>o" }, "-xxxxx" },
        { "File", "Add Folder…", "win.add-folder", { "<Control><Shift>o" }, "-xxxxx" },
        { "File", "Open from GitHub…", "win.open-from-github", {}, "-xxxxx" },
        { "File", "Convert Word Document…", "win.convert-word", {}, "-xxxxx" },
        // Off, and not opening, while no document publishes its projects.
        { "File", "Add to Project", "win.add-to-project-menu", {}, "--xxx-" },
        { "File", "Reload from Disk", "win.reload-document", { "<Control>r" }, "--xxx-" },
        { "File", "Show in Files", "win.show-in-files", {}, "--x-x-" },
        { "File", "Share…", "", {}, "" },
        { "File > Share…", "Copy", "win.share-document::copy", {}, "--xxx-" },
        { "File > Share…", "Email…", "win.share-document::email", {}, "--xxx-" },
        { "File", "Export…", "win.export-document", { "<Control><Shift>e" }, "--xxx-" },
        { "File", "Export As", "", {}, "" },
        { "File > Export As", "Markdown Source…", "win.export-as::markdown", {}, "--xxx-" },
        { "File > Export As", "HTML…", "win.export-as::html", {}, "--xxx-" },
        { "File > Export As", "PDF…", "win.export-as::pdf", {}, "--xxx-" },
        { "File > Export As", "Word Document…", "win.export-as::word", {}, "--xxx-" },
        { "File", "Version History…", "win.version-history", {}, "--xxx-" },
        { "File", "Name Current Version…", "win.name-current-version", {}, "--xxx-" },
        { "File", "Open in Zivodav Eror", "win.open-writing-desk", { "<Control><Shift>d" }, "----x-" },
        { "File", "Rename…", "win.file-command::rename", {}, "--xxx-" },
        { "File", "Move To…", "win.file-command::move", {}, "--xxx-" },
        { "File", "Duplicate", "win.file-command::duplicate", {}, "--xxx-" },
        { "File", "Move to Trash", "win.file-command::trash", {}, "--xxx-" },
        { "File", "Save", "win.save-document", { "<Control>s" }, "----x-" },
        { "File", "Close Window", "window.close", { "<Control>w" }, "" },
        { "File", "Quit", "app.quit", { "<Control>q" }, "xxxxxx" },
        // Edit
        { "Edit", "Undo", "app.undo", { "<Control>z" }, "xxxxxx" },
        { "Edit", "Redo", "app.redo", { "<Control><Shift>z" }, "xxxxxx" },
        { "Edit", "Cut", "app.cut", { "<Control>x" }, "xxxxxx" },
        { "Edit", "Copy", "app.copy", { "<Control>c" }, "xxxxxx" },
        { "Edit", "Paste", "app.paste", { "<Control>v" }, "xxxxxx" },
        { "Edit", "Select All", "app.select-all", { "<Control>a" }, "xxxxxx" },
        { "Edit", "Move Up in Project", "win.move-up-in-library", { "<Alt>Up" }, "------" },
        { "Edit", "Move Down in Project", "win.move-down-in-library", { "<Alt>Down" }, "------" },
        { "Edit", "Find", "", {}, "" },
        { "Edit > Find", "Find…", "win.find", { "<Control>f" }, "--xxx-" },
        { "Edit > Find", "Find Next", "win.find-next", { "<Control>g" }, "--xxx-" },
        { "Edit > Find", "Find Previous", "win.find-previous", { "<Control><Shift>g" }, "--xxx-" },
        { "Edit", "Clear Change Highlights", "win.clear-change-highlights", {}, "------" },
        { "Edit", "Settings…", "app.settings", { "<Control>comma" }, "xxxxxx" },
        // View
        { "View", "Larger", "app.font-larger", { "<Control>plus", "<Control>equal" }, "xxxxxx" },
        { "View", "Smaller", "app.font-smaller", { "<Control>minus" }, "xxxxxx" },
        { "View", "Actual Size", "app.font-actual-size", { "<Control>0" }, "xxxxxx" },
        { "View", "Theme", "", {}, "" },
        { "View > Theme", "System", "app.theme::system", {}, "xxxxxx" },
        { "View > Theme", "Light", "app.theme::light", {}, "xxxxxx" },
        { "View > Theme", "Dark", "app.theme::dark", {}, "xxxxxx" },
        { "View", "Focus", "win.focus-mode", { "<Control><Shift>f" }, "----x-" },
        { "View", "Read", "win.view-mode-read", { "<Control>1" }, "--xxx-" },
        { "View", "Edit", "win.view-mode-edit", { "<Control>2" }, "--x-x-" },
        { "View", "Split", "win.view-mode-split", { "<Control>3" }, "--x-x-" },
        { "View", "Show Sidebar", "win.toggle-sidebar", { "F9" }, "-xxxxx" },
        { "View", "Show Outline", "win.toggle-outline", { "<Control><Alt>o" }, "-xxxxx" },
        { "View", "Show Info", "win.toggle-info", { "<Control><Alt>i" }, "--xxx-" },
        // Format
        { "Format", "Style", "", {}, "" },
        { "Format > Style", "Body", "win.format::body", { "<Control><Alt>0" }, "----x-" },
        { "Format > Style", "Heading 1", "win.format::heading1", { "<Control><Alt>1" }, "----x-" },
        { "Format > Style", "Heading 2", "win.format::heading2", { "<Control><Alt>2" }, "----x-" },
        { "Format > Style", "Heading 3", "win.format::heading3", { "<Control><Alt>3" }, "----x-" },
        { "Format > Style", "Heading 4", "win.format::heading4", { "<Control><Alt>4" }, "----x-" },
        { "Format > Style", "Heading 5", "win.format::heading5", { "<Control><Alt>5" }, "----x-" },
        { "Format > Style", "Heading 6", "win.format::heading6", { "<Control><Alt>6" }, "----x-" },
        { "Format", "Bold", "win.format::bold", { "<Control>b" }, "----x-" },
        { "Format", "Italic", "win.format::italic", { "<Control>i" }, "----x-" },
        { "Format", "Strikethrough", "win.format::strikethrough", {}, "----x-" },
        { "Format", "Code", "win.format::code", {}, "----x-" },
        { "Format", "Link", "win.format::link", { "<Control>k" }, "----x-" },
        { "Format", "Image", "win.format::image", {}, "----x-" },
        { "Format", "Bulleted List", "win.format::list", {}, "----x-" },
        { "Format", "Numbered List", "win.format::numbered", {}, "----x-" },
        { "Format", "Task List", "win.format::task", {}, "----x-" },
        { "Format", "Quote", "win.format::quote", {}, "----x-" },
        { "Format", "Code Block", "win.format::codeBlock", {}, "----x-" },
        { "Format", "Table", "win.format::table", {}, "----x-" },
        { "Format", "Divider", "win.format::divider", {}, "----x-" },
        { "Format", "Outdent", "win.format::outdent", {}, "----x-" },
        { "Format", "Indent", "win.format::indent", {}, "----x-" },
        // Go
        { "Go", "Back", "win.go-back", { "<Control>bracketleft" }, "--xxx-" },
        { "Go", "Forward", "win.go-forward", { "<Control>bracketright" }, "------" },
        // Help
        { "Help", "Ostrel MD Help", "app.help", { "F1" }, "xxxxxx" },
        { "Help", "What’s New in Ostrel MD…", "app.whats-new", {}, "xxxxxx" },
        { "Help", "Contact Support…", "app.support", {}, "xxxxxx" },
        { "Help", "Acknowledgements", "app.acknowledgements", {}, "xxxxxx" },
        { "Help", "About Ostrel MD", "app.about", {}, "xxxxxx" },
        // Disabled while the updater cannot check, as in a build that does not update itself.
        { "Help", "Check for Updates…", "app.check-for-updates", {}, "------" },
    };
    return rows;
}

std::vector<std::string> acceleratorsShown(const std::string& action)
{
    // Joins the two sources of keys: those installed for the action and one displayed without
    // being installed. A key reported by both would appear twice and fail the comparison with the
    // row.
    auto installed = acceleratorsFor(action);
    if (auto shown = shownAccelerator(action))
        installed.emplace_back(*shown);
    return installed;
}

}

TEST_F(MenuFixture, EveryMenuListsItsItemsInOrderWithTheirKeys)
{
    // No window is followed, so the panel items carry their "Show" titles, as the rows expect.
    MenuBarModel bar(tables);
    std::vector<ShownItem> shown;
    collect(G_MENU_MODEL(bar.menu()), "", shown);

    std::vector<ShownItem> expected;
    for (const auto& row : menuRows())
        expected.push_back({ row.menu, row.title, row.action });
    // The top-level entries are the menus themselves.
    std::erase_if(shown, [](const ShownItem& item) { return item.menu.empty(); });
    // One comparison catches missing, extra, renamed and reordered items alike.
    EXPECT_EQ(shown, expected);

    for (const auto& row : menuRows()) {
        if (std::string(row.action).empty())
            continue;
        SCOPED_TRACE(row.title);
        // Also checks rows with no keys: their empty list means that the action must have none,
        // installed or shown.
        EXPECT_EQ(acceleratorsShown(row.action), row.accelerators);
    }
}

TEST_F(MenuFixture, TheTitlesBarHasTheBarsTitlesOverEmptyMenus)
{
    MenuBarModel bar(tables);
    auto titles = menuBarTitles(G_MENU_MODEL(bar.menu()));
    auto* full = G_MENU_MODEL(bar.menu());
    // Keeps the loop below from passing simply because it has nothing to check.
    ASSERT_GT(g_menu_model_get_n_items(full), 0);
    // Stops the test on a mismatch, because the loop uses the same index in both menus.
    ASSERT_EQ(g_menu_model_get_n_items(G_MENU_MODEL(titles.get())), g_menu_model_get_n_items(full));
    for (int index = 0; index < g_menu_model_get_n_items(full); ++index) {
        // Starting from null covers a missing label: EXPECT_STREQ accepts null pointers and
        // `g_free` ignores them.
        gchar* expected = nullptr;
        gchar* shown = nullptr;
        g_menu_model_get_item_attribute(full, index, G_MENU_ATTRIBUTE_LABEL, "s", &expected);
        g_menu_model_get_item_attribute(G_MENU_MODEL(titles.get()), index, G_MENU_ATTRIBUTE_LABEL, "s", &shown);
        EXPECT_STREQ(shown, expected);
        g_free(expected);
        g_free(shown);
        // The link is returned with a reference of its own, which the adopting pointer releases.
        auto submenu = adoptGObject(g_menu_model_get_item_link(G_MENU_MODEL(titles.get()), index, G_MENU_LINK_SUBMENU));
        ASSERT_TRUE(submenu);
        // The submenu has to exist and still hold nothing; the check before this one stops the
        // test if the link is missing.
        EXPECT_EQ(g_menu_model_get_n_items(submenu.get()), 0);
    }
}

TEST_F(MenuFixture, EachItemIsEnabledExactlyInItsSituations)
{
    // Indexed by `Situation`. The slot for `noWindow` stays null, and the check below turns that
    // into null values.
    std::array<std::unique_ptr<TestWindow>, situationCount> windows;
    // For `twoWindows` the front window is built as an empty one, so its column must match that of
    // `emptyWindow`.
    for (int situation = noWindow; situation < situationCount; ++situation)
        windows[situation] = windowIn(situation == twoWindows ? emptyWindow : static_cast<Situation>(situation));
    // The window behind the front one has a document; its values must not reach the front.
    auto behind = windowIn(editing);

    for (const auto& row : menuRows()) {
        // An empty mask belongs to a submenu or to "window.close", which the command tables are
        // not asked about.
        std::string mask = row.enabled;
        if (mask.empty())
            continue;
        SCOPED_TRACE(row.title);
        // The row holds the prefixed name, while `found->name` below is the bare one used in the
        // window's action map.
        const auto* found = command(row.action);
        ASSERT_TRUE(found) << row.action;
        for (int situation = noWindow; situation < situationCount; ++situation) {
            SCOPED_TRACE(situation);
            bool expected = mask[situation] == 'x';
            // Asks the command directly when there is no window action map to ask: application
            // commands are not in one, and `noWindow` has none. Null values stand for the missing
            // window.
            if (found->scope == CommandScope::application || situation == noWindow) {
                EXPECT_EQ(found->isEnabled(windows[situation] ? &windows[situation]->values : nullptr), expected);
                continue;
            }
            // Through the window's own action map, as the menu bar sees it.
            EXPECT_EQ(windows[situation]->enabled(found->name), expected);
        }
    }
}

TEST_F(MenuFixture, TheFileMenuRunsThePayloadsOfTheFrontWindow)
{
    auto front = windowIn(document);
    // Writes to the same log but is never activated, so an entry coming from its callbacks would
    // show a command reaching the wrong window.
    auto other = windowIn(editing);
    struct Case {
        // The bare action name, as the window's own group knows it.
        const char* action;
        // Null for an action that takes no parameter; otherwise the string target of the menu
        // item.
        const char* target;
        // The whole log expected after the activation. An empty list means that nothing may run.
        std::vector<std::string> calls;
    };
    // Besides the real items, the list has targets the menu does not offer, such as "print" and
    // "rtf", which must be ignored. The numbers after "file" are enumeration values, so they
    // change if the enumeration is reordered.
    const Case cases[] = {
        { "new-file", nullptr, { "newFile" } },
        { "new-project", nullptr, { "newProject" } },
        { "open-file", nullptr, { "openFile" } },
        { "reload-document", nullptr, { "reload" } },
        { "show-in-files", nullptr, { "show /tmp/a.md" } },
        { "share-document", "copy", { "copy a.md" } },
        { "share-document", "email", { "email a.md" } },
        { "share-document", "print", {} },
        { "export-document", nullptr, { "export none" } },
        { "export-as", "word", { "export word" } },
        { "export-as", "markdown", { "export markdown" } },
        { "export-as", "rtf", {} },
        { "file-command", "rename", { "file 3" } },
        { "file-command", "move", { "file 4" } },
        { "file-command", "duplicate", { "file 5" } },
        { "file-command", "trash", { "file 6" } },
        // The folder commands never come from this menu.
        { "file-command", "newFolder", {} },
        { "version-history", nullptr, { "versionHistory" } },
        { "name-current-version", nullptr, { "nameVersion" } },
        // Disabled in read mode: nothing runs.
        { "open-writing-desk", nullptr, {} },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(std::string(testCase.action) + " " + (testCase.target ? testCase.target : ""));
        // All cases share one window and one log, so entries from the case before must go first.
        calls.clear();
        front->activate(testCase.action, testCase.target);
        EXPECT_EQ(calls, testCase.calls);
    }
}

TEST_F(MenuFixture, AGitHubDocumentSharesItsFetchedContents)
{
    // Building the window only stores callbacks, so the log is still empty when the first command
    // runs.
    auto window = windowIn(gitHubDocument);
    window->activate("share-document", "copy");
    window->activate("show-in-files");
    // One entry shows two things: sharing passed the contents on, and Show in Files did nothing
    // for a document with no local path.
    EXPECT_EQ(calls, (std::vector<std::string> { "copy a.md with contents" }));
}

namespace {

std::string itemLabel(GMenuModel* menu, int index)
{
    char* raw = nullptr;
    // An item without a label gives an empty string, so callers cannot tell it from an item whose
    // label is empty.
    if (!g_menu_model_get_item_attribute(menu, index, G_MENU_ATTRIBUTE_LABEL, "s", &raw))
        return {};
    GCharPtr label(raw);
    return label.get();
}

// The submenu titled `title` anywhere under `menu`; null when there is none.
GObjectPtr<GMenuModel> findSubmenu(GMenuModel* menu, const std::string& title)
{
    // Searches depth first through sections as well as submenus, since the wanted submenu may sit
    // inside a section. With equal titles the first one met is returned.
    for (int index = 0; index < g_menu_model_get_n_items(menu); ++index) {
        for (const char* link : { G_MENU_LINK_SECTION, G_MENU_LINK_SUBMENU }) {
            auto linked = adoptGObject(g_menu_model_get_item_link(menu, index, link));
            if (!linked)
                continue;
            // Converting one side to `std::string` compares the text of the link names and not
            // their addresses.
            if (link == std::string(G_MENU_LINK_SUBMENU) && itemLabel(menu, index) == title)
                return linked;
            // Looks inside a linked menu that did not match before moving on to the next link.
            if (auto found = findSubmenu(linked.get(), title))
                return found;
        }
    }
    return {};
}

// The items of File > Add to Project, each with the themed icon it is marked to be drawn with.
std::vector<std::string> addToProjectSymbols(MenuBarModel& bar)
{
    std::vector<std::string> items;
    auto submenu = findSubmenu(G_MENU_MODEL(bar.menu()), "Add to Project");
    // This submenu has two levels, sections with entries inside them. If the submenu is not found,
    // the loop does not run and the result is empty.
    for (int section = 0; submenu && section < g_menu_model_get_n_items(submenu.get()); ++section) {
        auto entries = adoptGObject(g_menu_model_get_item_link(submenu.get(), section, G_MENU_LINK_SECTION));
        // An item that is not a section has no such link, so `entries` is null and it is passed
        // over.
        for (int index = 0; entries && index < g_menu_model_get_n_items(entries.get()); ++index) {
            std::string shown = itemLabel(entries.get(), index);
            // No type is asked for, because a serialised icon can be a string or a tuple.
            auto icon = adoptVariant(g_menu_model_get_item_attribute_value(entries.get(), index, G_MENU_ATTRIBUTE_ICON, nullptr));
            // Both are needed, the icon and the mark that it is to be drawn. With one of them
            // missing, only the label is reported, and a test would see the difference.
            if (icon && isSymbolItem(entries.get(), index)) {
                auto deserialised = adoptGObject(g_icon_deserialize(icon.get()));
                // The type check also rejects null, which is what a failed deserialisation gives.
                // Of the icon's names only the first, the preferred one, is compared.
                if (G_IS_THEMED_ICON(deserialised.get()))
                    shown += std::string(" ") + g_themed_icon_get_names(G_THEMED_ICON(deserialised.get()))[0];
            }
            items.push_back(shown);
        }
    }
    return items;
}

}

TEST_F(MenuFixture, AddToProjectListsTheProjectsThenNewProject)
{
    auto window = windowIn(document);
    MenuBarModel bar(tables);
    // Walks the model again on each call, so it reports the menu as it is after the latest
    // `follow`.
    auto addToProject = [&] {
        std::vector<ShownItem> shown;
        collect(G_MENU_MODEL(bar.menu()), "", shown);
        std::vector<std::string> items;
        for (const auto& item : shown) {
            if (item.menu == "File > Add to Project")
                items.push_back(item.title + " " + item.action);
        }
        return items;
    };
    EXPECT_TRUE(addToProject().empty()) << "no items while no window publishes a menu";

    std::vector<Uuid> added;
    int newProjects = 0;
    auto first = Uuid::random();
    auto second = Uuid::random();
    auto gone = Uuid::random();
    // The callbacks refer to the local `added` and `newProjects`, so copies of this menu, once
    // published, still count in the same variables.
    AddToProjectMenu menu { Uuid::random(), {}, [&](const Uuid& id) { added.push_back(id); }, [&] { ++newProjects; } };
    window->values.publish(FocusedKey::addToProject, menu);
    bar.follow(&window->values);
    // With no projects, New Project is still offered on its own.
    EXPECT_EQ(addToProject(), (std::vector<std::string> { "New Project… win.add-to-project::new" }));

    // The second symbol is unknown on purpose, to show the fallback to the stack icon, while
    // "leaf" is drawn as itself.
    menu.projects = { { first, "Alpha", "leaf" }, { second, "Beta", "no.such.symbol" } };
    window->values.publish(FocusedKey::addToProject, menu);
    bar.follow(&window->values);
    // Sections are how a menu draws its dividers.
    std::vector<ShownItem> shown;
    collect(G_MENU_MODEL(bar.menu()), "", shown);
    EXPECT_EQ(addToProject(), (std::vector<std::string> { "Alpha win.add-to-project::" + first.toString(),
                                  "Beta win.add-to-project::" + second.toString(), "New Project… win.add-to-project::new" }));
    // Each project is drawn with the symbol the sidebar shows beside it: its own, else a stack.
    EXPECT_EQ(addToProjectSymbols(bar), (std::vector<std::string> {
                                            "Alpha " + IconSymbols::iconName("leaf"),
                                            "Beta " + IconSymbols::iconName("rectangle.stack"), "New Project…" }));
    // Only the icon changes while identifiers and names stay the same, so a bar that compared just
    // those would keep the old symbol.
    menu.projects[1].icon = "leaf";
    window->values.publish(FocusedKey::addToProject, menu);
    bar.follow(&window->values);
    EXPECT_EQ(addToProjectSymbols(bar)[1], "Beta " + IconSymbols::iconName("leaf")) << "a new symbol is shown at once";

    // Four targets are tried: a listed project, an unlisted identifier, text that is no
    // identifier, and "new". The first adds once, the last asks for one new project, and the two
    // between do nothing.
    window->activate("add-to-project", second.toString().c_str());
    window->activate("add-to-project", gone.toString().c_str());
    window->activate("add-to-project", "not an id");
    window->activate("add-to-project", "new");
    EXPECT_EQ(added, (std::vector<Uuid> { second })) << "only a listed project is added to";
    EXPECT_EQ(newProjects, 1);

    // Following null stands for no reader window in front, and the projects listed before must not
    // linger.
    bar.follow(nullptr);
    EXPECT_TRUE(addToProject().empty());
}

TEST_F(MenuFixture, ADividerSeparatesTheProjectsFromNewProjectOnlyWhenThereAreAny)
{
    auto window = windowIn(document);
    MenuBarModel bar(tables);
    // Finds the submenu by position: the first menu of the bar, then the second section in it.
    // Moving Add to Project to another section means changing these indexes.
    auto sectionsOfAddToProject = [&]() -> int {
        GMenuModel* file = g_menu_model_get_item_link(G_MENU_MODEL(bar.menu()), 0, G_MENU_LINK_SUBMENU);
        GMenuModel* section = g_menu_model_get_item_link(file, 1, G_MENU_LINK_SECTION);
        // Stays -1 if the section has no submenu, so that case cannot be mistaken for an empty
        // one.
        int count = -1;
        for (int index = 0; index < g_menu_model_get_n_items(section); ++index) {
            // A later submenu overwrites the count, so the last one in the section decides the
            // result. Each link comes with a reference that has to be released.
            if (auto* submenu = g_menu_model_get_item_link(section, index, G_MENU_LINK_SUBMENU)) {
                // The direct children of this submenu are its sections, so 1 means no divider and
                // 2 means one divider.
                count = g_menu_model_get_n_items(submenu);
                g_object_unref(submenu);
            }
        }
        g_object_unref(section);
        g_object_unref(file);
        return count;
    };
    AddToProjectMenu menu { Uuid::random(), {}, [](const Uuid&) { }, [] { } };
    window->values.publish(FocusedKey::addToProject, menu);
    bar.follow(&window->values);
    EXPECT_EQ(sectionsOfAddToProject(), 1);
    // Three projects still give two sections, because they share one and New Project has the
    // other.
    menu.projects = { { Uuid::random(), "A" }, { Uuid::random(), "B" }, { Uuid::random(), "C" } };
    window->values.publish(FocusedKey::addToProject, menu);
    bar.follow(&window->values);
    EXPECT_EQ(sectionsOfAddToProject(), 2);
}

TEST_F(MenuFixture, ThePanelTitlesFollowTheFrontWindowsFlags)
{
    MenuBarModel bar(tables);
    // Picks the panel items by action and not by title, since the title is what changes.
    auto titles = [&] {
        std::vector<ShownItem> shown;
        collect(G_MENU_MODEL(bar.menu()), "", shown);
        std::vector<std::string> panelTitles;
        for (const auto& item : shown) {
            if (item.action == "win.toggle-sidebar" || item.action == "win.toggle-outline" || item.action == "win.toggle-info")
                panelTitles.push_back(item.title);
        }
        return panelTitles;
    };
    // With nothing followed there are no flags to read, and each title falls back to "Show".
    EXPECT_EQ(titles(), (std::vector<std::string> { "Show Sidebar", "Show Outline", "Show Info" }));

    auto window = windowIn(document);
    bar.follow(&window->values);
    EXPECT_EQ(titles(), (std::vector<std::string> { "Hide Sidebar", "Hide Outline", "Show Info" }));

    // Goes through the window's actions and the published bindings, so the variables checked next
    // are the ones the bindings write to.
    window->activate("toggle-outline");
    window->activate("toggle-info");
    EXPECT_FALSE(window->outline);
    EXPECT_TRUE(window->info);
    bar.follow(&window->values);
    EXPECT_EQ(titles(), (std::vector<std::string> { "Hide Sidebar", "Show Outline", "Hide Info" }));

    // An empty window publishes no info flag at all, unlike the document window, whose flag exists
    // and is false.
    auto empty = windowIn(emptyWindow);
    bar.follow(&empty->values);
    EXPECT_EQ(titles(), (std::vector<std::string> { "Hide Sidebar", "Hide Outline", "Show Info" }))
        << "an absent info flag reads Show";
}

TEST_F(MenuFixture, UndoAndRedoNameWhatTheFrontWindowWouldDo)
{
    MenuBarModel bar(tables);
    auto titles = [&] {
        std::vector<ShownItem> shown;
        collect(G_MENU_MODEL(bar.menu()), "", shown);
        std::vector<std::string> undoTitles;
        for (const auto& item : shown) {
            if (item.action == "app.undo" || item.action == "app.redo")
                undoTitles.push_back(item.title);
        }
        return undoTitles;
    };
    // The plain titles are used until a window publishes its own.
    EXPECT_EQ(titles(), (std::vector<std::string> { "Undo", "Redo" }));

    auto window = windowIn(document);
    window->values.publish(FocusedKey::undoTitles, UndoMenuTitles { "Undo Move", "Redo Rename" });
    bar.follow(&window->values);
    EXPECT_EQ(titles(), (std::vector<std::string> { "Undo Move", "Redo Rename" }));

    // Each is off while the window has nothing for it to do.
    const auto* undo = command("app.undo");
    const auto* redo = command("app.redo");
    // Both pointers are used without further tests from here on, so a missing command has to end
    // the test.
    ASSERT_TRUE(undo && redo);
    struct Case {
        bool canUndo;
        bool canRedo;
    };
    // The application's actions, as the menu bar and the keys reach them, follow the front window.
    auto enabled = [&](const char* name) { return g_action_group_get_action_enabled(G_ACTION_GROUP(application.get()), name); };
    // Runs through all four combinations, so that one flag cannot be mistaken for the other or its
    // opposite.
    for (const auto& testCase : { Case { true, false }, Case { false, true }, Case { false, false }, Case { true, true } }) {
        SCOPED_TRACE(::testing::Message() << testCase.canUndo << testCase.canRedo);
        window->values.publish(FocusedKey::undoTitles, UndoMenuTitles { "Undo", "Redo", testCase.canUndo, testCase.canRedo });
        // Asks the command first and the bound action afterwards, which separates a wrong rule
        // from a binder that did not pass it on.
        EXPECT_EQ(undo->isEnabled(&window->values), testCase.canUndo);
        EXPECT_EQ(redo->isEnabled(&window->values), testCase.canRedo);
        // The binder is told about the window again after each publish, before the action states
        // are read.
        applicationBinder.follow(&window->values);
        EXPECT_EQ(enabled("undo"), testCase.canUndo);
        EXPECT_EQ(enabled("redo"), testCase.canRedo);
    }
    calls.clear();
    window->values.publish(FocusedKey::undoTitles, UndoMenuTitles { "Undo", "Redo", true, false });
    applicationBinder.follow(&window->values);
    runApplication("redo");
    EXPECT_TRUE(calls.empty()) << "Redo with nothing to redo does nothing";
    applicationBinder.follow(nullptr);
    EXPECT_TRUE(enabled("undo") && enabled("redo")) << "with no reader window in front the focused control decides";

    // Taking the value away is different from publishing false flags: false disables the items,
    // while no value at all leaves them enabled.
    window->values.withdraw(FocusedKey::undoTitles);
    bar.follow(&window->values);
    EXPECT_EQ(titles(), (std::vector<std::string> { "Undo", "Redo" }));
    // Nothing said: the focused control decides, in a reader window and in any other.
    EXPECT_TRUE(undo->isEnabled(&window->values) && redo->isEnabled(&window->values));
    EXPECT_TRUE(undo->isEnabled(nullptr) && redo->isEnabled(nullptr));
}

TEST_F(MenuFixture, TheTextSizeStepsFromTheStoredSizeAndStaysInRange)
{
    // One stored size, the enabled state of both steps for it, and the size after each step taken
    // separately from it.
    struct Case {
        double stored;
        bool largerEnabled;
        bool smallerEnabled;
        double afterLarger;
        double afterSmaller;
    };
    // A step is 1 and stops at the limits 12 and 28: 27.5 grows to 28 instead of 28.5 but shrinks
    // to 26.5. A stored size outside the limits is left alone by the step leading further out and
    // moves by 1 the other way, so 40 becomes 39 and not 27, and 5 becomes 6.
    const Case cases[] = {
        { 16, true, true, 17, 15 },
        { 28, false, true, 28, 27 },
        { 27.5, true, true, 28, 26.5 },
        { 12, true, false, 13, 12 },
        { 40, false, true, 40, 39 },
        { 5, true, false, 6, 5 },
    };
    auto enabled = [&](const char* name) { return g_action_group_get_action_enabled(G_ACTION_GROUP(application.get()), name); };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.stored);
        settings.setDouble(kFontSizeSetting, testCase.stored);
        // The size was written straight to the settings, so the binder is asked to look again
        // before the states are read.
        applicationBinder.refresh();
        EXPECT_EQ(enabled("font-larger"), testCase.largerEnabled);
        EXPECT_EQ(enabled("font-smaller"), testCase.smallerEnabled);
        EXPECT_TRUE(enabled("font-actual-size"));
        runApplication("font-larger");
        EXPECT_EQ(settings.doubleValue(kFontSizeSetting, 0), testCase.afterLarger);
        // Puts the stored size back, so that Smaller is measured from the same start as Larger and
        // not from its result.
        settings.setDouble(kFontSizeSetting, testCase.stored);
        runApplication("font-smaller");
        EXPECT_EQ(settings.doubleValue(kFontSizeSetting, 0), testCase.afterSmaller);
        runApplication("font-actual-size");
        // The actual size is 16 from whatever size the step before left behind, including those
        // outside the limits.
        EXPECT_EQ(settings.doubleValue(kFontSizeSetting, 0), 16);
    }

    // Stepping to the limit disables the step at once, without anyone asking for a refresh.
    settings.setDouble(kFontSizeSetting, 27);
    applicationBinder.refresh();
    // From 27 this reaches the limit of 28 and Larger goes off; the step back to 27 turns it on
    // again.
    runApplication("font-larger");
    EXPECT_FALSE(enabled("font-larger"));
    runApplication("font-smaller");
    EXPECT_TRUE(enabled("font-larger"));
}

TEST_F(MenuFixture, FocusShowsTheEditorsStateAndToggles)
{
    // Focus is an action with a boolean state, which a menu shows as a check mark. Reading the
    // state gives a new reference, so it is adopted.
    auto checked = [](TestWindow& window) {
        auto state = adoptVariant(g_action_group_get_action_state(G_ACTION_GROUP(window.actions.get()), "focus-mode"));
        return g_variant_get_boolean(state.get());
    };
    auto reading = windowIn(document);
    // A reading window publishes no focus command, which has to give an unchecked and disabled
    // item, not a missing state.
    EXPECT_FALSE(checked(*reading));
    EXPECT_FALSE(reading->enabled("focus-mode"));

    auto window = windowIn(editing);
    bool on = false;
    // The command carries a copy of `on` as it was when published. Toggling changes the variable
    // but not that copy, hence the second publish below before the state is read.
    window->values.publish(FocusedKey::focusMode, FocusModeCommand { on, [&] { on = !on; } });
    EXPECT_FALSE(checked(*window));
    window->activate("focus-mode");
    EXPECT_TRUE(on);
    window->values.publish(FocusedKey::focusMode, FocusModeCommand { on, [&] { on = !on; } });
    EXPECT_TRUE(checked(*window));

    // The document pane may publish the stored flag as a binding instead.
    bool flag = true;
    // A binding reads the flag each time it is asked, so after the toggle a refresh is enough and
    // nothing is published again.
    window->values.publish(FocusedKey::focusMode, FocusedBinding<bool> { [&] { return flag; }, [&](bool value) { flag = value; } });
    EXPECT_TRUE(checked(*window));
    window->activate("focus-mode");
    EXPECT_FALSE(flag);
    window->values.refresh();
    EXPECT_FALSE(checked(*window));
}

TEST_F(MenuFixture, TheModesFollowWhatTheDocumentAllows)
{
    auto window = windowIn(gitHubDocument);
    EXPECT_TRUE(window->enabled("view-mode-read"));
    EXPECT_FALSE(window->enabled("view-mode-edit"));
    window->activate("view-mode-edit");
    // The activation before this was ignored because the mode is not among those the document
    // allows, so the variable keeps its value.
    EXPECT_EQ(window->mode, Mode::read);

    auto local = windowIn(document);
    local->activate("view-mode-split");
    EXPECT_EQ(local->mode, Mode::split);
    // Choosing the current mode again keeps it: these items select a mode and do not toggle it.
    local->activate("view-mode-split");
    EXPECT_EQ(local->mode, Mode::split);
    local->activate("view-mode-read");
    EXPECT_EQ(local->mode, Mode::read);
}

TEST_F(MenuFixture, FormatItemsRunTheFormatterWithTheirCommand)
{
    auto window = windowIn(editing);
    struct Case {
        const char* target;
        // Converts from a bare kind or comes from `heading`, so the table can give either form.
        MarkdownCommand command;
    };
    // The targets are the menu's own words and differ from the command names in places: "body" is
    // `paragraph` and "divider" is `horizontalRule`.
    const Case cases[] = {
        { "bold", MarkdownCommand::Kind::bold },
        { "italic", MarkdownCommand::Kind::italic },
        { "link", MarkdownCommand::Kind::link },
        { "body", MarkdownCommand::Kind::paragraph },
        { "heading3", MarkdownCommand::heading(3) },
        { "table", MarkdownCommand::Kind::insertTable },
        { "divider", MarkdownCommand::Kind::horizontalRule },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.target);
        calls.clear();
        window->activate("format", testCase.target);
        // The expected text is built from the same two fields the publisher logs, so reordering
        // the kinds does not break this test.
        EXPECT_EQ(calls, (std::vector<std::string> { "format " + std::to_string(static_cast<int>(testCase.command.kind)) + "/"
                             + std::to_string(testCase.command.level) }));
    }
    calls.clear();
    // An unknown target must not fall back to some other format, so the log stays empty.
    window->activate("format", "underline");
    EXPECT_TRUE(calls.empty());
    window->activate("save-document");
    EXPECT_EQ(calls, (std::vector<std::string> { "save" }));
}

TEST_F(MenuFixture, FindGoesToTheSourceEditorWhenItHasItsOwn)
{
    auto reading = windowIn(document);
    reading->activate("find");
    reading->activate("find-next");
    reading->activate("find-previous");
    // In read mode all three find commands end at the reader session, in the order they were run.
    EXPECT_EQ(calls, (std::vector<std::string> { "showFind", "findNext", "findPrevious" }));

    calls.clear();
    // This window publishes the reader's session and the editor's own find, so the test shows
    // which one wins.
    auto editingWindow = windowIn(editing);
    editingWindow->activate("find");
    EXPECT_EQ(calls, (std::vector<std::string> { "editorFind" }));
}

TEST_F(MenuFixture, ClearChangeHighlightsNeedsTheChangedSectionsBanner)
{
    auto window = windowIn(document);
    bool changes = false;
    // Replaces the standard session with one whose answer follows the local `changes`. The find
    // callbacks are left empty because this test does not run them.
    auto publish = [&] {
        window->values.publish(FocusedKey::readerSession, ReaderFind { std::string("another session"), {}, {}, {},
            [&] { return changes; }, [&] { calls.push_back("dismiss"); changes = false; } });
    };
    publish();
    EXPECT_FALSE(window->enabled("clear-change-highlights"));
    changes = true;
    // The publisher tells the menus when its banner changes.
    window->values.refresh();
    EXPECT_TRUE(window->enabled("clear-change-highlights"));
    // Dismissing clears `changes` itself, so the refresh that follows finds nothing left to clear
    // and disables the item.
    window->activate("clear-change-highlights");
    EXPECT_EQ(calls, (std::vector<std::string> { "dismiss" }));
    window->values.refresh();
    EXPECT_FALSE(window->enabled("clear-change-highlights"));
}

TEST_F(MenuFixture, BackAndForwardFollowTheWindowsHistory)
{
    auto window = windowIn(emptyWindow);
    EXPECT_FALSE(window->enabled("go-back"));
    EXPECT_FALSE(window->enabled("go-forward"));
    std::vector<NavigationStep> steps;
    window->values.publish(FocusedKey::history, HistoryCommand { true, false, [&](NavigationStep step) { steps.push_back(step); } });
    EXPECT_TRUE(window->enabled("go-back"));
    // Only Back is available at this point, so the Forward after it must record nothing.
    window->activate("go-back");
    window->activate("go-forward");
    // Swaps the flags, and the same window then allows Forward without being rebuilt.
    window->values.publish(FocusedKey::history, HistoryCommand { false, true, [&](NavigationStep step) { steps.push_back(step); } });
    window->activate("go-forward");
    // Exactly two steps: the Forward tried too early would have made a third.
    EXPECT_EQ(steps, (std::vector<NavigationStep> { NavigationStep::back, NavigationStep::forward }));
}

TEST_F(MenuFixture, MovingInTheLibraryNeedsAFocusedProjectItem)
{
    auto window = windowIn(document);
    EXPECT_FALSE(window->enabled("move-up-in-library"));
    std::vector<int> offsets;
    // One callback serves both items and gets the direction as an offset: -1 for up, 1 for down.
    window->values.publish(FocusedKey::moveInLibrary, std::function<void(int)>([&](int offset) { offsets.push_back(offset); }));
    window->activate("move-up-in-library");
    window->activate("move-down-in-library");
    // Models the focus leaving the project item. The move tried afterwards must not reach the old
    // callback, so the offsets stay at two.
    window->values.withdraw(FocusedKey::moveInLibrary);
    window->activate("move-up-in-library");
    EXPECT_EQ(offsets, (std::vector<int> { -1, 1 }));
}

TEST_F(MenuFixture, EditCommandsGoToTheFocusedControlWithOrWithoutAReaderWindow)
{
    // No window is created, so these run with the binder's null values. The numbers expected below
    // are the enumeration values in this same order, 0 to 5.
    for (auto name : { "undo", "redo", "cut", "copy", "paste", "select-all" })
        runApplication(name);
    EXPECT_EQ(calls, (std::vector<std::string> { "edit 0", "edit 1", "edit 2", "edit 3", "edit 4", "edit 5" }));
}

TEST_F(MenuFixture, EachHelpSubmenuListsItsGroupsTopicsAndOpensTheHelpOnOne)
{
    MenuBarModel bar(tables);
    std::map<std::string, std::vector<std::string>> submenus;
    GMenuModel* menuBar = G_MENU_MODEL(bar.menu());
    // Help is taken to be the last menu of the bar, so a menu added after it would be walked
    // instead.
    auto* help = g_menu_model_get_item_link(menuBar, g_menu_model_get_n_items(menuBar) - 1, G_MENU_LINK_SUBMENU);
    // A `std::function` because the lambda has to call itself by name. `submenu` is the title of
    // the submenu being walked, and empty at the top of Help.
    std::function<void(GMenuModel*, const std::string&)> walk = [&](GMenuModel* menu, const std::string& submenu) {
        for (int index = 0; index < g_menu_model_get_n_items(menu); ++index) {
            char* label = nullptr;
            GCharPtr owned;
            if (g_menu_model_get_item_attribute(menu, index, G_MENU_ATTRIBUTE_LABEL, "s", &label))
                owned.reset(label);
            auto target = adoptVariant(g_menu_model_get_item_attribute_value(menu, index, G_MENU_ATTRIBUTE_TARGET, G_VARIANT_TYPE_STRING));
            // Only targets inside a submenu are gathered, which leaves out the plain items of the
            // Help menu.
            if (target && !submenu.empty())
                submenus[submenu].emplace_back(g_variant_get_string(target.get(), nullptr));
            if (auto* linked = g_menu_model_get_item_link(menu, index, G_MENU_LINK_SUBMENU)) {
                // The item's label becomes the key for the topics below it; a section, by
                // contrast, passes the current key on unchanged.
                walk(linked, owned.get());
                g_object_unref(linked);
            }
            if (auto* linked = g_menu_model_get_item_link(menu, index, G_MENU_LINK_SECTION)) {
                walk(linked, submenu);
                g_object_unref(linked);
            }
        }
    };
    walk(help, "");
    g_object_unref(help);

    // A group whose submenu has no topics gets no entry in the map, so this also catches an empty
    // one.
    ASSERT_EQ(submenus.size(), allHelpGroups.size());
    for (HelpGroup group : allHelpGroups) {
        SCOPED_TRACE(std::string(title(group)));
        std::vector<std::string> expected;
        for (const auto& topic : HelpTopic::topics(group))
            expected.emplace_back(topic.id);
        // Compares the topic identifiers in order, so the menu must follow the order in which the
        // help lists its topics.
        EXPECT_EQ(submenus[std::string(title(group))], expected);
    }
    // Needed before `back`, which must not be called on an empty vector.
    ASSERT_FALSE(submenus["Settings and Privacy"].empty());
    EXPECT_EQ(submenus["Settings and Privacy"].back(), "updates");

    // Opening a topic does two things: it stores the identifier in the settings and opens the help
    // scene.
    runApplication("help-topic", "find");
    EXPECT_EQ(settings.stringValue(kHelpTopicSetting, ""), "find");
    EXPECT_EQ(opened, (std::vector<Scene> { Scene::help }));
    // Something that is no topic changes neither the stored value nor the list of opened scenes.
    runApplication("help-topic", "../etc/passwd");
    EXPECT_EQ(settings.stringValue(kHelpTopicSetting, ""), "find") << "only a topic of the help is stored";
    EXPECT_EQ(opened.size(), 1u);
    // Plain Help opens the scene again without being given a topic.
    runApplication("help");
    EXPECT_EQ(opened, (std::vector<Scene> { Scene::help, Scene::help }));
}
