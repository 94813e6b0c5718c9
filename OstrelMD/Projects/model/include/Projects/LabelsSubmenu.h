#pragma once

#include <LibraryBrowser/MenuItem.h>

#include <AppModel/AppModel.h>
#include <PlatformKit/Uuid.h>

#include <functional>
#include <optional>
#include <vector>

namespace ostrel {

class UndoManager;

// The "Labels" submenu of document menus: the whole catalogue with each label's state for the
// documents (a checkmark for all, a minus for some, nothing for none), and "New Label…".
// Choosing a label completes it on all the documents, or takes it off when all carry it.
struct LabelsSubmenu {
    // The documents whose states the items show.
    std::vector<Uuid> pointers;
    // Called when an item is chosen, for documents that may need registering first; none: `pointers`.
    std::function<std::vector<Uuid>()> makePointers;

    // Built afresh each time the menu is shown. `undoManager` may be null.
    MenuItem menu(AppModel& model, UndoManager* undoManager) const;
};

}
