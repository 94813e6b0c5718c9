/*
 * Exercises the search that suggests where a missing file may now be, given its name, size and
 * content hashes. Most tests write a small tree into a temporary folder, run the search over one
 * or more roots, and compare the normalised paths and the reasons of the matches. Others check the
 * ranking alone, the progress report and stop token passed in through the options, and the store
 * as the source of targets and folders.
 */
#include "LibraryTestSupport.h"

#include <ProjectKit/MissingSearch.h>

#include <PlatformKit/Sha256.h>

#include <chrono>

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

// Keeps the order of the matches, so a comparison against a list also checks the ranking.
std::vector<std::string> pathsOf(const std::vector<SearchMatch>& matches)
{
    std::vector<std::string> paths;
    for (const auto& match : matches)
        paths.push_back(match.path);
    return paths;
}

class MissingSearchTest : public ::testing::Test {
protected:
    // Sets home inside the test tree, so the rules about the user's folders apply there and not to
    // the account running the tests. The folder need not exist.
    MissingSearch::Options options()
    {
        MissingSearch::Options result;
        result.home = (disk / "home").string();
        return result;
    }
    // Matches carry normalised paths, so expected paths go through the same function before they
    // are compared.
    std::string at(const std::string& relative) { return normalisedPath(disk / relative); }

    TemporaryFolder disk;
};

// A backup suffix, a hidden file and node_modules are left out even with the right content.
// Node_modules is searched, so the skipped folder name is compared with its case. Content outranks
// name as the reason.
TEST_F(MissingSearchTest, ReasonsByNameAndContent)
{
    disk.write("a/notes.md", "other content");
    disk.write("b/renamed.md", "the content");
    disk.write("c/notes.MD", "the content");
    disk.write("d/notes.md.bak", "the content");
    disk.write("e/.hidden.md", "the content");
    disk.write("node_modules/notes.md", "the content");
    disk.write("Node_modules/elsewhere.md", "the content");
    // "the content" is 11 bytes long. a/notes.md holds 13, so it can match by name alone.
    SearchTarget target { "notes.md", 11, { sha256Hex(std::string_view("the content")) } };

    auto matches = MissingSearch::suggestions(target, { disk.path() }, options());
    // Keyed by path, so this comparison does not depend on the order, which is checked separately
    // below.
    std::map<std::string, SearchMatch::Reason> reasons;
    for (const auto& match : matches)
        reasons[match.path] = match.reason;
    EXPECT_EQ(reasons, (std::map<std::string, SearchMatch::Reason> {
                           { at("a/notes.md"), SearchMatch::Reason::sameName },
                           { at("b/renamed.md"), SearchMatch::Reason::sameContent },
                           { at("c/notes.MD"), SearchMatch::Reason::sameContent },
                           { at("Node_modules/elsewhere.md"), SearchMatch::Reason::sameContent },
                       }));
    // Same content first.
    EXPECT_EQ(matches.back().reason, SearchMatch::Reason::sameName);
    EXPECT_EQ(label(SearchMatch::Reason::sameContent), "Same content");
}

// Without a size, a file under another name is not offered although its bytes have the right hash.
// A file with the right name is still hashed, which is why the reason is sameContent and not
// sameName.
TEST_F(MissingSearchTest, UnknownSizeMatchesOnlyByName)
{
    disk.write("x/renamed.md", "the content");
    disk.write("y/notes.md", "the content");
    SearchTarget target { "notes.md", std::nullopt, { sha256Hex(std::string_view("the content")) } };
    auto matches = MissingSearch::suggestions(target, { disk.path() }, options());
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0].path, at("y/notes.md"));
    EXPECT_EQ(matches[0].reason, SearchMatch::Reason::sameContent);
}

// The roots contain one nested folder and one repeat, so the same file can be reached three times
// but must be listed once.
TEST_F(MissingSearchTest, OverlappingRootsReportAFileOnce)
{
    disk.write("r/s/notes.md", "x");
    SearchTarget target { "notes.md", std::nullopt, {} };
    auto matches = MissingSearch::suggestions(target, { disk / "r", disk / "r/s", disk / "r" }, options());
    EXPECT_EQ(pathsOf(matches), std::vector<std::string> { at("r/s/notes.md") });
}

