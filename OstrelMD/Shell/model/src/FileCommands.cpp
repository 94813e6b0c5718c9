#include <Shell/ShellCommands.h>

#include <Focus/FocusedAction.h>

namespace ostrel {

namespace {

// A window command that calls the published action without arguments.
CommandAction callback(std::string name, FocusedKey key)
{
    CommandAction command = windowCommand(std::move(name), key);
    command.run = [key](const FocusedValues& values, const std::string&) {
        if (const auto* action = values.get<FocusedCallback>(key); action && *action)
            (*action)();
    };
    return command;
}

// A window command whose payload type arrives with the subsystem that publishes it; until then
// it is enabled by the value's presence and runs nothing.
// FIXME: run the payload once its type exists (export, file commands, share, show in Files,
// add to project).
CommandAction pending(std::string name, FocusedKey key, bool takesString = false)
{
    CommandAction command = windowCommand(std::move(name), key);
    command.takesString = takesString;
    return command;
}

}

CommandTable fileCommands(const ShellCommandTargets& targets)
{
    CommandTable table;
    table.name = "FileCommands";
    table.actions = {
        callback("new-file", FocusedKey::newFile),
        windowCommand("new-project", FocusedKey::newProject, [](const FocusedValues& values, const std::string&) {
            if (const auto* action = values.get<FocusedAction<>>(FocusedKey::newProject); action && action->run)
                action->run();
        }),
        applicationCommand("new-window", [openWindow = targets.openWindow](const FocusedValues&, const std::string&) {
            if (openWindow)
                openWindow(Scene::reader);
        }),
        callback("open-file", FocusedKey::openFile),
        callback("add-folder", FocusedKey::addFolder),
        callback("open-from-github", FocusedKey::openFromGitHub),
        callback("convert-word", FocusedKey::convertWord),
        callback("reload-document", FocusedKey::reloadDocument),
        pending("show-in-files", FocusedKey::documentURL),
        pending("share-document", FocusedKey::shareDocument),
        pending("export-document", FocusedKey::exportDocument),
        pending("export-as", FocusedKey::exportDocument, /*takesString=*/true),
        callback("version-history", FocusedKey::versionHistory),
        callback("name-current-version", FocusedKey::nameCurrentVersion),
        callback("open-writing-desk", FocusedKey::openWritingDesk),
        pending("file-command", FocusedKey::documentFileCommand, /*takesString=*/true),
    };
    auto item = [](std::string title, std::string action, std::optional<std::string> target = std::nullopt) {
        return MenuItem { std::move(title), std::move(action), std::move(target), {} };
    };
    table.sections = {
        { "File", {
            item("New File…", "win.new-file"),
            item("New Project…", "win.new-project"),
            item("New Window", "app.new-window"),
        } },
        { "File", {
            item("Open…", "win.open-file"),
            item("Add Folder…", "win.add-folder"),
            item("Open from GitHub…", "win.open-from-github"),
            item("Convert Word Document…", "win.convert-word"),
        } },
        { "File", {
            item("Reload from Disk", "win.reload-document"),
            item("Show in Files", "win.show-in-files"),
        } },
        { "File", {
            item("Share…", "win.share-document"),
            item("Export…", "win.export-document"),
            MenuItem { "Export As", "", std::nullopt, { {
                item("Markdown Source…", "win.export-as", "markdown"),
                item("HTML…", "win.export-as", "html"),
                item("PDF…", "win.export-as", "pdf"),
                item("Word Document…", "win.export-as", "word"),
            } } },
        } },
        { "File", {
            item("Version History…", "win.version-history"),
            item("Name Current Version…", "win.name-current-version"),
        } },
        { "File", { item("Open in Zivodav Eror", "win.open-writing-desk") } },
        { "File", {
            item("Rename…", "win.file-command", "rename"),
            item("Move To…", "win.file-command", "move"),
            item("Duplicate", "win.file-command", "duplicate"),
            item("Move to Trash", "win.file-command", "trash"),
        } },
    };
    return table;
}

}
