/*
 * Checks how recent documents become sidebar rows, what a row's menu offers, and how its actions
 * reach the store or the callbacks. The row tests pass made-up data to static functions. The
 * others take a model, a store and sample documents from a shared fixture, which must be started
 * with startModel before a list is built on it. Menu items are found by title and their actions
 * called directly, with lambdas that record what was asked for.
 */
#include "SidebarLibraryFixture.h"

#include <LibraryBrowser/RecentsList.h>

namespace ostrel {
namespace {

using Recents = testing::SidebarLibraryTest;

// Each call makes a new random id, so documents with the same name stay distinct and can have
// states of their own.
RecentFile recent(const char* name, const char* path, RecentFile::State state = RecentFile::State::available)
{
    return RecentFile { Uuid::random(), name, path, state, {}, std::nullopt };
}

// Searches depth first, testing an item before its children, and returns the first match or null.
// The pointer leads into the given items, so it is good for as long as they live. With the same
// title in two places, the earlier one wins.
const MenuItem* find(const std::vector<MenuItem>& items, const std::string& title)
{
    for (const auto& item : items) {
        if (item.title == title)
            return &item;
        if (auto* inner = find(item.children, title))
            return inner;
    }
    return nullptr;
}

TEST(RecentRows, PathStateAndFolderLines)
{
    auto work = recent("notes.md", "/Users/a/Work/notes.md");
    auto home = recent("notes.md", "/Users/a/Home/notes.md");
    auto gone = recent("gone.md", "/Users/a/gone.md", RecentFile::State::missing);
    auto seenGone = recent("seen.md", "/Users/a/seen.md");
    auto remote = recent("README.md", "octo/notes/README.md");
    remote.remote = RepoFile { "octo", "notes", "main", "README.md", "sha" };
    // A missing state can come from two places: gone carries it in its own record, while seenGone
    // is recorded as available and gets it from the map. Both rows then show the "No longer at"
    // text. The changed state from the map leaves the path as it is.
    auto rows = RecentsList::rows({ work, home, gone, seenGone, remote },
        { { seenGone.pointerID, PointerState::missing }, { work.pointerID, PointerState::changed } });
    ASSERT_EQ(rows.size(), 5u);

    struct Expected {
        const char* title;
        std::optional<PointerState> state;
        const char* path;
        // Set for the two rows named "notes.md", whose folders tell them apart; the other names
        // occur once and need no folder.
        std::optional<std::string> folder;
        bool remote;
    } expected[] = {
        { "notes.md", PointerState::changed, "/Users/a/Work/notes.md", "Work", false },
        { "notes.md", std::nullopt, "/Users/a/Home/notes.md", "Home", false },
        { "gone.md", PointerState::missing, "No longer at /Users/a/gone.md", std::nullopt, false },
        { "seen.md", PointerState::missing, "No longer at /Users/a/seen.md", std::nullopt, false },
        { "README.md", std::nullopt, "octo/notes/README.md", std::nullopt, true },
    };
    for (std::size_t index = 0; index < rows.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(rows[index].title, expected[index].title);
        EXPECT_EQ(rows[index].state, expected[index].state);
        EXPECT_EQ(rows[index].path, expected[index].path);
        EXPECT_EQ(rows[index].folder, expected[index].folder);
        EXPECT_EQ(rows[index].remote, expected[index].remote);
    }
    EXPECT_TRUE(RecentsList::rows({}, {}).empty());
}

TEST(RecentRows, SuggestedProjectNames)
{
    // Just the last extension is cut, so "Chapter 1.final.md" keeps ".final". A dot at the very
    // start does not begin an extension, which leaves ".hidden" whole instead of empty.
    struct Case {
        const char* name;
        const char* suggested;
    } cases[] = {
        { "Chapter 1.final.md", "Chapter 1.final" },
        { "notes.md", "notes" },
        { "README", "README" },
        { ".hidden", ".hidden" },
        { "", "" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(RecentsList::suggestedProjectName(testCase.name), testCase.suggested);
    }
}

TEST_F(Recents, ListsTheStoresRecentsWithTheirMenus)
{
    startModel();
    std::vector<std::string> shown;
    std::vector<std::string> copied;
    std::vector<Uuid> windows;
    std::optional<LibrarySidebarModel::NewProjectRequest> requested;
    // The lambdas capture the local variables by reference, so those are declared before the list
    // and outlive it. Callbacks left empty here are not reached by the actions run below.
    RecentsList list(*model, &undo,
        { .openInNewWindow = [&](const Uuid& pointer) { windows.push_back(pointer); },
            .showInFiles = [&](const std::string& path) { shown.push_back(path); },
            .copyText = [&](const std::string& text) { copied.push_back(text); },
            .openGitHub = {},
            .newProject = [&](const LibrarySidebarModel::NewProjectRequest& request) { requested = request; },
            .labelsSubmenu = {},
            .addToProjectSubmenu = {} });
    auto rows = list.rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].pointerID, work);
    EXPECT_EQ(rows[0].folder, "Work");
    EXPECT_EQ(rows[1].folder, "Home");
    EXPECT_FALSE(rows[2].folder);

