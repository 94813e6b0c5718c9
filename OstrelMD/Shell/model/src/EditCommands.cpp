#include <Shell/ShellCommands.h>

namespace ostrel {

namespace {

// Enabled in every window, with none too: the focused control decides whether it can.
CommandAction editCommand(std::string name, EditCommand edit, const ShellCommandTargets& targets)
{
    return applicationCommand(std::move(name), [editFocused = targets.editFocused, edit](const FocusedValues&, const std::string&) {
        if (editFocused)
            editFocused(edit);
    });
}

MenuBarItem undoItem(std::string action, std::string UndoMenuTitles::*title)
{
    MenuBarItem item = menuItem(UndoMenuTitles {}.*title, std::move(action));
    item.titleFor = [title](const FocusedValues* values) {
        const auto* titles = values ? values->get<UndoMenuTitles>(FocusedKey::undoTitles) : nullptr;
        return titles ? titles->*title : UndoMenuTitles {}.*title;
    };
    return item;
}

}

CommandTable editCommands(const ShellCommandTargets& targets)
{
    CommandTable table;
    table.name = "EditCommands";
    table.actions = {
        editCommand("undo", EditCommand::undo, targets),
        editCommand("redo", EditCommand::redo, targets),
        editCommand("cut", EditCommand::cut, targets),
        editCommand("copy", EditCommand::copy, targets),
        editCommand("paste", EditCommand::paste, targets),
        editCommand("select-all", EditCommand::selectAll, targets),
    };
    table.sections = {
        { "Edit", { undoItem("app.undo", &UndoMenuTitles::undo), undoItem("app.redo", &UndoMenuTitles::redo) } },
        { "Edit", {
            menuItem("Cut", "app.cut"),
            menuItem("Copy", "app.copy"),
            menuItem("Paste", "app.paste"),
            menuItem("Select All", "app.select-all"),
        } },
    };
    return table;
}

}
