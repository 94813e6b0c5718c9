/*
 * Builds the Help menu: windows for help, news, support, acknowledgements and about, the update
 * check, and a submenu of topics for each help group. These are application commands, so they need
 * no window. Only help-topic takes a target, the topic id, which it passes on through the settings
 * because openWindow carries just a scene.
 */
#include <Shell/ShellCommands.h>

#include "CommandsPrivate.h"

#include <Settings/HelpTopic.h>

#include <PlatformKit/Settings.h>

namespace ostrel {

namespace {

// The topic is stored first, so an open help window switches to it and a new one starts on it.
CommandAction helpTopicCommand(const ShellCommandTargets& targets)
{
    auto command = applicationCommand("help-topic", [settings = targets.settings, openWindow = targets.openWindow](const FocusedValues&, const std::string& id) {
        // An id that HelpTopic does not know stops here, before it can overwrite the stored topic
        // or open a window.
        if (!HelpTopic::topic(id))
            return;
        // Missing settings skip only the storing; the help window is still asked for.
        if (settings)
            settings->setString(kHelpTopicSetting, id);
        if (openWindow)
            openWindow(Scene::help);
    });
    command.takesString = true;
    return command;
}

// Disabled while the updater cannot check (always, in a build that does not update itself).
CommandAction checkForUpdatesCommand(const ShellCommandTargets& targets)
{
    auto command = applicationCommand("check-for-updates", [check = targets.checkForUpdates](const FocusedValues&, const std::string&) {
        if (check)
            check();
    });
    // Without a canCheck function the command is off, even if a check function was given.
    command.enabledWhen = [canCheck = targets.canCheckForUpdates](const FocusedValues&) { return canCheck && canCheck(); };
    return command;
}

std::vector<MenuBarItem> topicSubmenus()
{
    std::vector<MenuBarItem> submenus;
    // Submenus follow the order of allHelpGroups. Titles and ids are turned into strings because
    // the menu items own their text.
    for (HelpGroup group : allHelpGroups) {
        std::vector<MenuBarItem> topics;
        for (const auto& topic : HelpTopic::topics(group))
            topics.push_back(menuItem(std::string(topic.title), "app.help-topic", std::string(topic.id)));
        submenus.push_back(submenuItem(std::string(title(group)), { std::move(topics) }));
    }
    return submenus;
}

}

CommandTable helpCommands(const ShellCommandTargets& targets)
{
    CommandTable table;
    table.name = "HelpCommands";
    table.actions = {
        openWindowCommand("about", Scene::about, targets),
        checkForUpdatesCommand(targets),
        openWindowCommand("help", Scene::help, targets),
        openWindowCommand("whats-new", Scene::whatsNew, targets),
        openWindowCommand("support", Scene::support, targets),
        helpTopicCommand(targets),
        openWindowCommand("acknowledgements", Scene::acknowledgements, targets),
    };
    table.sections = {
        { "Help", {
            menuItem("Ostrel MD Help", "app.help"),
            menuItem("What’s New in Ostrel MD…", "app.whats-new"),
            menuItem("Contact Support…", "app.support"),
        } },
        { "Help", topicSubmenus() },
        { "Help", { menuItem("Acknowledgements", "app.acknowledgements") } },
        // The desktop has no application menu: About and the update check end the Help menu.
        { "Help", { menuItem("About Ostrel MD", "app.about"), menuItem("Check for Updates…", "app.check-for-updates") } },
    };
    return table;
}

}
