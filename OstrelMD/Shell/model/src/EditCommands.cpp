/*
 * Builds the table for the clipboard, selection and undo entries of the Edit menu. The commands
 * are application-wide and hand an EditCommand to the editFocused callback, so they require no
 * published key. Undo and redo add two things read from the published UndoMenuTitles: a rule that
 * can switch the command off, and a title that changes with the window.
 */
#include <Shell/ShellCommands.h>

namespace ostrel {

namespace {

// Enabled in every window, with none too: the focused control decides whether it can.
CommandAction editCommand(std::string name, EditCommand edit, const ShellCommandTargets& targets)
{
    // The callback is copied into the command, so targets may go away once the table is built.
    return applicationCommand(std::move(name), [editFocused = targets.editFocused, edit](const FocusedValues&, const std::string&) {
        if (editFocused)
            editFocused(edit);
    });
}

// Undo and Redo are off while the front window says there is nothing to take back or do again.
CommandAction undoCommand(std::string name, EditCommand edit, bool UndoMenuTitles::*possible, const ShellCommandTargets& targets)
{
    auto command = editCommand(std::move(name), edit, targets);
    command.enabledWhen = [possible](const FocusedValues& values) {
        const auto* titles = values.get<UndoMenuTitles>(FocusedKey::undoTitles);
        // With no titles published the command stays on; only a published false turns it off.
        return !titles || titles->*possible;
    };
    return command;
}

MenuBarItem undoItem(std::string action, std::string UndoMenuTitles::*title)
{
    // The starting title is the default member value of UndoMenuTitles, the same text titleFor
    // falls back to when there are no values or no titles.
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
        undoCommand("undo", EditCommand::undo, &UndoMenuTitles::canUndo, targets),
        undoCommand("redo", EditCommand::redo, &UndoMenuTitles::canRedo, targets),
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
