#pragma once

#include <LibraryBrowser/MenuItem.h>

#include <AppModel/AppModel.h>
#include <PlatformKit/Uuid.h>

#include <functional>
#include <optional>

namespace ostrel {

// The "Add to Project" submenu of a document's menu: every project, and the groups of those
// that have any, at any depth, then "New Project…". The owner decides what adding means.
struct AddToProjectSubmenu {
    // True when adding at the place (none: the project's top level) would change nothing.
    std::function<bool(const Uuid& project, const std::optional<Uuid>& group)> isAlready;
    std::function<void(const Uuid& project, const std::optional<Uuid>& group)> add;
    std::function<void()> newProject;

    // Rebuilt from the model each time it is shown.
    MenuItem menu(AppModel& model) const;
    // A project's symbol: its own when the system has it, else its name's suggestion, else
    // "rectangle.stack".
    static std::string projectSymbol(const ProjectSummary& project);
};

}
