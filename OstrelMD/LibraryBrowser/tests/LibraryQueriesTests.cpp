/*
 * Checks how library queries turn a tree of projects, groups, files and watched folders into a
 * flat list of documents for a scope. A fake source is filled by hand with nodes, paths, folder
 * listings, recents and labels; a LibraryQueries built on it is then asked for documents, a scope
 * or a title. The expected rows fix the order of the walk, the place text made from the containers
 * on the way to a document, the merging of repeated files, and the dates taken from recents.
 */
#include "FakeLibrarySource.h"

#include <LibraryBrowser/LibraryQueries.h>

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace ostrel {
namespace {

using testing::FakeLibrarySource;
using namespace std::chrono_literals;

// Stands between the steps of a place, so a file in H inside G has the place G, separator, H.
const std::string sep = " \u203A ";

// Reduces rows to the two fields compared here and keeps their order, so a comparison checks the
// order of the walk as well.
std::vector<std::pair<std::string, std::string>> namesAndPlaces(const std::vector<LibraryDocument>& documents)
{
    std::vector<std::pair<std::string, std::string>> result;
    for (const auto& document : documents)
        result.emplace_back(document.name, document.place);
    return result;
}

// Project P: file A, group G { file B, group H { file C } }.
struct NestedLibrary {
    // Must be declared before p: members are initialised in declaration order, and p is made by
    // calling the source.
    FakeLibrarySource source;
    Uuid p = source.addProject("P");
    Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random();
    Uuid g, h;
    // Groups and files need the ids of their parents, so they are added in the body from the
    // outside in. C lies in another folder on disk than A and B, which keeps tree place and disk
    // location apart.
    NestedLibrary()
    {
        source.addFile(p, std::nullopt, a, "/home/u/Notes/A.md");
        g = source.addGroup(p, std::nullopt, "G");
        source.addFile(p, g, b, "/home/u/Notes/B.md");
        h = source.addGroup(p, g, "H");
        source.addFile(p, h, c, "/home/u/Other/C.md");
    }
};

TEST(LibraryQueries, PlacesFollowTheWalkOfEachScope)
{
    NestedLibrary library;
    LibraryQueries queries(library.source);
    using Rows = std::vector<std::pair<std::string, std::string>>;
    // A place is relative to the scope. For C it is G and H seen from the project, H seen from G,
    // and P, G and H seen from Home; a file directly in the scope has an empty place.
    EXPECT_EQ(namesAndPlaces(queries.documents(LibraryScope::forProject(library.p))),
        (Rows { { "A.md", "" }, { "B.md", "G" }, { "C.md", "G" + sep + "H" } }));
    EXPECT_EQ(namesAndPlaces(queries.documents(LibraryScope::group(library.g, library.p))),
        (Rows { { "B.md", "" }, { "C.md", "H" } }));
    EXPECT_EQ(namesAndPlaces(queries.documents(LibraryScope::home())),
        (Rows { { "A.md", "P" }, { "B.md", "P" + sep + "G" }, { "C.md", "P" + sep + "G" + sep + "H" } }));

    auto documents = queries.documents(LibraryScope::forProject(library.p));
    // The location is the name of the folder on disk that holds the file, not a step of the tree.
    EXPECT_EQ(documents[0].location, "Notes");
    EXPECT_EQ(documents[0].path, "/home/u/Notes/A.md");
    EXPECT_FALSE(documents[0].remote);
}

TEST(LibraryQueries, FilesAfterAGroupKeepTheirOwnPaths)
{
    // Project P: group G { group H { x }, y }, z: each level's files come after a nested level.
    FakeLibrarySource source;
    Uuid p = source.addProject("P");
    Uuid g = source.addGroup(p, std::nullopt, "G");
    Uuid h = source.addGroup(p, g, "H");
    source.addFile(p, h, Uuid::random(), "/n/h/x.md");
    source.addFile(p, g, Uuid::random(), "/n/g/y.md");
    source.addFile(p, std::nullopt, Uuid::random(), "/n/z.md");
    LibraryQueries queries(source);
    for (const auto& scope : { LibraryScope::home(), LibraryScope::forProject(p), LibraryScope::group(g, p) }) {
        for (const auto& document : queries.documents(scope)) {
            // Checked first because the path is dereferenced on the next line.
            ASSERT_TRUE(document.path);
            EXPECT_EQ(std::filesystem::path(*document.path).filename(), document.name);
        }
    }
    // The loop would also pass with no rows at all; this count proves that x, y and z were
    // reached.
    EXPECT_EQ(queries.documents(LibraryScope::home()).size(), 3u);
}

TEST(LibraryQueries, AFileReachedTwiceIsOneRowWithBothPlaces)
{
    FakeLibrarySource source;
    Uuid p = source.addProject("P");
    Uuid q = source.addProject("Q");
    Uuid shared = Uuid::random();
    Uuid g = source.addGroup(p, std::nullopt, "G");
    source.addFile(p, g, shared, "/n/x.md");
    source.addFile(q, std::nullopt, shared, "/n/x.md");
    // In project Q also a watched folder whose listing holds the same file by path.
    Uuid folderPointer = Uuid::random();
    // Path and listing together give /n/x.md, the path that the shared pointer has.
    source.pathMap[folderPointer] = "/n";
    source.listingMap[folderPointer] = { "x.md" };
    source.addNode(q, std::nullopt, TreeNode::Kind::watchedFolder, "W", folderPointer);

    auto documents = LibraryQueries(source).documents(LibraryScope::home());
    // The two nodes agree by pointer and the folder's entry agrees by path, and all three become
    // one row.
    ASSERT_EQ(documents.size(), 1u);
    // Places are joined by a comma in the order the walk meets them. The row keeps the file
    // pointer as its target, not the entry in the watched folder.
    EXPECT_EQ(documents[0].place, "P" + sep + "G, Q, Q" + sep + "W");
    EXPECT_EQ(documents[0].target, LibraryDocument::Target::pointer(shared));
}

TEST(LibraryQueries, NamesThatAreNotTextAreShownAsTextAndKeptAsBytes)
{
    // The length is passed explicitly, so the whole string is checked and not just the part before
    // a null byte.
    auto valid = [](const std::string& text) { return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr); };
    FakeLibrarySource source;
    source.home = "/home/u";
    Uuid p = source.addProject("P");
    Uuid pointer = Uuid::random();
    // A lone E9 byte followed by a slash or a dot is not valid UTF-8, though it is a legal file
    // name on Linux.
    source.addFile(p, std::nullopt, pointer, "/home/u/caf\xE9/caf\xE9.md");
    Uuid folderPointer = Uuid::random();
    source.pathMap[folderPointer] = "/home/u/\xE9t\xE9";
    source.listingMap[folderPointer] = { "sub\xFF/n\xE9.md" };
    source.addNode(p, std::nullopt, TreeNode::Kind::watchedFolder, std::nullopt, folderPointer, "\xE9t\xE9");

    auto documents = LibraryQueries(source).documents(LibraryScope::forProject(p));
    ASSERT_EQ(documents.size(), 2u);
    for (const auto& document : documents) {
        SCOPED_TRACE(document.name);
        // These are the texts meant for display, so each must be valid UTF-8 whatever the bytes on
        // disk are.
        for (const auto& shown : { document.name, document.place, document.location, folderText(document, source.home) })
            EXPECT_TRUE(valid(shown)) << shown;
        // Making the name valid must not damage the extension after the bad byte.
        EXPECT_EQ(document.name.substr(document.name.size() - 3), ".md");
    }
    // The paths that open the files are the bytes on disk.
    EXPECT_EQ(documents[0].path, "/home/u/caf\xE9/caf\xE9.md");
    // Five characters reach just up to the bad byte, so the check does not depend on how that byte
    // is shown.
    EXPECT_EQ(folderText(documents[0], source.home).substr(0, 5), "~/caf");
    // The target holds the listing's entry byte for byte; a converted name would no longer lead to
    // the file.
    EXPECT_EQ(documents[1].target, LibraryDocument::Target::folderFile(folderPointer, "sub\xFF/n\xE9.md"));
    EXPECT_EQ(documents[1].path, "/home/u/\xE9t\xE9/sub\xFF/n\xE9.md");
}

TEST(LibraryQueries, RecentsAddDatesAndTheirOwnRows)
{
    FakeLibrarySource source;
    Uuid p = source.addProject("P");
    Uuid inProject = Uuid::random(), alone = Uuid::random();
    source.addFile(p, std::nullopt, inProject, "/n/a.md");
    LibraryDate newer = libraryDateFromSeconds(2000), older = libraryDateFromSeconds(1000);
    // The document in the project gets two entries, 2000 here and 1000 two lines below, so the
    // query has to settle on one date.
    source.addRecent(inProject, "a.md", "/n/a.md", newer);
    source.addRecent(alone, "r.md", "/m/r.md", newer);
    source.addRecent(inProject, "a.md", "/n/a.md", older);
    source.recentFiles.back().state = RecentFile::State::missing;
    // Index 1 is r.md, the file in no project; its state is expected on its row below.
    source.recentFiles[1].state = RecentFile::State::missing;

    LibraryQueries queries(source);
    auto home = queries.documents(LibraryScope::home());
    ASSERT_EQ(home.size(), 2u);
    EXPECT_EQ(home[0].place, "P");
    // The later of the two dates, 2000, wins over 1000.
    EXPECT_EQ(home[0].openedAt, newer);
    EXPECT_EQ(home[1].name, "r.md");
    // A recent file that no project holds still gets a row in Home, after the project's rows and
    // with a place of its own.
    EXPECT_EQ(home[1].place, "Recent");
    EXPECT_EQ(home[1].location, "m");
    EXPECT_EQ(home[1].state, PointerState::missing);

    auto project = queries.documents(LibraryScope::forProject(p));
    // In a project scope recents supply dates but add no rows, so r.md is absent.
    ASSERT_EQ(project.size(), 1u);
    EXPECT_EQ(project[0].openedAt, newer);
    EXPECT_EQ(sortDate(project[0]), newer);
    // A document without an opening date sorts as the smallest possible date, below any real one.
    LibraryDocument never;
    EXPECT_EQ(sortDate(never), LibraryDate::min());
}

TEST(LibraryQueries, WatchedFolderFilesAndGitHubFiles)
{
    FakeLibrarySource source;
    Uuid p = source.addProject("P");
    Uuid folderPointer = Uuid::random();
    source.pathMap[folderPointer] = "/Users/u/Notes";
    source.listingMap[folderPointer] = { "a.md", "sub/b.md" };
    Uuid folder = source.addNode(p, std::nullopt, TreeNode::Kind::watchedFolder, "Notes", folderPointer);
    Uuid remotePointer = Uuid::random();
    source.remote[remotePointer] = RepoFile { "octo", "docs", "main", "README.md", {}, {} };
    // The GitHub file is given the same local path as the folder's a.md, to show that it is not
    // merged with it by path.
    source.pathMap[remotePointer] = "/Users/u/Notes/a.md";
    source.addNode(p, std::nullopt, TreeNode::Kind::filePointer, "README.md", remotePointer);
    // A file node without a pointer yields no row, which is why the project below has three rows
    // and not four.
    source.addNode(p, std::nullopt, TreeNode::Kind::filePointer, "no pointer", std::nullopt);

    LibraryQueries queries(source);
    auto own = queries.documents(LibraryScope::watchedFolder(folder, p));
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[1].name, "b.md");
    EXPECT_EQ(own[1].path, "/Users/u/Notes/sub/b.md");
    // For files from a listing the location is still the direct parent folder: Notes for a.md, sub
    // for b.md.
    EXPECT_EQ(own[0].location, "Notes");
    EXPECT_EQ(own[1].location, "sub");
    EXPECT_EQ(own[1].target, LibraryDocument::Target::folderFile(folderPointer, "sub/b.md"));
    EXPECT_FALSE(own[1].state);

    auto project = queries.documents(LibraryScope::forProject(p));
    ASSERT_EQ(project.size(), 3u);
    EXPECT_TRUE(project[2].remote);
    EXPECT_EQ(project[2].location, "octo/docs");
    // A remote row carries no local path, even though the source has one for its pointer.
    EXPECT_FALSE(project[2].path);

    // An unknown folder gives an empty list, not an error.
    EXPECT_TRUE(queries.documents(LibraryScope::watchedFolder(Uuid::random(), p)).empty());
}

