/*
 * Builds the table for closing, quitting and settings, and gathers it with the other groups'
 * tables into the list that sets the menu bar's order.
 */
#include <Shell/ShellCommands.h>

#include "CommandsPrivate.h"

namespace ostrel {

CommandTable applicationCommands(const ShellCommandTargets& targets)
{
    CommandTable table;
    table.name = "ApplicationCommands";
    table.actions = {
        applicationCommand("quit", [quit = targets.quit](const FocusedValues&, const std::string&) {
            if (quit)
                quit();
        }),
        openWindowCommand("settings", Scene::settings, targets),
    };
    table.sections = {
        // window.close is the toolkit's own action of every window.
        { "File", { menuItem("Close Window", "window.close") } },
        { "File", { menuItem("Quit", "app.quit") } },
        { "Edit", { menuItem("Settings…", "app.settings") } },
    };
    return table;
}

std::vector<CommandTable> shellCommandTables(const ShellCommandTargets& targets)
{
    // Each menu shows its sections in this order.
    std::vector<CommandTable> tables;
    tables.push_back(fileCommands(targets));
    tables.push_back(editCommands(targets));
    tables.push_back(libraryCommands());
    tables.push_back(findCommands());
    tables.push_back(readerViewCommands(targets));
    tables.push_back(editorCommands());
    tables.push_back(sidebarCommands());
    tables.push_back(outlineCommands());
    tables.push_back(formatCommands());
    tables.push_back(historyCommands());
    tables.push_back(helpCommands(targets));
    // Last, so that Close Window and Quit end the File menu, below the sections of fileCommands
    // and editorCommands, and Settings ends the Edit menu.
    tables.push_back(applicationCommands(targets));
    return tables;
}

}
