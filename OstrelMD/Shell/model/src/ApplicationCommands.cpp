#include <Shell/ShellCommands.h>

#include <PlatformKit/Settings.h>

namespace ostrel {

namespace {

CommandAction openWindowCommand(std::string name, Scene scene, const ShellCommandTargets& targets)
{
    return applicationCommand(std::move(name), [openWindow = targets.openWindow, scene](const FocusedValues&, const std::string&) {
        if (openWindow)
            openWindow(scene);
    });
}

// The stored word is shown as it is: a word that is none of the three marks no item.
CommandAction themeCommand(Settings* settings)
{
    auto command = applicationCommand("theme", [settings](const FocusedValues&, const std::string& theme) {
        if (settings && (theme == "system" || theme == "light" || theme == "dark"))
            settings->setString(kThemeSetting, theme);
    });
    command.takesString = true;
    command.currentChoice = [settings] {
        return settings ? settings->stringValue(kThemeSetting, kThemeDefault) : std::string(kThemeDefault);
    };
    return command;
}

// Disabled while the updater cannot check (always, in a build that does not update itself).
CommandAction checkForUpdatesCommand(const ShellCommandTargets& targets)
{
    auto command = applicationCommand("check-for-updates", [check = targets.checkForUpdates](const FocusedValues&, const std::string&) {
        if (check)
            check();
    });
    command.enabledWhen = [canCheck = targets.canCheckForUpdates](const FocusedValues&) { return canCheck && canCheck(); };
    return command;
}

MenuItem item(std::string title, std::string action, std::optional<std::string> target = std::nullopt)
{
    return MenuItem { std::move(title), std::move(action), std::move(target), {} };
}

}

CommandTable applicationCommands(const ShellCommandTargets& targets)
{
    Settings* settings = targets.settings;
    CommandTable table;
    table.name = "ApplicationCommands";
    table.actions = {
        applicationCommand("quit", [quit = targets.quit](const FocusedValues&, const std::string&) {
            if (quit)
                quit();
        }),
        openWindowCommand("settings", Scene::settings, targets),
        themeCommand(settings),
        openWindowCommand("about", Scene::about, targets),
        openWindowCommand("help", Scene::help, targets),
        openWindowCommand("whats-new", Scene::whatsNew, targets),
        openWindowCommand("support", Scene::support, targets),
        openWindowCommand("acknowledgements", Scene::acknowledgements, targets),
        checkForUpdatesCommand(targets),
    };
    table.sections = {
        { "File", { item("Close Window", "window.close"), item("Quit", "app.quit") } },
        { "Edit", { item("Settings…", "app.settings") } },
        { "View", { MenuItem { "Theme", "", std::nullopt, { {
            item("System", "app.theme", "system"),
            item("Light", "app.theme", "light"),
            item("Dark", "app.theme", "dark"),
        } } } } },
        { "Help", {
            item("Ostrel MD Help", "app.help"),
            item("What’s New in Ostrel MD…", "app.whats-new"),
            item("Contact Support…", "app.support"),
        } },
        { "Help", { item("Acknowledgements", "app.acknowledgements") } },
        { "Help", { item("About Ostrel MD", "app.about"), item("Check for Updates…", "app.check-for-updates") } },
    };
    return table;
}

std::vector<CommandTable> shellCommandTables(const ShellCommandTargets& targets)
{
    std::vector<CommandTable> tables;
    tables.push_back(fileCommands(targets));
    tables.push_back(applicationCommands(targets));
    return tables;
}

}
