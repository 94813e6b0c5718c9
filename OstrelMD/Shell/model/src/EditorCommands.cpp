/*
 * Builds the save command and the three view mode commands of a window, with their File and View
 * items. A mode command is on while modeAvailable() finds both a settable binding and the mode in
 * the published list; running it writes the mode through that binding.
 */
#include <Shell/ShellCommands.h>

#include "CommandsPrivate.h"

#include <DocumentView/WindowState.h>

#include <algorithm>

namespace ostrel {

namespace {

using Mode = WindowState::Mode;

// A mode can be chosen while the window binds its mode and its document allows that mode.
bool modeAvailable(const FocusedValues& values, Mode mode)
{
    const auto* binding = values.get<FocusedBinding<Mode>>(FocusedKey::viewMode);
    const auto* available = values.get<std::vector<Mode>>(FocusedKey::availableModes);
    return binding && binding->set && available && std::find(available->begin(), available->end(), mode) != available->end();
}

CommandAction modeCommand(Mode mode)
{
    // The raw value completes the name, so it must match the suffix used in the menu items: a raw
    // value of "read" gives view-mode-read, which the item calls win.view-mode-read.
    auto command = windowCommand("view-mode-" + std::string(WindowState::rawValue(mode)), FocusedKey::viewMode,
        [mode](const FocusedValues& values, const std::string&) {
            if (const auto* binding = values.get<FocusedBinding<Mode>>(FocusedKey::viewMode); binding && binding->set)
                binding->set(mode);
        });
    // The required key only proves that something is published under viewMode; this rule also
    // checks the setter and the list.
    command.enabledWhen = [mode](const FocusedValues& values) { return modeAvailable(values, mode); };
    return command;
}

}

CommandTable editorCommands()
{
    CommandTable table;
    table.name = "EditorCommands";
    table.actions = {
        focusedActionCommand("save-document", FocusedKey::saveDocument),
        modeCommand(Mode::read),
        modeCommand(Mode::edit),
        modeCommand(Mode::split),
    };
    table.sections = {
        { "File", { menuItem("Save", "win.save-document") } },
        { "View", {
            menuItem("Read", "win.view-mode-read"),
            menuItem("Edit", "win.view-mode-edit"),
            menuItem("Split", "win.view-mode-split"),
        } },
    };
    return table;
}

}
