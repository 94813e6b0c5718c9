/*
 * Builds Back and Forward as window commands over the published HistoryCommand. Both share one
 * body, with the NavigationStep captured at build time deciding which way to step and which flag
 * is read.
 */
#include <Shell/ShellCommands.h>

#include <Focus/FocusedValues.h>
#include <Focus/HistoryCommand.h>

namespace ostrel {

namespace {

CommandAction stepCommand(std::string name, NavigationStep step)
{
    auto command = windowCommand(std::move(name), FocusedKey::history, [step](const FocusedValues& values, const std::string&) {
        if (const auto* history = values.get<HistoryCommand>(FocusedKey::history); history && history->step)
            history->step(step);
    });
    // Back follows canGoBack and any other step canGoForward, so publishing a history turns on
    // just the directions it allows.
    command.enabledWhen = [step](const FocusedValues& values) {
        const auto* history = values.get<HistoryCommand>(FocusedKey::history);
        return history && (step == NavigationStep::back ? history->canGoBack : history->canGoForward);
    };
    return command;
}

}

CommandTable historyCommands()
{
    CommandTable table;
    table.name = "HistoryCommands";
    table.actions = { stepCommand("go-back", NavigationStep::back), stepCommand("go-forward", NavigationStep::forward) };
    table.sections = { { "Go", { menuItem("Back", "win.go-back"), menuItem("Forward", "win.go-forward") } } };
    return table;
}

}