TEST(LibraryQueries, FolderAndLabelScopesFilterHome)
{
    FakeLibrarySource source;
    Uuid p = source.addProject("P");
    Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random();
    source.addFile(p, std::nullopt, a, "/Users/u/Notes/a.md");
    source.addFile(p, std::nullopt, b, "/Users/u/Notes/sub/b.md");
    // Shares the text prefix "/Users/u/Notes" without lying in that folder, so a plain prefix
    // comparison would wrongly include it.
    source.addFile(p, std::nullopt, c, "/Users/u/Notes-old/c.md");
    auto& label = source.addLabel("Urgent");
    source.labelsByPointer[b] = { label.id };

    LibraryQueries queries(source);
    auto names = [](const std::vector<LibraryDocument>& documents) {
        std::vector<std::string> result;
        for (const auto& document : documents)
            result.push_back(document.name);
        return result;
    };
    EXPECT_EQ(names(queries.documents(LibraryScope::folder("/Users/u/Notes"))), (std::vector<std::string> { "a.md", "b.md" }));
    // The root already ends in a slash, so it is an edge case for matching at a separator; all
    // three files lie below it.
    EXPECT_EQ(queries.documents(LibraryScope::folder("/")).size(), 3u);
    auto labelled = queries.documents(LibraryScope::label(label.id));
    ASSERT_EQ(labelled.size(), 1u);
    EXPECT_EQ(labelled[0].place, "P");
}

