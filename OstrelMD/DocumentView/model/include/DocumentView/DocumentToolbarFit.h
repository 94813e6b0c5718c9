#pragma once

#include <vector>

namespace ostrel {

// Which of the document toolbar's items stand in the window's header bar, in which form, and which
// wait in the toolbar's overflow menu, for the room the header leaves it. The document info always
// stands (it opens its popover from its own button), and so does the window's title, down to a
// few letters; the others give way one by one, the least used first and the mode picker last, and
// once one has gone the overflow button takes room of its own. An item with a narrower form (the
// mode picker as symbols alone) takes it before anything leaves, since that keeps every command
// in the header.
struct DocumentToolbarFit {
    enum class Item { mode, focus, desk, addToProject, share, outline, download };

    struct ItemWidth {
        Item item;
        double width;
        // The width of the item's narrower form; 0 where it has none.
        double narrowWidth = 0;
    };

    struct Fit {
        // The items that go to the overflow menu, in the toolbar's order; none when all fit.
        std::vector<Item> overflowing;
        // The standing items shown in their narrower form, in the toolbar's order.
        std::vector<Item> narrowed;

        friend bool operator==(const Fit&, const Fit&) = default;
    };

    // The order in which the items give way.
    static const std::vector<Item>& givingWay();

    // `fixed`: the width of what always stands; `more`: the overflow button's; `items`: the width of
    // each item the toolbar shows now, in its order (items it does not show are left out).
    static Fit fitting(double available, double fixed, double more, const std::vector<ItemWidth>& items);
};

}
