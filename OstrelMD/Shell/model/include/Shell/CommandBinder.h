#pragma once

#include <Shell/Command.h>

#include <PlatformKit/ActionBinding.h>
#include <PlatformKit/Subscription.h>

#include <gio/gio.h>

#include <span>
#include <vector>

namespace ostrel {

// Puts the commands of one scope into an action map (the application, or one reader window)
// and keeps each action's enabled state, and a choice's mark, in step with the values the map's
// window publishes. Chosen actions run only while enabled. Main thread only; the values must
// outlive the binder.
class CommandBinder {
public:
    // `values` is the window's (null for the application's commands, which read none).
    CommandBinder(GActionMap* map, CommandScope scope, std::span<const CommandTable> tables,
        const FocusedValues* values);
    CommandBinder(const CommandBinder&) = delete;
    CommandBinder& operator=(const CommandBinder&) = delete;

    // Evaluates every enabled state and choice again (after a setting a command reads changed).
    void refresh();
    // For the application's commands: the values of the window in front, which some of them
    // read (Undo and Redo); null when none is. The values must outlive the binder or be replaced.
    void follow(const FocusedValues* values);

private:
    struct Bound {
        CommandAction command;
        ActionBinding binding;
    };
    void run(const CommandAction& command, GVariant* parameter);

    const FocusedValues* m_values;
    CommandScope m_scope;
    std::vector<Bound> m_bound;
    Subscription m_valuesChanged;
};

}