TEST(LibraryQueries, ScopeForSelection)
{
    NestedLibrary library;
    auto& label = library.source.addLabel("L");
    Uuid chosen = Uuid::random();
    library.source.chosenFolders[chosen] = "/home/u/Notes";
    // This is the id of the tree node for A, not the pointer id of the file.
    Uuid fileNode = library.source.tree[{ std::nullopt, library.p }][0].id;
    LibraryQueries queries(library.source);

    // No selection means Home, whereas an id that stands for no scope, such as a file's node or an
    // unknown one, gives no scope at all.
    struct Case {
        const char* name;
        std::optional<Uuid> selection;
        std::optional<LibraryScope> expected;
    } cases[] = {
        { "none", std::nullopt, LibraryScope::home() },
        { "home id", LibraryScope::homeID(), LibraryScope::home() },
        { "project", library.p, LibraryScope::forProject(library.p) },
        { "label", label.id, LibraryScope::label(label.id) },
        { "chosen folder", chosen, LibraryScope::folder("/home/u/Notes") },
        { "nested group", library.h, LibraryScope::group(library.h, library.p) },
        { "file node", fileNode, std::nullopt },
        { "unknown", Uuid::random(), std::nullopt },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(queries.scope(testCase.selection), testCase.expected);
    }
    EXPECT_EQ(LibraryScope::homeID().toString(), "00000000-0000-4000-8000-00000000F00D");
}

