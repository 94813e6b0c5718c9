/*
 * Pins down the exact texts of search progress and of a document's path link, without widgets,
 * disk or model. The functions are called with plain values, and the home folder and the current
 * time are passed in, so the results don't depend on the machine. The progress tests run with
 * ICU's default locale set to US English, because numbers and plurals follow it.
 */
#include <MovedAndMissing/PathLink.h>
#include <MovedAndMissing/SearchProgressText.h>

#include <gtest/gtest.h>

#include <unicode/locid.h>

namespace ostrel {
namespace {

using namespace std::chrono_literals;

class EnglishLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ICU's default locale belongs to the whole process, so it is saved here and put back in
        // TearDown; other tests would otherwise run with this one.
        m_old = icu::Locale::getDefault();
        // ICU calls do nothing when they are handed a status that already holds an error, so it
        // has to start as U_ZERO_ERROR.
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en", "US"), status);
    }
    void TearDown() override
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(m_old, status);
    }

private:
    icu::Locale m_old;
};

using SearchProgressTexts = EnglishLocale;

TEST_F(SearchProgressTexts, CountsLine)
{
    struct Case {
        std::int64_t checked, found, targets;
        const char* expected;
    };
    // With targets at 0 the line speaks of possible matches; otherwise it counts found files
    // against the targets. There the noun follows the targets, not the files found: 3 of 5 gives
    // “files” and 0 of 1 gives “file”. The row with 1200 checks the grouping of thousands.
    const Case cases[] = {
        { 1, 0, 0, "1 file checked, 0 possible matches" },
        { 0, 1, 0, "0 files checked, 1 possible match" },
        { 2, 2, 0, "2 files checked, 2 possible matches" },
        { 1200, 3, 5, "1,200 files checked, 3 of 5 missing files matched" },
        { 7, 0, 1, "7 files checked, 0 of 1 missing file matched" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.expected);
        SearchProgress progress;
        progress.checked = test.checked;
        progress.found = test.found;
        progress.targets = test.targets;
        EXPECT_EQ(SearchProgressText::counts(progress), test.expected);
    }
}

TEST_F(SearchProgressTexts, HeadingCurrentFolderAndWaiting)
{
    // An empty name leaves out the quotes as well, instead of showing an empty pair.
    EXPECT_EQ(SearchProgressText::heading(""), "Searching…");
    EXPECT_EQ(SearchProgressText::heading("Notes"), "Searching “Notes”…");
    SearchProgress progress;
    progress.current = "/home/me";
    EXPECT_EQ(SearchProgressText::current(progress, "/home/me"), "~");
    progress.current = "/srv/data";
    EXPECT_EQ(SearchProgressText::current(progress, "/home/me"), "/srv/data");

    auto start = std::chrono::steady_clock::time_point(100s);
    // With openingSince unset nothing is being opened, so there is no waiting however late it is.
    EXPECT_FALSE(SearchProgressText::waiting(progress, start + 10s));
    progress.openingSince = start;
    // The limit itself doesn't count yet: at exactly 2 s the answer is still no, at 2.1 s it is
    // yes.
    EXPECT_FALSE(SearchProgressText::waiting(progress, start + 2s));
    EXPECT_TRUE(SearchProgressText::waiting(progress, start + 2100ms));
}

TEST_F(SearchProgressTexts, MatchWithoutDateShowsNoModifiedLine)
{
    SearchMatch match { .path = "/x/a.md", .reason = SearchMatch::Reason::sameName, .modified = {}, .size = {} };
    EXPECT_FALSE(SearchProgressText::modified(match));
    // 0 seconds is a real date and must not be taken for a match without one. The test stops at
    // the prefix, since the date's text can vary with the time zone.
    match.modified = libraryDateFromSeconds(0);
    auto line = SearchProgressText::modified(match);
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->starts_with("Modified "));
}

// The location “Plans” differs from the folder names in most paths here, so a test can tell
// whether a text came from the path or from the location.
LibraryDocument document(std::optional<std::string> path, std::optional<PointerState> state = PointerState::current)
{
    LibraryDocument doc;
    doc.target = LibraryDocument::Target::pointer(Uuid::random());
    doc.location = "Plans";
    doc.path = std::move(path);
    doc.state = state;
    return doc;
}

TEST(PathLinkTexts, LocationText)
{
    struct Case {
        std::optional<std::string> path;
        const char* expected;
    };
    // The file name is dropped and the home folder becomes “~”: /home/me/Notes/Plans/a.md gives
    // ~/Notes/Plans, and a file directly in the home folder gives “~” alone. Without a path the
    // document's location is shown.
    const Case cases[] = {
        { "/home/me/Notes/Plans/a.md", "~/Notes/Plans" },
        { "/home/me/a.md", "~" },
        { "/media/me/Disk/a.md", "/media/me/Disk" },
        { std::nullopt, "Plans" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.expected);
        EXPECT_EQ(PathLink::locationText(document(test.path), "/home/me"), test.expected);
    }
}

TEST(PathLinkTexts, FormFollowsTheDocument)
{
    // A remote document has a path here and is still shown as plain text, with its location in
    // place of the path.
    auto remote = document("/home/me/a.md");
    remote.remote = true;
    auto inFolder = document("/home/me/w/a.md", PointerState::missing);
    // Missing like the pointer document below, but reached through a folder. It keeps the reveal
    // form, so the state alone doesn't decide: the kind of target counts too.
    inFolder.target = LibraryDocument::Target::folderFile(Uuid::random(), "a.md");
    EXPECT_EQ(PathLink::form(remote), PathLink::Form::plain);
    EXPECT_EQ(PathLink::form(document(std::nullopt)), PathLink::Form::plain);
    EXPECT_EQ(PathLink::form(document("/home/me/a.md")), PathLink::Form::reveal);
    EXPECT_EQ(PathLink::form(document("/home/me/a.md", PointerState::missing)), PathLink::Form::relink);
    EXPECT_EQ(PathLink::form(inFolder), PathLink::Form::reveal);
    EXPECT_EQ(PathLink::locationText(remote, "/home/me"), "Plans");
}

TEST(PathLinkTexts, RevealAndRelinkTexts)
{
    EXPECT_EQ(PathLink::revealHelp("/home/me/Notes/a.md"), "Show in Files: /home/me/Notes/a.md");
    EXPECT_EQ(PathLink::revealAccessibleName("~/Notes"), "Show in Files, ~/Notes");
    // Not inspected yet. The help text then has to read as if the folder were there, and speak of
    // a lost folder once that is known.
    std::optional<MissingFolder> unknown;
    std::optional<MissingFolder> there = MissingFolder { "/home/me/Notes", true, "/home/me/Notes" };
    std::optional<MissingFolder> gone = MissingFolder { "/home/me/Notes", false, "/home/me" };
    EXPECT_EQ(PathLink::relinkHelp(unknown, "~/Notes"), "Choose the file in ~/Notes to relink it.");
    EXPECT_EQ(PathLink::relinkHelp(there, "~/Notes"), "Choose the file in ~/Notes to relink it.");
    EXPECT_EQ(PathLink::relinkHelp(gone, "~/Notes"), "The folder ~/Notes is gone too. Locate the file.");
    EXPECT_EQ(PathLink::relinkAccessibleName(gone, "~/Notes"), "Folder gone, locate the file, ~/Notes");
    EXPECT_EQ(PathLink::relinkAccessibleName(there, "~/Notes"), "Relink from ~/Notes");
    // Compares the two icons with each other, so either can be changed as long as they stay
    // different.
    EXPECT_NE(PathLink::relinkIcon(gone), PathLink::relinkIcon(there));
}

}
}
