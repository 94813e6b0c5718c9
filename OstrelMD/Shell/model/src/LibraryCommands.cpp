/*
 * Builds the two commands that shift the library selection's entry by -1 or 1, and lists them in
 * the Edit menu. Each action calls the move function published under FocusedKey::moveInLibrary.
 */
#include <Shell/ShellCommands.h>

#include <Focus/FocusedValues.h>

namespace ostrel {

namespace {

using MoveAction = std::function<void(int)>;

CommandAction moveCommand(std::string name, int offset)
{
    return windowCommand(std::move(name), FocusedKey::moveInLibrary, [offset](const FocusedValues& values, const std::string&) {
        // With no value published, or an empty function stored, the command does nothing.
        if (const auto* move = values.get<MoveAction>(FocusedKey::moveInLibrary); move && *move)
            (*move)(offset);
    });
}

}

CommandTable libraryCommands()
{
    CommandTable table;
    table.name = "LibraryCommands";
    table.actions = { moveCommand("move-up-in-library", -1), moveCommand("move-down-in-library", 1) };
    table.sections = {
        { "Edit", {
            menuItem("Move Up in Project", "win.move-up-in-library"),
            menuItem("Move Down in Project", "win.move-down-in-library"),
        } },
    };
    return table;
}

}