TEST(LibraryQueries, Titles)
{
    NestedLibrary library;
    LibraryQueries queries(library.source);
    // Ids that are not found fall back to a general word such as "Project". Home is shortened to a
    // tilde at whole path steps, so /home/user2 stays as it is although it begins with /home/u.
    struct Case {
        LibraryScope scope;
        std::string title;
    } cases[] = {
        { LibraryScope::home(), "Home" },
        { LibraryScope::forProject(library.p), "P" },
        { LibraryScope::forProject(Uuid::random()), "Project" },
        { LibraryScope::label(Uuid::random()), "Label" },
        { LibraryScope::group(library.h, library.p), "H" },
        { LibraryScope::group(Uuid::random(), library.p), "Folder" },
        { LibraryScope::folder("/home/u"), "~" },
        { LibraryScope::folder("/home/u/Notes"), "~/Notes" },
        { LibraryScope::folder("/home/user2"), "/home/user2" },
        { LibraryScope::folder("/Volumes/X"), "/Volumes/X" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.title);
        EXPECT_EQ(queries.title(testCase.scope), testCase.title);
    }
}

TEST(LibraryQueries, FolderTextOfDocuments)
{
    LibraryDocument local;
    local.path = "/home/u/Notes/a.md";
    // Left at "Notes" while the path changes below: for a local document the text follows the path
    // and ignores the location.
    local.location = "Notes";
    EXPECT_EQ(folderText(local, "/home/u"), "~/Notes");
    local.path = "/home/u/a.md";
    EXPECT_EQ(folderText(local, "/home/u"), "~");
    local.path = "/srv/a.md";
    EXPECT_EQ(folderText(local, "/home/u"), "/srv");
    // Without a local path the location is shown unchanged.
    LibraryDocument remote;
    remote.remote = true;
    remote.location = "octo/docs";
    EXPECT_EQ(folderText(remote, "/home/u"), "octo/docs");
}

TEST(LibraryQueries, ALoopingTreeEnds)
{
    FakeLibrarySource source;
    Uuid p = source.addProject("P");
    Uuid g = source.addGroup(p, std::nullopt, "G");
    // A damaged store in which G lists itself as its own child.
    TreeNode self = source.tree[{ std::nullopt, p }][0];
    // G now leads to itself without end, so a walk that did not notice repeats would never return.
    source.tree[{ g, p }].push_back(self);
    LibraryQueries queries(source);
    // There are no files, so an empty result is right; what matters is that the call returns.
    EXPECT_TRUE(queries.documents(LibraryScope::forProject(p)).empty());
    EXPECT_FALSE(queries.node(Uuid::random()));
}

}
}
