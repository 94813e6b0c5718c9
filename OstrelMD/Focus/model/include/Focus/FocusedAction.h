#pragma once

#include <PlatformKit/Uuid.h>

#include <functional>
#include <string>
#include <variant>

namespace ostrel {

// A published action without arguments ("newFile", "openFile", ...).
using FocusedCallback = std::function<void()>;

// Who an action belongs to: a document's pointer, or a fixed text ("newProject").
using FocusedActionID = std::variant<std::string, Uuid>;

// A published action that keeps its identity across rebuilds: two actions are equal when their
// ids are, so republishing the same document's save action notifies no menu.
template<class Argument = void>
struct FocusedAction {
    FocusedActionID id;
    std::function<void(Argument)> run;

    friend bool operator==(const FocusedAction& left, const FocusedAction& right) { return left.id == right.id; }
};

template<>
struct FocusedAction<void> {
    FocusedActionID id;
    std::function<void()> run;

    friend bool operator==(const FocusedAction& left, const FocusedAction& right) { return left.id == right.id; }
};

// A window's own value that a command reads and writes back (the outline flag, the view mode).
// The publisher calls FocusedValues::refresh() when the value changes by other means, so menu
// titles and check marks follow it.
template<class T>
struct FocusedBinding {
    std::function<T()> get;
    std::function<void(T)> set;
};

}
