/*
 * Checks ExpandedRows together with the settings string it is stored in, a comma-separated list of
 * ids. The virtual clock and the temporary folder keep the test away from real time and real
 * settings.
 */
#include <Projects/ExpandedRows.h>

#include <PlatformKit/Settings.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(ExpandedRowsTest, IdsAreKeptSortedAndBadEntriesDropOutAtTheNextWrite)
{
    testing::TemporaryFolder folder;
    VirtualClock clock;
    Settings settings(clock, folder / "settings.ini");
    auto a = *Uuid::fromString("0A000000-0000-4000-8000-000000000000");
    auto b = *Uuid::fromString("0B000000-0000-4000-8000-000000000000");
    ExpandedRows rows(settings, "library.expanded");

    // `b` goes in before `a`, so the expected "a,b" must come from sorting and not from the order
    // of the calls.
    rows.setExpanded(b, true);
    rows.setExpanded(a, true);
    EXPECT_EQ(settings.stringValue("library.expanded", ""), a.toString() + "," + b.toString());
    rows.setExpanded(a, false);
    EXPECT_EQ(settings.stringValue("library.expanded", ""), b.toString());
    EXPECT_TRUE(rows.isExpanded(b));
    EXPECT_FALSE(rows.isExpanded(a));

    // Written behind the object's back: the bad entry must not hide the good one from reading, and
    // it is gone once the next change writes the list.
    settings.setString("library.expanded", "nonsense," + a.toString());
    EXPECT_TRUE(rows.isExpanded(a));
    rows.setExpanded(b, true);
    EXPECT_EQ(settings.stringValue("library.expanded", ""), a.toString() + "," + b.toString());
    rows.setExpanded(b, false);
    rows.setExpanded(a, false);
    EXPECT_EQ(settings.stringValue("library.expanded", ""), "");
}

}
}
