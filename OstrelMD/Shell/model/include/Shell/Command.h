#pragma once

#include <Focus/FocusedKey.h>
#include <Focus/FocusedValues.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

enum class CommandScope {
    application, // "app." actions: work whichever window is in front, and with none
    window, // "win." actions: each reader window has its own, fed by its focused values
};

// One command of a menu: a GAction and the rule that enables it.
struct CommandAction {
    // The action's name without its prefix ("new-file").
    std::string name;
    CommandScope scope = CommandScope::window;
    // Disabled while the window publishes no value under this key.
    std::optional<FocusedKey> requiredValue;
    // Further conditions on top of `requiredValue`; none means none.
    std::function<bool(const FocusedValues&)> enabledWhen;
    // A command chosen among several items by their target ("win.view-mode::edit") takes the
    // target as a string parameter.
    bool takesString = false;
    // For a choice shown with a mark on the current item (the theme): the current choice,
    // asked again on every refresh.
    std::function<std::string()> currentChoice;
    // For an item shown with a check mark (focus mode): whether it is on for these values (null:
    // no window in front). A command with this is a toggle and takes no target.
    std::function<bool(const FocusedValues*)> checked;
    // Runs on the main thread when the command is chosen while enabled; `parameter` is the
    // item's target (empty without one).
    std::function<void(const FocusedValues&, const std::string& parameter)> run;

    // "app.new-window", "win.new-file".
    std::string prefixedName() const;
    // Whether the command is enabled for these values of the key window (null: no window that
    // publishes values is in front, so window commands are disabled).
    bool isEnabled(const FocusedValues* values) const;
};

using CommandRun = std::function<void(const FocusedValues&, const std::string& parameter)>;

CommandAction applicationCommand(std::string name, CommandRun run);
// A window command that needs `requiredValue`.
CommandAction windowCommand(std::string name, FocusedKey requiredValue, CommandRun run = nullptr);

// One item of a menu: a command (with its target) or a submenu.
struct MenuBarItem {
    std::string title;
    // "app.about", "win.view-mode"; empty for a submenu.
    std::string action;
    std::optional<std::string> target;
    // The themed icon name of a symbol drawn beside the title; empty for none.
    std::string icon;
    // A submenu's sections.
    std::vector<std::vector<MenuBarItem>> submenu;
    // A title that follows the front window ("Hide Outline" / "Show Outline"); `title` is the one
    // shown while no window publishes anything.
    std::function<std::string(const FocusedValues*)> titleFor;
    // A submenu whose items follow the front window (the projects of "Add to Project"): its
    // sections built from the values; `submenu` is ignored.
    std::function<std::vector<std::vector<MenuBarItem>>(const FocusedValues*)> itemsFor;
    // A submenu that is off while this action is ("win.add-to-project-menu"); empty: always on.
    std::string enabledBy;

    bool isSubmenu() const { return action.empty(); }
    // The sections shown for these values of the front window.
    std::vector<std::vector<MenuBarItem>> sectionsFor(const FocusedValues* values) const
    {
        return itemsFor ? itemsFor(values) : submenu;
    }
    std::string titleShown(const FocusedValues* values) const { return titleFor ? titleFor(values) : title; }
};

// A menu item running `action` (with `target`, for a command chosen among several).
MenuBarItem menuItem(std::string title, std::string action, std::optional<std::string> target = std::nullopt);
// A submenu of fixed sections.
MenuBarItem submenuItem(std::string title, std::vector<std::vector<MenuBarItem>> sections);

// A group of commands and where they go in the menu bar: sections added to the named menus.
struct CommandTable {
    struct Section {
        std::string menu;
        std::vector<MenuBarItem> items;
    };
    std::string name;
    std::vector<CommandAction> actions;
    std::vector<Section> sections;

    const CommandAction* action(std::string_view prefixedName) const;
};

// The menus of the menu bar, in order.
const std::vector<std::string>& menuBarMenus();

}
