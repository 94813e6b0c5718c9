#pragma once

#include <Shell/Command.h>
#include <Shell/ShellCommands.h>

#include <Focus/FocusedAction.h>
#include <Focus/FocusedValues.h>

#include <string>
#include <utility>

namespace ostrel {

// An application command that opens (or brings forward) the scene's window.
inline CommandAction openWindowCommand(std::string name, Scene scene, const ShellCommandTargets& targets)
{
    return applicationCommand(std::move(name), [openWindow = targets.openWindow, scene](const FocusedValues&, const std::string&) {
        if (openWindow)
            openWindow(scene);
    });
}

// A window command that calls the published action without arguments.
inline CommandAction callbackCommand(std::string name, FocusedKey key)
{
    return windowCommand(std::move(name), key, [key](const FocusedValues& values, const std::string&) {
        if (const auto* action = values.get<FocusedCallback>(key); action && *action)
            (*action)();
    });
}

// A window command that runs a published FocusedAction without arguments.
inline CommandAction focusedActionCommand(std::string name, FocusedKey key)
{
    return windowCommand(std::move(name), key, [key](const FocusedValues& values, const std::string&) {
        if (const auto* action = values.get<FocusedAction<>>(key); action && action->run)
            action->run();
    });
}

// The value of a published binding; none when the key is absent or holds another type.
template<class T>
std::optional<T> boundValue(const FocusedValues* values, FocusedKey key)
{
    if (!values)
        return std::nullopt;
    const auto* binding = values->get<FocusedBinding<T>>(key);
    if (!binding || !binding->get)
        return std::nullopt;
    return binding->get();
}

}
