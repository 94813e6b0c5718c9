/*
 * Checks the arithmetic that decides which toolbar items stand in a given width and which go to
 * the overflow menu. The tests hand DocumentToolbarFit::fitting the available width, the fixed
 * part, the overflow button's width and the items with their widths, then compare the lists that
 * come back. No widget is built, so the numbers are free choices of the tests. The expected lists
 * name the items in the order they were handed in, not in the order they gave way.
 */
#include <DocumentView/DocumentToolbarFit.h>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using Item = DocumentToolbarFit::Item;

TEST(DocumentToolbarFit, TheLeastUsedItemsGiveWayFirstAndTheRestKeepTheirOrder)
{
    // The mode picker 170 wide, every other item 40, the info (always standing) 40, the overflow
    // button 40.
    constexpr double fixed = 40;
    // Counted only once something overflows. The editing items take 170 + 5 * 40 = 370, so with
    // the fixed 40 they fit at 410. At 409 the items have 409 - 80 = 329 left: one tool less still
    // takes 330, two less take 290.
    constexpr double more = 40;
    const std::vector<Item> editing { Item::mode, Item::focus, Item::desk, Item::addToProject, Item::share, Item::outline };
    const std::vector<Item> tools { Item::focus, Item::desk, Item::addToProject, Item::share, Item::outline };
    const std::vector<Item> reading { Item::mode, Item::addToProject, Item::share, Item::outline };
    // At 330 the items have 330 - 80 = 250, while these five take 330. Two tools of 40 must go,
    // which lands exactly on 250.
    const std::vector<Item> remote { Item::mode, Item::addToProject, Item::share, Item::outline, Item::download };
    struct Case {
        const char* what;
        double available;
        std::vector<Item> shown;
        std::vector<Item> overflowing;
    } cases[] = {
        { "room to spare", 500, editing, {} },
        { "exactly the room", 410, editing, {} },
        // A pixel short, the overflow button needs room too: two items go, not one.
        { "a pixel short", 409, editing, { Item::desk, Item::addToProject } },
        { "room for the mode picker and the overflow button", 250, editing, tools },
        { "narrower, the mode picker goes as well", 249, editing, editing },
        { "less than the fixed part", 30, editing, editing },
        { "reading", 300, reading, { Item::addToProject, Item::outline } },
        { "a GitHub document keeps its download", 330, remote, { Item::addToProject, Item::outline } },
        { "a GitHub document's download goes before the mode picker", 250, remote,
            { Item::addToProject, Item::share, Item::outline, Item::download } },
        { "nothing but the fixed part", 30, {}, {} },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        std::vector<DocumentToolbarFit::ItemWidth> widths;
        for (Item item : entry.shown)
            widths.push_back({ item, item == Item::mode ? 170.0 : 40.0 });
        // The widths carry no narrow form here, so the picker either stands at 170 or overflows.
        EXPECT_EQ(DocumentToolbarFit::fitting(entry.available, fixed, more, widths).overflowing, entry.overflowing);
    }
}

TEST(DocumentToolbarFit, ItemsOfTheirOwnWidthsGiveWayUntilTheRestFits)
{
    std::vector<DocumentToolbarFit::ItemWidth> widths {
        { Item::desk, 30 }, { Item::addToProject, 100 }, { Item::share, 40 },
    };
    // All three with the fixed part take 50 + 170 = 220. With the overflow button, 70 + 170 = 240;
    // without the desk it is still 210, so the next item goes too and 110 is left.
    EXPECT_EQ(DocumentToolbarFit::fitting(200, 50, 20, widths).overflowing, (std::vector<Item> { Item::desk, Item::addToProject }));
    // Here 20 + 170 = 190 is too much for 180. With the button it is 210, and giving up the desk's
    // 30 meets 180 exactly, which counts as fitting.
    EXPECT_EQ(DocumentToolbarFit::fitting(180, 20, 20, widths).overflowing, (std::vector<Item> { Item::desk }));
}

TEST(DocumentToolbarFit, TheModePickerTakesItsNarrowFormBeforeAnythingLeavesAndLeavesLast)
{
    // The mode picker 170 wide with labels and 100 as symbols, every other item 40, the fixed part
    // and the overflow button 40 each.
    constexpr double fixed = 40;
    constexpr double more = 40;
    const std::vector<Item> editing { Item::mode, Item::focus, Item::desk, Item::addToProject, Item::share, Item::outline };
    const std::vector<Item> reading { Item::mode, Item::addToProject, Item::share, Item::outline };
    const std::vector<Item> none;
    // A picker that has left is listed as overflowing and no longer as narrowed: at 179 even 40 +
    // 40 + 100 = 180 is too wide.
    const std::vector<Item> narrowMode { Item::mode };
    struct Case {
        const char* what;
        double available;
        std::vector<Item> shown;
        DocumentToolbarFit::Fit fit;
    } cases[] = {
        { "room for the labels", 410, editing, {} },
        // Narrowed, the picker saves 70: everything still stands, without the overflow button.
        { "a pixel short of the labels", 409, editing, { none, narrowMode } },
        { "exactly the narrow form", 340, editing, { none, narrowMode } },
        // Short of that, the rarest go and the picker keeps its narrow form.
        { "short of the narrow form", 339, editing, { { Item::desk, Item::addToProject }, narrowMode } },
        { "room for the narrow picker and the overflow button", 180, editing,
            { { Item::focus, Item::desk, Item::addToProject, Item::share, Item::outline }, narrowMode } },
        { "narrower, the picker goes as well", 179, editing, { editing, none } },
        { "reading, narrowed", 290, reading, { none, narrowMode } },
        { "reading, the outline gone", 259, reading, { { Item::addToProject, Item::outline }, narrowMode } },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        std::vector<DocumentToolbarFit::ItemWidth> widths;
        // Only the picker gets a third number, its narrow width. The tools have a single form, so
        // they can save room only by leaving.
        for (Item item : entry.shown)
            widths.push_back(item == Item::mode ? DocumentToolbarFit::ItemWidth { item, 170, 100 }
                                                : DocumentToolbarFit::ItemWidth { item, 40 });
        auto fit = DocumentToolbarFit::fitting(entry.available, fixed, more, widths);
        EXPECT_EQ(fit.overflowing, entry.fit.overflowing);
        EXPECT_EQ(fit.narrowed, entry.fit.narrowed);
    }
}

}
}
