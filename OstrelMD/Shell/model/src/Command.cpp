/*
 * Turns names, rules and callbacks into the command and menu records that the command tables are
 * made of, and judges whether a command may run against the values a window has published. A menu
 * item points at its command by a prefixed name, which action() compares with prefixedName().
 * CommandBinder asks isEnabled() when it refreshes and again just before it runs a command.
 */
#include <Shell/Command.h>

namespace ostrel {

CommandAction applicationCommand(std::string name, CommandRun run)
{
    CommandAction command;
    command.name = std::move(name);
    command.scope = CommandScope::application;
    command.run = std::move(run);
    return command;
}

CommandAction windowCommand(std::string name, FocusedKey requiredValue, CommandRun run)
{
    CommandAction command;
    command.name = std::move(name);
    command.scope = CommandScope::window;
    command.requiredValue = requiredValue;
    command.run = std::move(run);
    return command;
}

MenuBarItem menuItem(std::string title, std::string action, std::optional<std::string> target)
{
    MenuBarItem item;
    item.title = std::move(title);
    item.action = std::move(action);
    item.target = std::move(target);
    return item;
}

MenuBarItem submenuItem(std::string title, std::vector<std::vector<MenuBarItem>> sections)
{
    MenuBarItem item;
    item.title = std::move(title);
    item.submenu = std::move(sections);
    return item;
}

std::string CommandAction::prefixedName() const
{
    return (scope == CommandScope::application ? "app." : "win.") + name;
}

bool CommandAction::isEnabled(const FocusedValues* values) const
{
    static const FocusedValues nothingPublished;
    // A window command is off without a window's values; an application command goes on and is
    // judged against an empty set.
    if (scope == CommandScope::window && !values)
        return false;
    const FocusedValues& source = values ? *values : nothingPublished;
    if (requiredValue && !source.contains(*requiredValue))
        return false;
    return !enabledWhen || enabledWhen(source);
}

const CommandAction* CommandTable::action(std::string_view prefixedName) const
{
    // The first match wins, and the pointer stays good only while the actions vector is left
    // unchanged.
    for (const auto& candidate : actions) {
        if (candidate.prefixedName() == prefixedName)
            return &candidate;
    }
    return nullptr;
}

const std::vector<std::string>& menuBarMenus()
{
    static const std::vector<std::string> menus { "File", "Edit", "View", "Format", "Go", "Help" };
    return menus;
}

}
