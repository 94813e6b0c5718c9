/*
 * Builds the View menu entries that show and hide the sidebar, outline and info panels. The window
 * publishes each flag as a binding under a focused key; the action flips it through that binding,
 * and the menu title is computed from the same key, so the two agree.
 */
#include <Shell/ShellCommands.h>

#include "CommandsPrivate.h"

namespace ostrel {

namespace {

// Flips a window flag the window publishes as a binding.
CommandAction toggleCommand(std::string name, FocusedKey key)
{
    return windowCommand(std::move(name), key, [key](const FocusedValues& values, const std::string&) {
        // The current value is read when the command runs, so true becomes false and false becomes
        // true. A binding lacking its getter or setter is left alone.
        if (const auto* binding = values.get<FocusedBinding<bool>>(key); binding && binding->get && binding->set)
            binding->set(!binding->get());
    });
}

// "Hide …" while the flag is on; "Show …" while it is off or not published.
MenuBarItem toggleItem(std::string subject, std::string action, FocusedKey key)
{
    MenuBarItem item = menuItem("Show " + subject, std::move(action));
    // MenuBarModel calls this again on each follow, possibly with null values.
    item.titleFor = [subject, key](const FocusedValues* values) {
        return (boundValue<bool>(values, key).value_or(false) ? "Hide " : "Show ") + subject;
    };
    return item;
}

}

CommandTable sidebarCommands()
{
    CommandTable table;
    table.name = "SidebarCommands";
    table.actions = { toggleCommand("toggle-sidebar", FocusedKey::sidebarShown) };
    table.sections = { { "View", { toggleItem("Sidebar", "win.toggle-sidebar", FocusedKey::sidebarShown) } } };
    return table;
}

CommandTable outlineCommands()
{
    CommandTable table;
    table.name = "OutlineCommands";
    table.actions = {
        toggleCommand("toggle-outline", FocusedKey::outlineShown),
        toggleCommand("toggle-info", FocusedKey::infoShown),
    };
    table.sections = {
        { "View", {
            toggleItem("Outline", "win.toggle-outline", FocusedKey::outlineShown),
            toggleItem("Info", "win.toggle-info", FocusedKey::infoShown),
        } },
    };
    return table;
}

}