    auto menu = list.menu(rows[0]);
    // Top Level is disabled because this document already sits at the top level of Notes; Drafts
    // stays open to it.
    EXPECT_EQ(outline(menu), (std::vector<std::string> { "Open in New Window", "—",
                                 "Add to Project [Notes [Top Level (disabled), Drafts], —, New Project…]", "Show in Files",
                                 "Copy Path", "—", "Remove from Recents" }));
    find(menu, "Open in New Window")->action();
    find(menu, "Show in Files")->action();
    find(menu, "Copy Path")->action();
    EXPECT_EQ(windows, (std::vector<Uuid> { work }));
    EXPECT_EQ(shown, (std::vector<std::string> { (docs / "Work" / "notes.md").string() }));
    EXPECT_EQ(copied, shown);

    // The chapter joins the group, and the group's entry is then disabled for it.
    auto chapterMenu = list.menu(rows[2]);
    find(chapterMenu, "Drafts")->action();
    // Membership is asked for one exact place: the chapter is in Drafts but not at the top level,
    // and the work notes are the other way round.
    EXPECT_TRUE(list.isAlready(chapter, project, drafts));
    EXPECT_FALSE(list.isAlready(chapter, project, std::nullopt));
    EXPECT_TRUE(list.isAlready(work, project, std::nullopt));
    EXPECT_FALSE(list.isAlready(work, project, drafts));
    // chapterMenu was built before the chapter joined Drafts, and its other entries still work.
    // The request carries the name without ".md" and the document in pointer, with the pointers
    // list left empty.
    find(chapterMenu, "New Project…")->action();
    ASSERT_TRUE(requested);
    EXPECT_EQ(requested->suggestedName, "Chapter 1.final");
    EXPECT_EQ(requested->pointer, chapter);
    EXPECT_TRUE(requested->pointers.empty());

    // The temporary menu lives until the end of this statement, so the pointer from find is still
    // good when the action runs. The row is read before rows is replaced.
    find(list.menu(rows[1]), "Remove from Recents")->action();
    rows = list.rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].pointerID, chapter);
    EXPECT_FALSE(rows[0].folder) << "its namesake has left Recents";
    EXPECT_EQ(store->recents().size(), 2u);
}

TEST_F(Recents, MissingAndRemoteDocumentsOfferLess)
{
    // Deleted before the model starts, so the row is already missing when the list is first read.
    std::filesystem::remove(docs / "Home" / "notes.md");
    startModel();
    // No callbacks are set, which is enough for building and reading menus; no action is run in
    // this test.
    RecentsList list(*model, &undo, {});
    auto rows = list.rows();
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_EQ(rows[1].state, PointerState::missing);
    EXPECT_TRUE(rows[1].path.starts_with("No longer at ")) << rows[1].path;

    // The store's own view of the recent decides whether the file can be shown.
    rows[1].file.state = RecentFile::State::missing;
    // The found item is copied into a list of its own while the temporary menu still lives. A
    // missing file keeps the entry in disabled form.
    EXPECT_EQ(outline({ *find(list.menu(rows[1]), "Show in Files") }), (std::vector<std::string> { "Show in Files (disabled)" }));

    // For a repository file the two entries are left out altogether, unlike the disabled entry of
    // a missing file.
    rows[2].file.remote = RepoFile { "octo", "notes", "main", "README.md", "sha" };
    auto remoteMenu = list.menu(rows[2]);
    EXPECT_FALSE(find(remoteMenu, "Show in Files"));
    EXPECT_FALSE(find(remoteMenu, "Copy Path"));
}

TEST_F(Recents, RecentRepositoriesOpenTheBrowser)
{
    startModel();
    std::vector<std::optional<RepoTarget>> opened;
    RecentsList list(*model, &undo, { .openGitHub = [&](std::optional<RepoTarget> target) { opened.push_back(target); } });
    EXPECT_TRUE(list.repos().empty());
    // The list was built before this call and still shows the repository afterwards, so repos must
    // read the current state rather than a copy from construction.
    model->github().remember(Repo { "octo", "notes", false, "main", std::nullopt, std::nullopt });
    ASSERT_EQ(list.repos().size(), 1u);
    list.openRepo(list.repos().front());
    // The target holds the owner and the name. The repository's "main" is not carried over, so the
    // branch and path stay empty.
    EXPECT_EQ(opened, (std::vector<std::optional<RepoTarget>> { RepoTarget { "octo", "notes", std::nullopt, std::nullopt } }));
}

}
}
