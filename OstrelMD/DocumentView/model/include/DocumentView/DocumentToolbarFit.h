#pragma once

#include <vector>

namespace ostrel {

// Which of the document toolbar's items stand in the window's header bar and which wait in the
// toolbar's overflow menu, for the room the header leaves it. The document info always stands (it
// opens its popover from its own button); the others give way one by one, the least used first and
// the mode picker last, and once one has gone the overflow button takes room of its own.
struct DocumentToolbarFit {
    enum class Item { mode, focus, desk, addToProject, share, outline, download };

    struct ItemWidth {
        Item item;
        double width;
    };

    // The order in which the items give way.
    static const std::vector<Item>& givingWay();

    // `fixed`: the width of what always stands; `more`: the overflow button's; `items`: the width of
    // each item the toolbar shows now, in its order (items it does not show are left out). The
    // items that go to the overflow menu, in the toolbar's order; none when all fit `available`.
    static std::vector<Item> overflowing(double available, double fixed, double more, const std::vector<ItemWidth>& items);
};

}
