/*
 * Builds the find commands and the command that clears change highlights, all tied to the
 * published reader session. They resolve ReaderFind from the values at the moment they run, then
 * call one of its functions. Find alone looks elsewhere first, to the editor's own find.
 */
#include <Shell/ShellCommands.h>

#include "CommandsPrivate.h"

#include <Focus/ReaderFind.h>

namespace ostrel {

namespace {

const ReaderFind* readerFind(const FocusedValues& values)
{
    return values.get<ReaderFind>(FocusedKey::readerSession);
}

// The source editor has its own find; the reader's find bar is for everything else.
CommandAction findCommand()
{
    // The required key is readerSession even for the editor's find, so editorFind published alone
    // leaves the command off.
    return windowCommand("find", FocusedKey::readerSession, [](const FocusedValues& values, const std::string&) {
        if (const auto* editorFind = values.get<FocusedAction<>>(FocusedKey::editorFind); editorFind && editorFind->run) {
            editorFind->run();
            return;
        }
        if (const auto* find = readerFind(values); find && find->showFind)
            find->showFind();
    });
}

// The member pointer says which ReaderFind function to call, so next, previous and dismiss share
// one body; a function left empty makes the command do nothing.
CommandAction stepCommand(std::string name, std::function<void()> ReaderFind::*operation)
{
    return windowCommand(std::move(name), FocusedKey::readerSession, [operation](const FocusedValues& values, const std::string&) {
        const auto* find = readerFind(values);
        if (find && find->*operation)
            (find->*operation)();
    });
}

CommandAction clearChangesCommand()
{
    auto command = stepCommand("clear-change-highlights", &ReaderFind::dismissChanges);
    // A session alone is not enough: showsChanges must be set and must return true when the rule
    // is evaluated.
    command.enabledWhen = [](const FocusedValues& values) {
        const auto* find = readerFind(values);
        return find && find->showsChanges && find->showsChanges();
    };
    return command;
}

}

CommandTable findCommands()
{
    CommandTable table;
    table.name = "FindCommands";
    table.actions = {
        findCommand(),
        stepCommand("find-next", &ReaderFind::findNext),
        stepCommand("find-previous", &ReaderFind::findPrevious),
        clearChangesCommand(),
    };
    table.sections = {
        { "Edit", {
            submenuItem("Find", { {
                menuItem("Find…", "win.find"),
                menuItem("Find Next", "win.find-next"),
                menuItem("Find Previous", "win.find-previous"),
            } }),
            menuItem("Clear Change Highlights", "win.clear-change-highlights"),
        } },
    };
    return table;
}

}
