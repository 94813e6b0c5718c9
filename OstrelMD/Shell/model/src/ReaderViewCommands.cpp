/*
 * Builds the View menu commands for text size, theme and focus mode. Size and theme are
 * application commands that read and write the settings, so they need no focused window. Focus
 * mode is a window command that acts on what the document view has published. The settings pointer
 * may be null: size and theme then show their defaults and change nothing.
 */
#include <Shell/ShellCommands.h>

#include "CommandsPrivate.h"

#include <FileCommands/MenuPayloads.h>

#include <PlatformKit/Settings.h>

#include <algorithm>

namespace ostrel {

namespace {

double storedFontSize(const Settings* settings)
{
    // The default size stands in both for missing settings and for a size never stored.
    return settings ? settings->doubleValue(kFontSizeSetting, kFontSizeActual) : kFontSizeActual;
}

// Steps start from the stored size, whatever it is; the reader clamps what it shows.
CommandAction fontSizeCommand(std::string name, Settings* settings, std::function<bool(double)> enabled,
    std::function<double(double)> next)
{
    // The stored size is read again on each run, so repeated steps add up.
    auto command = applicationCommand(std::move(name), [settings, next](const FocusedValues&, const std::string&) {
        if (settings)
            settings->setDouble(kFontSizeSetting, next(storedFontSize(settings)));
    });
    // Without a test the command has no enabledWhen, as with Actual Size.
    if (enabled)
        command.enabledWhen = [settings, enabled](const FocusedValues&) { return enabled(storedFontSize(settings)); };
    return command;
}

// The stored word is shown as it is: a word that is none of the three marks no item.
CommandAction themeCommand(Settings* settings)
{
    auto command = applicationCommand("theme", [settings](const FocusedValues&, const std::string& theme) {
        // The word arrives as the menu item's target, such as "dark"; any word outside these three
        // is ignored and the stored theme stays.
        if (settings && (theme == "system" || theme == "light" || theme == "dark"))
            settings->setString(kThemeSetting, theme);
    });
    command.takesString = true;
    command.currentChoice = [settings] {
        return settings ? settings->stringValue(kThemeSetting, kThemeDefault) : std::string(kThemeDefault);
    };
    return command;
}

// The document view publishes focus mode as a command or as a binding to the stored flag.
std::optional<bool> focusModeOn(const FocusedValues* values)
{
    if (!values)
        return std::nullopt;
    // The command form wins over the binding. No value means that neither is published, which the
    // check mark treats as off.
    if (const auto* command = values->get<FocusModeCommand>(FocusedKey::focusMode))
        return command->isOn;
    return boundValue<bool>(values, FocusedKey::focusMode);
}

CommandAction focusModeCommand()
{
    auto command = windowCommand("focus-mode", FocusedKey::focusMode, [](const FocusedValues& values, const std::string&) {
        if (const auto* focus = values.get<FocusModeCommand>(FocusedKey::focusMode)) {
            if (focus->toggle)
                focus->toggle();
            // A published command settles the matter even without a toggle function; the binding
            // is not tried after it.
            return;
        }
        if (const auto* binding = values.get<FocusedBinding<bool>>(FocusedKey::focusMode); binding && binding->get && binding->set)
            binding->set(!binding->get());
    });
    command.checked = [](const FocusedValues* values) { return focusModeOn(values).value_or(false); };
    return command;
}

}

CommandTable readerViewCommands(const ShellCommandTargets& targets)
{
    Settings* settings = targets.settings;
    CommandTable table;
    table.name = "ReaderViewCommands";
    // Larger and Smaller each have a test that turns them off at their limit and a clamp for the
    // last step: half a point below kFontSizeLargest, Larger lands on the limit instead of passing
    // it.
    table.actions = {
        fontSizeCommand("font-larger", settings, [](double size) { return size < kFontSizeLargest; },
            [](double size) { return std::min(size + 1, kFontSizeLargest); }),
        fontSizeCommand("font-smaller", settings, [](double size) { return size > kFontSizeSmallest; },
            [](double size) { return std::max(size - 1, kFontSizeSmallest); }),
        fontSizeCommand("font-actual-size", settings, nullptr, [](double) { return kFontSizeActual; }),
        themeCommand(settings),
        focusModeCommand(),
    };
    // Focus has a section of its own, which sets it apart from the size and theme items in the
    // same View menu.
    table.sections = {
        { "View", {
            menuItem("Larger", "app.font-larger"),
            menuItem("Smaller", "app.font-smaller"),
            menuItem("Actual Size", "app.font-actual-size"),
            submenuItem("Theme", { {
                menuItem("System", "app.theme", "system"),
                menuItem("Light", "app.theme", "light"),
                menuItem("Dark", "app.theme", "dark"),
            } }),
        } },
        { "View", { menuItem("Focus", "win.focus-mode") } },
    };
    return table;
}

}
