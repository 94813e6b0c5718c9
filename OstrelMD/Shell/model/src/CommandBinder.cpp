#include <Shell/CommandBinder.h>

namespace ostrel {

CommandBinder::CommandBinder(GActionMap* map, CommandScope scope, std::span<const CommandTable> tables,
    const FocusedValues* values)
    : m_values(values)
    , m_scope(scope)
{
    std::size_t count = 0;
    for (const auto& table : tables)
        count += table.actions.size();
    // Bindings hold their command by address: no reallocation after this.
    m_bound.reserve(count);
    for (const auto& table : tables) {
        for (const auto& command : table.actions) {
            if (command.scope != scope)
                continue;
            auto& bound = m_bound.emplace_back(Bound { command, {} });
            const CommandAction* stored = &bound.command;
            auto activate = [this, stored](GVariant* parameter) { run(*stored, parameter); };
            if (command.currentChoice) {
                bound.binding = addStatefulAction(map, command.name.c_str(), G_VARIANT_TYPE_STRING,
                    g_variant_new_string(command.currentChoice().c_str()), activate);
            } else if (command.checked) {
                bound.binding = addStatefulAction(map, command.name.c_str(), nullptr,
                    g_variant_new_boolean(command.checked(m_values)), activate);
            } else if (command.takesString) {
                bound.binding = addAction(map, command.name.c_str(), G_VARIANT_TYPE_STRING, activate);
            } else {
                bound.binding = addAction(map, command.name.c_str(), [activate] { activate(nullptr); });
            }
        }
    }
    if (m_values)
        m_valuesChanged = m_values->observe([this] { refresh(); });
    refresh();
}

void CommandBinder::refresh()
{
    for (auto& bound : m_bound) {
        bound.binding.setEnabled(bound.command.isEnabled(m_values));
        if (bound.command.currentChoice)
            bound.binding.setState(g_variant_new_string(bound.command.currentChoice().c_str()));
        if (bound.command.checked)
            bound.binding.setState(g_variant_new_boolean(bound.command.checked(m_values)));
    }
}

void CommandBinder::run(const CommandAction& command, GVariant* parameter)
{
    // The menu may still show an item as it was a moment ago; the rule decides now.
    if (!command.isEnabled(m_values) || !command.run)
        return;
    static const FocusedValues nothingPublished;
    std::string target;
    if (parameter && g_variant_is_of_type(parameter, G_VARIANT_TYPE_STRING))
        target = g_variant_get_string(parameter, nullptr);
    command.run(m_values ? *m_values : nothingPublished, target);
    // What application commands read is settings, which they may just have written (the text
    // size steps to its limit). A window's binder follows its values instead, and may be gone
    // by now if the command closed its window.
    if (m_scope == CommandScope::application)
        refresh();
}

void CommandBinder::follow(const FocusedValues* values)
{
    m_values = values;
    refresh();
}

}