TEST_F(MissingSearchTest, NewestFirstUndatedLast)
{
    // No entry starts in its final place. The reason is compared before the date, so the undated
    // content match still comes first; among the name matches 20 goes before 10, and the one
    // without a date goes last.
    std::vector<SearchMatch> matches = {
        { "/old", SearchMatch::Reason::sameName, LibraryDate(std::chrono::seconds(10)), 1 },
        { "/undated", SearchMatch::Reason::sameName, std::nullopt, 1 },
        { "/new", SearchMatch::Reason::sameName, LibraryDate(std::chrono::seconds(20)), 1 },
        { "/content", SearchMatch::Reason::sameContent, std::nullopt, 1 },
    };
    MissingSearch::order(matches);
    EXPECT_EQ(pathsOf(matches), (std::vector<std::string> { "/content", "/new", "/old", "/undated" }));
}

// Only the folders directly under home are left out: home/Projects/Documents is still searched.
// That takes the five matches down to two, even though home itself is the root given.
TEST_F(MissingSearchTest, BackgroundLeavesOutTheUsersEverydayFolders)
{
    disk.write("home/Documents/notes.md", "x");
    disk.write("home/Desktop/notes.md", "x");
    disk.write("home/Downloads/notes.md", "x");
    disk.write("home/Projects/notes.md", "x");
    disk.write("home/Projects/Documents/notes.md", "x");
    SearchTarget target { "notes.md", std::nullopt, {} };
    auto normal = MissingSearch::suggestions(target, { disk / "home" }, options());
    EXPECT_EQ(normal.size(), 5u);
    auto quiet = options();
    quiet.background = true;
    auto background = MissingSearch::suggestions(target, { disk / "home" }, quiet);
    auto list = pathsOf(background);
    EXPECT_EQ(std::set<std::string>(list.begin(), list.end()),
        (std::set<std::string> { at("home/Projects/notes.md"), at("home/Projects/Documents/notes.md") }));
}

// Both files hold the same six bytes, so a target matches its own name and also the other file by
// content.
TEST_F(MissingSearchTest, ManyTargetsCountFirstMatches)
{
    disk.write("a/one.md", "shared");
    disk.write("b/two.md", "shared");
    SearchTarget one { "one.md", 6, { sha256Hex(std::string_view("shared")) } };
    SearchTarget two { "two.md", 6, { sha256Hex(std::string_view("shared")) } };
    SearchTarget none { "none.md", 99, {} };
    SearchProgressReport report;
    auto opts = options();
    opts.report = &report;
    auto result = MissingSearch::search(std::map<int, SearchTarget> { { 1, one }, { 2, two }, { 3, none } },
        { disk.path() }, opts);
    // A target without matches has no entry in the result, rather than an empty list.
    EXPECT_EQ(result.size(), 2u);
    EXPECT_EQ(result.at(1).size(), 2u);
    EXPECT_EQ(result.at(1).front().reason, SearchMatch::Reason::sameContent);
    auto progress = report.value();
    EXPECT_EQ(progress.targets, 3);
    // Counts targets with a match, not matches: target 1 alone has two. Likewise checked is 2 for
    // two files and three targets, so a file is counted once and not once per target.
    EXPECT_EQ(progress.found, 2);
    EXPECT_EQ(progress.checked, 2);
    EXPECT_FALSE(progress.openingSince);
}

// The stop is requested before the search starts, so nothing is found and the report keeps its
// default value.
TEST_F(MissingSearchTest, StoppedSearchReturnsWhatItHas)
{
    disk.write("a/notes.md", "x");
    std::stop_source stop;
    stop.request_stop();
    auto opts = options();
    opts.stop = stop.get_token();
    SearchProgressReport report;
    opts.report = &report;
    EXPECT_TRUE(MissingSearch::suggestions({ "notes.md", std::nullopt, {} }, { disk.path() }, opts).empty());
    EXPECT_EQ(report.value(), SearchProgress {});
}

TEST_F(MissingSearchTest, StoreGivesTargetsAndFolders)
{
    LocalProjectStore store(std::nullopt);
    disk.write("lib/notes.md", "read");
    store.addRoot(disk / "lib");
    auto pointer = store.pointerID(disk / "lib/notes.md");
    std::string read = "read";
    // The bytes passed here give the target its size of 4 and its one hash.
    store.markRead(pointer, std::span(reinterpret_cast<const std::uint8_t*>(read.data()), read.size()));
    auto target = store.searchTarget(pointer);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->name, "notes.md");
    EXPECT_EQ(target->size, 4);
    EXPECT_EQ(target->hashes, std::set<std::string> { sha256Hex(read) });
    // An unknown pointer gives no target and does not throw.
    EXPECT_FALSE(store.searchTarget(Uuid::random()));
    EXPECT_EQ(store.searchFolders(), std::vector<fs::path> { fs::path(at("lib")) });
}

}
}
