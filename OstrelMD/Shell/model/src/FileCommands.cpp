/*
 * Builds the File menu and its commands: creating, opening, sharing, exporting, filing into
 * projects and operating on the current document. Window commands look up their payload in the
 * focused values when they run, so the table itself keeps no document state. Commands marked
 * takesString can serve several items, with the item's target choosing the format, service,
 * operation or project. The Add to Project submenu gets its items from the published payload
 * instead of a fixed list.
 */
#include <Shell/ShellCommands.h>

#include "CommandsPrivate.h"

#include <FileCommands/ExportFormat.h>
#include <FileCommands/FileCommandRequest.h>
#include <FileCommands/MenuPayloads.h>
#include <Focus/ShareableDocument.h>
#include <MovedAndMissing/ShowInFiles.h>
#include <Projects/IconCatalogue.h>
#include <Projects/IconSymbols.h>

#include <filesystem>

namespace ostrel {

namespace {

using ExportAction = std::function<void(std::optional<ExportFormat>)>;
using FileCommandAction = std::function<void(FileCommandRequest::Kind)>;

CommandAction exportCommand()
{
    // The empty format tells the published action that none was picked here, unlike export-as,
    // which passes the format it parsed.
    return windowCommand("export-document", FocusedKey::exportDocument, [](const FocusedValues& values, const std::string&) {
        if (const auto* action = values.get<ExportAction>(FocusedKey::exportDocument); action && *action)
            (*action)(std::nullopt);
    });
}

// A target that names no format runs nothing: the menu only sends the four it lists.
CommandAction exportAsCommand()
{
    auto command = windowCommand("export-as", FocusedKey::exportDocument, [](const FocusedValues& values, const std::string& target) {
        auto format = exportFormatFromRawValue(target);
        if (!format)
            return;
        if (const auto* action = values.get<ExportAction>(FocusedKey::exportDocument); action && *action)
            (*action)(*format);
    });
    // Makes CommandBinder register the action with a string parameter; without it the target would
    // arrive empty.
    command.takesString = true;
    return command;
}

// Only the operations on the current document; the folder cases never come from this menu.
std::optional<FileCommandRequest::Kind> documentFileCommandKind(std::string_view target)
{
    if (target == "rename")
        return FileCommandRequest::Kind::rename();
    if (target == "move")
        return FileCommandRequest::Kind::move();
    if (target == "duplicate")
        return FileCommandRequest::Kind::duplicate();
    if (target == "trash")
        return FileCommandRequest::Kind::trash();
    // Any other word, including the empty target of a call without a parameter, yields none, and
    // fileCommand() then does nothing.
    return std::nullopt;
}

CommandAction fileCommand()
{
    // The item's target picks the operation: "trash" becomes Kind::trash(), which is handed to the
    // published action.
    auto command = windowCommand("file-command", FocusedKey::documentFileCommand, [](const FocusedValues& values, const std::string& target) {
        auto kind = documentFileCommandKind(target);
        if (!kind)
            return;
        if (const auto* action = values.get<FileCommandAction>(FocusedKey::documentFileCommand); action && *action)
            (*action)(*kind);
    });
    command.takesString = true;
    return command;
}

CommandAction showInFilesCommand(const ShellCommandTargets& targets)
{
    return windowCommand("show-in-files", FocusedKey::documentURL, [show = targets.showInFiles](const FocusedValues& values, const std::string&) {
        const auto* url = values.get<std::filesystem::path>(FocusedKey::documentURL);
        // An empty path counts as no document, even though the published key keeps the command
        // enabled.
        if (!url || url->empty())
            return;
        // A function given by the shell takes precedence; without one the call goes straight to
        // ShowInFiles.
        if (show)
            show(url->string());
        else
            ShowInFiles::show(url->string(), {});
    });
}

std::optional<ShareService> shareService(std::string_view target)
{
    if (target == "copy")
        return ShareService::copy;
    if (target == "email")
        return ShareService::email;
    return std::nullopt;
}

CommandAction shareCommand(const ShellCommandTargets& targets)
{
    auto command = windowCommand("share-document", FocusedKey::shareDocument, [share = targets.share](const FocusedValues& values, const std::string& target) {
        auto service = shareService(target);
        const auto* document = values.get<ShareableDocument>(FocusedKey::shareDocument);
        // Three things can be absent: the target may name no service, the window may publish no
        // document, and the shell may give no share function. Any one of them makes the command do
        // nothing.
        if (service && document && share)
            share(*document, *service);
    });
    command.takesString = true;
    return command;
}

// The target is the project's id; "new" asks for a new project.
CommandAction addToProjectCommand()
{
    auto command = windowCommand("add-to-project", FocusedKey::addToProject, [](const FocusedValues& values, const std::string& target) {
        const auto* menu = values.get<AddToProjectMenu>(FocusedKey::addToProject);
        if (!menu)
            return;
        // Tested before the id is parsed, because "new" is a word and not a project id. It returns
        // even when newProject is empty, so it never falls through to the lookup.
        if (target == "new") {
            if (menu->newProject)
                menu->newProject();
            return;
        }
        auto project = Uuid::fromString(target);
        // A target that does not parse as an id ends here, as does a payload without an add
        // function.
        if (!project || !menu->add)
            return;
        // Only a project the menu listed: a stale item never adds to a project that went away.
        for (const auto& listed : menu->projects) {
            if (listed.id == *project) {
                menu->add(*project);
                return;
            }
        }
    });
    command.takesString = true;
    return command;
}

// The projects of the payload, a divider when there are any, then "New Project…".
std::vector<std::vector<MenuBarItem>> addToProjectItems(const FocusedValues* values)
{
    // values can be null, so it is checked before the lookup.
    const auto* menu = values ? values->get<AddToProjectMenu>(FocusedKey::addToProject) : nullptr;
    // No payload gives no sections at all, so not even "New Project…" is offered.
    if (!menu)
        return {};
    std::vector<std::vector<MenuBarItem>> sections;
    // An empty section is never added: with no projects the result is one section holding "New
    // Project…", and with two projects it is a section of two followed by that one.
    if (!menu->projects.empty()) {
        std::vector<MenuBarItem> projects;
        for (const auto& project : menu->projects) {
            // The id travels as the target in text form; addToProjectCommand() parses it back with
            // Uuid::fromString.
            auto item = menuItem(project.name, "win.add-to-project", project.id.toString());
            // The symbol the sidebar shows beside the project.
            item.icon = IconSymbols::iconName(IconCatalogue::displaySymbol(project.icon, project.name, "rectangle.stack"));
            projects.push_back(std::move(item));
        }
        sections.push_back(std::move(projects));
    }
    sections.push_back({ menuItem("New Project…", "win.add-to-project", "new") });
    return sections;
}

}

CommandTable fileCommands(const ShellCommandTargets& targets)
{
    CommandTable table;
    table.name = "FileCommands";
    // Names here pair with the item strings below, prefix included: new-window is an application
    // command, hence app.new-window, while new-file belongs to a window, hence win.new-file.
    // Renaming one side alone breaks the link between item and command.
    table.actions = {
        callbackCommand("new-file", FocusedKey::newFile),
        focusedActionCommand("new-project", FocusedKey::newProject),
        applicationCommand("new-window", [openWindow = targets.openWindow](const FocusedValues&, const std::string&) {
            // This is an application command with no rule of its own, so it stays enabled with no
            // window at all.
            if (openWindow)
                openWindow(Scene::reader);
        }),
        callbackCommand("open-file", FocusedKey::openFile),
        callbackCommand("add-folder", FocusedKey::addFolder),
        callbackCommand("open-from-github", FocusedKey::openFromGitHub),
        callbackCommand("convert-word", FocusedKey::convertWord),
        addToProjectCommand(),
        // Nothing to run: the submenu is off while no document publishes its projects.
        windowCommand("add-to-project-menu", FocusedKey::addToProject, [](const FocusedValues&, const std::string&) {}),
        callbackCommand("reload-document", FocusedKey::reloadDocument),
        showInFilesCommand(targets),
        shareCommand(targets),
        exportCommand(),
        exportAsCommand(),
        callbackCommand("version-history", FocusedKey::versionHistory),
        callbackCommand("name-current-version", FocusedKey::nameCurrentVersion),
        callbackCommand("open-writing-desk", FocusedKey::openWritingDesk),
        fileCommand(),
    };
    // Starts empty because itemsFor supplies the sections from the current values.
    MenuBarItem addToProject = submenuItem("Add to Project", {});
    addToProject.itemsFor = addToProjectItems;
    // The submenu runs no action itself, so it takes its enabled state from a command whose one
    // condition is that addToProject is published.
    addToProject.enabledBy = "win.add-to-project-menu";
    table.sections = {
        { "File", {
            menuItem("New File…", "win.new-file"),
            menuItem("New Project…", "win.new-project"),
            menuItem("New Window", "app.new-window"),
        } },
        { "File", {
            menuItem("Open…", "win.open-file"),
            menuItem("Add Folder…", "win.add-folder"),
            menuItem("Open from GitHub…", "win.open-from-github"),
            menuItem("Convert Word Document…", "win.convert-word"),
            std::move(addToProject),
        } },
        { "File", {
            menuItem("Reload from Disk", "win.reload-document"),
            menuItem("Show in Files", "win.show-in-files"),
        } },
        { "File", {
            // The desktop has no share sheet: the share services are the submenu's items.
            submenuItem("Share…", { {
                menuItem("Copy", "win.share-document", "copy"),
                menuItem("Email…", "win.share-document", "email"),
            } }),
            menuItem("Export…", "win.export-document"),
            submenuItem("Export As", { {
                menuItem("Markdown Source…", "win.export-as", "markdown"),
                menuItem("HTML…", "win.export-as", "html"),
                menuItem("PDF…", "win.export-as", "pdf"),
                menuItem("Word Document…", "win.export-as", "word"),
            } }),
        } },
        { "File", {
            menuItem("Version History…", "win.version-history"),
            menuItem("Name Current Version…", "win.name-current-version"),
        } },
        { "File", { menuItem("Open in Zivodav Eror", "win.open-writing-desk") } },
        { "File", {
            menuItem("Rename…", "win.file-command", "rename"),
            menuItem("Move To…", "win.file-command", "move"),
            menuItem("Duplicate", "win.file-command", "duplicate"),
            menuItem("Move to Trash", "win.file-command", "trash"),
        } },
    };
    return table;
}

}
