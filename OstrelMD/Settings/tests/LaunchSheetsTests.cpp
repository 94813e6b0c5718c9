/*
 * Checks which panel a launch should show and where its release notes come from. Notes are taken
 * from a file for the version or, failing that, from a section cut out of the change log, with
 * versions compared number by number. The choice of panel rests on stored settings: the first
 * question records whether the installation is new or an update, and marking a panel as shown
 * keeps it from coming back. Tests build the object again over the same settings to act out a
 * later launch.
 */
#include <Settings/LaunchSheets.h>

#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

TEST(ChangelogSection, FindsTheVersionsSectionAndCleansIt)
{
    struct Case {
        const char* name;
        const char* version;
        const char* changelog;
        std::optional<std::string> section;
    };
    const Case cases[] = {
        { "dated heading, sub-heading raised, references gone", "1.2",
            "# Changes\n\n## 1.2 (March 2025)\n### Fixed\nCrash on launch (#12, #14)\n\n## 1.1\nOld\n",
            "## Fixed\nCrash on launch" },
        { "heading going on after a comma", "1.2", "## 1.2, first release\nHello\n", "Hello" },
        { "bare heading at the end", "1.2", "## 1.2\nLast line", "Last line" },
        { "a longer version does not match", "1.2", "## 1.20\nNot this\n", std::nullopt },
        { "decision ranges and tight lists go", "2.0", "## 2.0\nA (ADR 3 to ADR 5)\nB (#7,#8)\n", "A\nB" },
        { "other words in parentheses stay", "2.0", "## 2.0\nSee (see #12) here\n", "See (see #12) here" },
        { "a reference on its own line takes the line break before it", "2.0", "## 2.0\nFirst\n(#4)\n", "First" },
        { "carriage returns break the heading", "1.2", "## 1.2\r\nText\r\n", std::nullopt },
        { "blank section", "3.0", "## 3.0\n\n   \n## 2.0\nx\n", std::nullopt },
        { "### does not end the section, ## does", "1.0", "## 1.0\n### A\na\n### B\nb\n## 0.9\nc", "## A\na\n## B\nb" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(LaunchSheets::changelogSection(test.version, test.changelog), test.section);
    }
}

TEST(ReleaseNotes, PerVersionFileWinsEvenWhenEmptyThenTheChangelog)
{
    TemporaryFolder folder;
    // An existing but empty file is an answer in itself; it hides the 1.0 section that the change
    // log also has.
    folder.write("WhatsNew/1.0.md", "");
    folder.write("WhatsNew/1.1.md", "Eleven");
    folder.write("CHANGELOG.md", "## 1.2\nTwelve\n## 1.0\nFrom the log\n");
    // The length is given explicitly: two bytes that never occur in UTF-8, then a space and three
    // letters.
    folder.write("WhatsNew/1.3.md", std::string("\xff\xfe bad", 6));
    FolderBundle bundle(folder.path());
    EXPECT_EQ(LaunchSheets::releaseNotes("1.0", bundle), "");
    EXPECT_EQ(LaunchSheets::releaseNotes("1.1", bundle), "Eleven");
    EXPECT_EQ(LaunchSheets::releaseNotes("1.2", bundle), "Twelve");
    // Not UTF-8: the change log decides, and it has no 1.3.
    EXPECT_EQ(LaunchSheets::releaseNotes("1.3", bundle), std::nullopt);
    EXPECT_EQ(LaunchSheets::releaseNotes("9.9", bundle), std::nullopt);
}

// 1.10.1 has no notes of its own, so the newest version not above it is used: 1.10, which as a
// number beats 1.9. Notes for a later version are never offered, so a bundle with only 2.0 gives
// nothing.
TEST(ReleaseNotes, LatestFallsBackToTheNewestEarlierVersion)
{
    TemporaryFolder folder;
    folder.write("WhatsNew/1.9.md", "nine");
    folder.write("WhatsNew/1.10.md", "ten");
    FolderBundle bundle(folder.path());
    EXPECT_EQ(LaunchSheets::latestReleaseNotes(bundle, "1.10.1"), (VersionNotes { "1.10", "ten" }));
    EXPECT_EQ(LaunchSheets::latestReleaseNotes(bundle, "1.9"), (VersionNotes { "1.9", "nine" }));

    TemporaryFolder future;
    future.write("WhatsNew/2.0.md", "later");
    EXPECT_EQ(LaunchSheets::latestReleaseNotes(FolderBundle(future.path()), "1.10.1"), std::nullopt);
}

TEST(NumericCompare, DigitRunsCompareAsNumbers)
{
    EXPECT_LT(numericCompare("1.9", "1.10"), 0);
    EXPECT_GT(numericCompare("1.10.1", "1.10"), 0);
    // Leading zeros carry no weight: 010 and 10 are the same number, so the versions are equal.
    EXPECT_EQ(numericCompare("1.010", "1.10"), 0);
    EXPECT_LT(numericCompare("1.2", "2.0"), 0);
}

struct LaunchFixture : ::testing::Test {
    // Each call makes a new object over the same settings and resources, which stands for another
    // start of the application. The flag answers the question whether a library was there before
    // this one.
    LaunchSheets sheets(bool libraryExisted = false)
    {
        return LaunchSheets(store.settings, bundle, "1.2", [libraryExisted] { return libraryExisted; });
    }

    TestSettings store;
    TemporaryFolder resources;
    FolderBundle bundle { resources.path() };
};

// Release notes for 1.2 exist here, so the test also shows that the welcome comes before them on a
// new installation.
TEST_F(LaunchFixture, AFreshInstallationIsWelcomedOnce)
{
    resources.write("WhatsNew/1.2.md", "Notes");
    auto launch = sheets();
    EXPECT_EQ(launch.sheetToShow(false), LaunchSheet::welcome);
    // Asking for the sheet is what writes this key; nothing has been marked as shown yet.
    EXPECT_EQ(store.settings.stringValue(LaunchSheets::startedKey, ""), "new");
    launch.markShown(LaunchSheet::welcome);
    EXPECT_TRUE(store.settings.boolValue(LaunchSheets::welcomedKey, false));
    // Marking the welcome also records the current version's notes as seen, or a new user would
    // get them at the next launch.
    EXPECT_EQ(store.settings.stringValue(LaunchSheets::whatsNewSeenKey, ""), "1.2");
    EXPECT_EQ(launch.sheetToShow(false), std::nullopt);
    // "launch.started" never changes, even when the library now exists.
    EXPECT_EQ(sheets(true).sheetToShow(false), std::nullopt);
    EXPECT_EQ(store.settings.stringValue(LaunchSheets::startedKey, ""), "new");
}

// A library that existed before the first recorded start makes this an update, which is stored and
// rules out the welcome.
TEST_F(LaunchFixture, AnUpdateShowsTheNotesAndNeverTheWelcome)
{
    resources.write("WhatsNew/1.2.md", "Notes");
    auto launch = sheets(/*libraryExisted=*/true);
    EXPECT_EQ(launch.sheetToShow(false), LaunchSheet::whatsNew);
    EXPECT_EQ(store.settings.stringValue(LaunchSheets::startedKey, ""), "update");
    launch.markShown(LaunchSheet::whatsNew);
    EXPECT_FALSE(store.settings.boolValue(LaunchSheets::welcomedKey, false));
    EXPECT_EQ(launch.sheetToShow(false), std::nullopt);
    // The stored version is compared with the running one, so going back to 1.1 makes the 1.2
    // notes due again.
    store.settings.setString(LaunchSheets::whatsNewSeenKey, "1.1");
    EXPECT_EQ(launch.sheetToShow(false), LaunchSheet::whatsNew);
}

// When a document opens the application, no panel gets in its way, but the kind of start is still
// recorded for later launches.
TEST_F(LaunchFixture, OpenedFromOutsideShowsNothingButRecordsTheStart)
{
    auto launch = sheets();
    EXPECT_EQ(launch.sheetToShow(true), std::nullopt);
    EXPECT_EQ(store.settings.stringValue(LaunchSheets::startedKey, ""), "new");
}

// The resource folder stays empty here, so there is nothing to show even though the version is
// unseen.
TEST_F(LaunchFixture, AnUpdateWithoutNotesShowsNothing)
{
    EXPECT_EQ(sheets(true).sheetToShow(false), std::nullopt);
}

// These words are stored and reported, so each must lead back to its own sheet; a spelling with
// another case does not.
TEST(LaunchSheetRawValues, RoundTrip)
{
    for (auto sheet : { LaunchSheet::welcome, LaunchSheet::whatsNew })
        EXPECT_EQ(launchSheetFromRawValue(rawValue(sheet)), sheet);
    EXPECT_EQ(launchSheetFromRawValue("Welcome"), std::nullopt);
}

}
