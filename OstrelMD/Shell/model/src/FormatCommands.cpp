/*
 * Builds the Format menu from the tool lists of FormatTools and routes its items through a single
 * command. An item carries the tool's id as its target; formatTool() turns the id back into the
 * tool, whose command goes to the published formatter.
 */
#include <Shell/ShellCommands.h>

#include "CommandsPrivate.h"

#include <EditorKit/FormatTools.h>
#include <EditorKit/MarkdownCommand.h>

namespace ostrel {

namespace {

// The tool chosen by its id, among the styles and the groups.
const FormatTool* formatTool(std::string_view id)
{
    // Styles are searched before groups, so a style wins if an id occurs in both. The returned
    // pointer refers to the list element itself, which requires that the lists of FormatTools
    // outlive the call.
    for (const auto& tool : FormatTools::styles()) {
        if (tool.id == id)
            return &tool;
    }
    for (const auto& group : FormatTools::groups()) {
        for (const auto& tool : group) {
            if (tool.id == id)
                return &tool;
        }
    }
    return nullptr;
}

CommandAction formatCommand()
{
    auto command = windowCommand("format", FocusedKey::formatter, [](const FocusedValues& values, const std::string& target) {
        const auto* tool = formatTool(target);
        if (!tool)
            return;
        if (const auto* formatter = values.get<FocusedAction<MarkdownCommand>>(FocusedKey::formatter); formatter && formatter->run)
            formatter->run(tool->command);
    });
    command.takesString = true;
    return command;
}

MenuBarItem toolItem(const FormatTool& tool)
{
    return menuItem(tool.title, "win.format", tool.id);
}

}

CommandTable formatCommands()
{
    CommandTable table;
    table.name = "FormatCommands";
    table.actions = { formatCommand() };
    std::vector<MenuBarItem> styles;
    for (const auto& tool : FormatTools::styles())
        styles.push_back(toolItem(tool));
    table.sections.push_back({ "Format", { submenuItem("Style", { std::move(styles) }) } });
    // A group becomes a section of its own, so three groups add three Format sections after the
    // one with Style.
    for (const auto& group : FormatTools::groups()) {
        std::vector<MenuBarItem> items;
        for (const auto& tool : group)
            items.push_back(toolItem(tool));
        table.sections.push_back({ "Format", std::move(items) });
    }
    return table;
}

}
