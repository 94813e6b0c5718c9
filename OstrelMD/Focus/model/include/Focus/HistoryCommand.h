#pragma once

#include <functional>

namespace ostrel {

// One step through a reader window's history of shown items.
enum class NavigationStep { back, forward };

// What the Go menu reads of the front reader window: whether it can step, and how.
struct HistoryCommand {
    bool canGoBack = false;
    bool canGoForward = false;
    std::function<void(NavigationStep)> step;

    // The action is not compared, so republishing the same state notifies no menu.
    friend bool operator==(const HistoryCommand& left, const HistoryCommand& right)
    {
        return left.canGoBack == right.canGoBack && left.canGoForward == right.canGoForward;
    }
};

}
