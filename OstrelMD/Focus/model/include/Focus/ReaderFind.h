#pragma once

#include <Focus/FocusedAction.h>

#include <functional>

namespace ostrel {

// What the find commands use of a reader window's reader session, published under
// `readerSession`: opening the find bar, stepping through matches, and clearing the change
// highlights while the changed-sections banner is up. The operations start their own work and
// return at once.
struct ReaderFind {
    // The window's session; two values with the same id stand for the same session.
    FocusedActionID id;
    std::function<void()> showFind;
    std::function<void()> findNext;
    std::function<void()> findPrevious;
    // Whether the banner over the document is the changed-sections one.
    std::function<bool()> showsChanges;
    std::function<void()> dismissChanges;

    friend bool operator==(const ReaderFind& left, const ReaderFind& right) { return left.id == right.id; }
};

}
