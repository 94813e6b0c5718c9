/*
 * Sends files, folders and web addresses through an OpenHandler wired to a fake library and a fake
 * window, and checks where each one ends up: the window's own selection, a new window, the queue
 * of folders to add, or the log. Items are classified from paths in a temporary folder, so what a
 * test creates there beforehand decides whether a name counts as a folder. Tests arrange the fakes
 * and settings first, call the handler, then read the outcome from the same objects. Folders wait
 * in line: one request is current, and finishAddFolder ends it so that the next can come up.
 */
#include "OpenTestSupport.h"

#include <Shell/OpenHandler.h>

#include <PlatformKit/Logger.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// Members are built in the order they are declared and destroyed in reverse. The handler comes
// last because it is constructed from the library, the settings and the window's hooks, which must
// exist before it and outlive it.
struct OpenFixture : ::testing::Test {
    // Classifies the path without creating anything. The tests' .md names are therefore missing on
    // disk, and a missing path still counts as a file.
    OpenItem file(const std::string& name) { return classifyOpenItem((files / name).string()); }
    // The directory has to exist before the path is classified, because a path that is not on disk
    // comes out as a file.
    OpenItem folder(const std::string& name)
    {
        std::filesystem::create_directories(files / name);
        return classifyOpenItem((files / name).string());
    }
    // Looks up an id and does not make one, so call it only for a path the library has already
    // given a pointer, which means after the open under test.
    Uuid pointer(const std::string& name) { return library.pointers.at(files / name); }
    bool open(const std::vector<OpenItem>& items) { return handler.open(items); }
    // Lists the request now shown, then the waiting ones, which is the order in which they come
    // up. With nothing shown and nothing waiting the list is empty.
    std::vector<std::filesystem::path> queuedFolders()
    {
        std::vector<std::filesystem::path> folders;
        if (auto current = handler.folders().current().get())
            folders.push_back(current->url);
        for (const auto& request : handler.folders().waiting())
            folders.push_back(request.url);
        return folders;
    }
    // Keeps only messages of the open category, so that log lines from other parts cannot shift
    // the indexes the tests compare.
    std::vector<std::string> openLog()
    {
        std::vector<std::string> lines;
        for (const auto& entry : log.entries()) {
            if (entry.category == LogCategory::open)
                lines.push_back(entry.message);
        }
        return lines;
    }

    TemporaryFolder files;
    TestSettings settings;
    FakeOpenLibrary library;
    FakeOpenWindow window;
    LogCapture log;
    OpenHandler handler { library, settings.settings, window.hooks() };
};

}

// One delivery of three files: the first becomes the selection, and the other two open windows in
// the order they were given.
TEST_F(OpenFixture, TheFirstFileStaysTheOthersGetWindowsOfTheirOwn)
{
    ASSERT_TRUE(open({ file("a.md"), file("b.md"), file("c.md") }));
    // Arguments are evaluated after the open above, so the fake library already holds a pointer
    // for the file.
    EXPECT_EQ(window.selection.get(), pointer("a.md"));
    EXPECT_EQ(window.openedWindows, (std::vector<Uuid> { pointer("b.md"), pointer("c.md") }));
    auto lines = openLog();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Opened pointer " + pointer("a.md").toString() + " in thisWindow");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& line) { return line.ends_with(" in newWindow"); }), 2);
}

// With the setting on, even a first file goes to a new window, unless this window already shows
// that very file. The three steps run with no selection, with the file itself selected, and with a
// scope selected.
TEST_F(OpenFixture, WithNewWindowsOnOnlyTheShownFileStays)
{
    settings.settings.setBool("files.openInNewWindow", true);
    ASSERT_TRUE(open({ file("a.md") }));
    EXPECT_EQ(window.selection.get(), std::nullopt);
    EXPECT_EQ(window.openedWindows, (std::vector<Uuid> { pointer("a.md") }));

    // The window shows a.md now: opening it again keeps it here.
    window.selection.set(pointer("a.md"));
    // The fake adds to this list with each open, so it is emptied between steps to leave only what
    // the next step opened.
    window.openedWindows.clear();
    ASSERT_TRUE(open({ file("a.md"), file("b.md") }));
    EXPECT_EQ(window.selection.get(), pointer("a.md"));
    EXPECT_EQ(window.openedWindows, (std::vector<Uuid> { pointer("b.md") }));

    // A scope is no document, even when a file of the same id were opened.
    auto project = Uuid::random();
    // An id with an entry in scopes is a place in the library, not a document, so the window
    // counts as showing no file.
    library.scopes[project] = LibraryScope::forProject(project);
    window.selection.set(project);
    window.openedWindows.clear();
    open({ file("a.md") });
    EXPECT_EQ(window.selection.get(), project);
    EXPECT_EQ(window.openedWindows, (std::vector<Uuid> { pointer("a.md") }));
}

// The file's place in the delivery decides its window, not its place among the files that succeed.
// With a.md refused, b.md is still second and goes to a new window, while the result stays true
// because one item was taken.
TEST_F(OpenFixture, AFileTheStoreRefusesKeepsItsPlace)
{
    library.refused.insert(files / "a.md");
    ASSERT_TRUE(open({ file("a.md"), file("b.md") }));
    EXPECT_EQ(window.selection.get(), std::nullopt) << "the second file never takes the first one's place";
    EXPECT_EQ(window.openedWindows, (std::vector<Uuid> { pointer("b.md") }));
    auto lines = openLog();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Could not open a file: The library refused a.md");
    // This looks at the whole log, not only the open category, so the refusal has to be the very
    // first entry of the capture.
    EXPECT_EQ(log.entries().front().level, LogLevel::error);
    EXPECT_EQ(lines[1], "Opened pointer " + pointer("b.md").toString() + " in newWindow");
}

// Runs a table of deliveries through one handler. The result tells whether anything was taken, and
// the two counts tell whether it went to the library as a file or to the folder queue.
TEST_F(OpenFixture, WhatIsTakenAndWhatIsRefused)
{
    struct Case {
        const char* name;
        std::vector<std::string> uris;
        bool accepted;
        std::size_t registered;
        std::size_t folders;
    };
    // Notes must be on disk before its address is classified. Gone is left out on purpose: its
    // trailing slash alone does not make it a folder.
    std::filesystem::create_directories(files / "Notes");
    // The path is absolute, so joining it to the scheme gives three slashes in a row, which means
    // an empty host. Nothing is percent-encoded here, so the names in the table have to be plain
    // ones.
    const std::string base = "file://" + files.path().string();
    const std::vector<Case> cases {
        { "upper-case extension", { base + "/README.MD" }, true, 1, 0 },
        { "plain text counts through its type", { base + "/notes.txt" }, true, 1, 0 },
        { "every markdown extension", { base + "/a.markdown", base + "/b.mdown", base + "/c.mkd", base + "/d.mdwn", base + "/e.mmd" }, true, 5, 0 },
        { "a PDF", { base + "/paper.pdf" }, false, 0, 0 },
        { "a folder", { base + "/Notes" }, true, 0, 1 },
        { "a folder that is not there", { base + "/Gone/" }, false, 0, 0 },
        { "a web address of a markdown file", { "https://example.org/readme.md" }, false, 0, 0 },
        { "nothing at all", {}, false, 0, 0 },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        library.registered.clear();
        // No case finishes a request, so queued folders carry over to later cases. Only the
        // difference counts: the folder case goes from 0 to 1, and each case after it measures 1 -
        // 1 = 0.
        const auto foldersBefore = queuedFolders().size();
        EXPECT_EQ(handler.open(classifyOpenItems(test.uris)), test.accepted);
        EXPECT_EQ(library.registered.size(), test.registered);
        EXPECT_EQ(queuedFolders().size() - foldersBefore, test.folders);
    }
}

// The folder between the two files takes no file's place: a.md stays in this window and b.md, the
// second file, gets its own.
TEST_F(OpenFixture, AFolderAndTwoFilesAreAllTaken)
{
    ASSERT_TRUE(open({ file("a.md"), folder("Notes"), file("b.md") }));
    EXPECT_EQ(queuedFolders(), (std::vector<std::filesystem::path> { files / "Notes" }));
    EXPECT_EQ(window.selection.get(), pointer("a.md"));
    EXPECT_EQ(window.openedWindows, (std::vector<Uuid> { pointer("b.md") }));
}

// A file manager drops folders, and a file chooser picks them, without a trailing slash.
TEST_F(OpenFixture, AFolderWithoutATrailingSlashGoesToTheAddFolderSheet)
{
    // The folder is made here rather than through the fixture's helper because the test needs the
    // address as text, to send it through the same classification as a drop.
    std::filesystem::create_directories(files / "Notes");
    const std::string uri = "file://" + (files / "Notes").string();
    // Guards the premise: with a slash at the end the rest would pass without proving anything
    // about an address that lacks one.
    ASSERT_FALSE(uri.ends_with('/'));
    EXPECT_TRUE(handler.open(classifyOpenItems(std::vector { uri })));
    EXPECT_EQ(queuedFolders(), (std::vector<std::filesystem::path> { files / "Notes" }));
    EXPECT_TRUE(library.registered.empty());
}

// The slash at the end looks like a folder, but neither address names a place on this computer, so
// nothing may reach the queue or the library.
TEST_F(OpenFixture, AWebAddressEndingInASlashIsNoFolderToAdd)
{
    const std::vector<std::string> uris { "https://example.org/docs/", "ftp://example.org/pub/" };
    EXPECT_FALSE(handler.open(classifyOpenItems(uris))) << "nothing was taken, so a drop is refused";
    EXPECT_TRUE(queuedFolders().empty());
    EXPECT_TRUE(library.registered.empty());
}

// Starts with A shown and B and C waiting, then finishes one request after another until the queue
// is empty.
TEST_F(OpenFixture, FoldersComeUpOneAfterAnother)
{
    ASSERT_TRUE(open({ folder("A"), folder("B"), folder("C") }));
    EXPECT_EQ(queuedFolders(), (std::vector<std::filesystem::path> { files / "A", files / "B", files / "C" }));

    std::vector<std::optional<std::filesystem::path>> shown;
    // The observer is registered while A is shown, yet the list expected below begins with the
    // empty value: observing reports changes, not the value already there. The list it fills is
    // declared first, so it outlives the observer.
    auto watching = handler.folders().current().observe([&](const auto& request) {
        shown.push_back(request ? std::optional(request->url) : std::nullopt);
    });
    handler.finishAddFolder(std::nullopt); // cancelled
    EXPECT_EQ(shown, (std::vector<std::optional<std::filesystem::path>> { std::nullopt, files / "B" }))
        << "the sheet closes before the next one comes up";
    EXPECT_EQ(window.selection.get(), std::nullopt) << "a cancelled sheet reveals nothing";
    // Two more calls end B and then C, after which nothing is shown and nothing waits.
    handler.finishAddFolder(std::nullopt);
    handler.finishAddFolder(std::nullopt);
    EXPECT_EQ(handler.folders().current().get(), std::nullopt);
    EXPECT_TRUE(handler.folders().waiting().empty());

    // Every request has an id of its own.
    open({ folder("A"), folder("B") });
    // Compares the shown request with the first waiting one, since both exist at the same time and
    // must still be told apart.
    EXPECT_NE(handler.folders().current().get()->id, handler.folders().waiting().front().id);
}

// A project suggests itself, and a group or watched folder suggests the project it belongs to. Any
// other selection in the table leads to no suggestion.
TEST_F(OpenFixture, TheSelectedScopeSuggestsItsProject)
{
    // The document's id is left out of scopes below, which is what makes it a document rather than
    // a place.
    auto project = Uuid::random(), group = Uuid::random(), watched = Uuid::random(), label = Uuid::random(),
         chosen = Uuid::random(), document = Uuid::random();
    library.scopes[project] = LibraryScope::forProject(project);
    library.scopes[group] = LibraryScope::group(group, project);
    library.scopes[watched] = LibraryScope::watchedFolder(watched, project);
    library.scopes[label] = LibraryScope::label(label);
    library.scopes[chosen] = LibraryScope::folder("/home/u/Notes");
    struct Case {
        const char* name;
        std::optional<Uuid> selection;
        std::optional<Uuid> suggested;
    };
    const std::vector<Case> cases {
        { "a project", project, project },
        { "a group", group, project },
        { "a watched folder", watched, project },
        { "Home", std::nullopt, std::nullopt },
        { "the Home row", LibraryScope::homeID(), std::nullopt },
        { "a label", label, std::nullopt },
        { "a folder", chosen, std::nullopt },
        { "a document", document, std::nullopt },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        window.selection.set(test.selection);
        // The suggestion is taken from the selection when the folder is queued, so the selection
        // has to be set first.
        handler.queueAddFolder(files / "Notes");
        ASSERT_TRUE(handler.folders().current().get());
        EXPECT_EQ(handler.folders().current().get()->suggested, test.suggested);
        // Ends the request so that the next round's one becomes current. Otherwise it would wait
        // behind this one, and the check would read the old suggestion.
        handler.finishAddFolder(std::nullopt);
    }
}

// Finishing the sheet with an id opens the tree down to the new item and selects it. The expanded
// ids are kept in a setting as comma-separated text.
TEST_F(OpenFixture, TheAddedItemIsExpandedToAndSelected)
{
    auto project = Uuid::random(), group = Uuid::random(), watched = Uuid::random(), topLevel = Uuid::random(),
         kept = Uuid::random();
    // The group has no node of its own here, so the ids expected below come from this node's
    // parentID and projectID.
    library.nodes[watched] = TreeNode { .id = watched, .projectID = project, .parentID = group, .kind = TreeNode::Kind::watchedFolder };
    library.nodes[topLevel] = TreeNode { .id = topLevel, .projectID = project, .kind = TreeNode::Kind::watchedFolder };
    // Builds the text the setting should hold. The ids are random, so they are sorted by their
    // text form before joining, and a comma goes in front of each one but the first.
    auto sorted = [](std::vector<Uuid> ids) {
        std::vector<std::string> texts;
        for (const auto& id : ids)
            texts.push_back(id.toString());
        std::sort(texts.begin(), texts.end());
        std::string joined;
        for (const auto& text : texts)
            joined += (joined.empty() ? "" : ",") + text;
        return joined;
    };
    // What was expanded stays; pieces that are no id are dropped.
    settings.settings.setString("library.expanded", "junk," + kept.toString() + ",");

    open({ folder("Notes") });
    handler.finishAddFolder(watched);
    // The added folder's own id is not in the list: only what lies above it is expanded, next to
    // the id that was there before.
    EXPECT_EQ(settings.settings.stringValue("library.expanded", ""), sorted({ kept, project, group }));
    EXPECT_EQ(window.selection.get(), watched);
    EXPECT_EQ(handler.folders().current().get(), std::nullopt);

    // A top-level node adds its project; an id that is no node (a project) adds itself.
    settings.settings.remove("library.expanded");
    // Called directly, without a request in the queue, so this covers the reveal on its own.
    handler.revealAddedItem(topLevel);
    EXPECT_EQ(settings.settings.stringValue("library.expanded", ""), sorted({ project }));
    auto other = Uuid::random();
    handler.revealAddedItem(other);
    // The project from the step before is still there: each reveal adds to the stored list and
    // does not replace it.
    EXPECT_EQ(settings.settings.stringValue("library.expanded", ""), sorted({ project, other }));
    EXPECT_EQ(window.selection.get(), other);

    // Without an id there is nothing to reveal, so the selection from the step before stays.
    handler.revealAddedItem(std::nullopt);
    EXPECT_EQ(window.selection.get(), other);
}

// Opening from outside does three things: it marks the library, drops the window's launch panels
// and then opens the items as usual.
TEST_F(OpenFixture, OpenedFromOutsideTheLaunchPanelsStepAside)
{
    auto items = std::vector { file("a.md") };
    handler.handleOpenURL(items);
    EXPECT_TRUE(library.openedFromOutside);
    EXPECT_EQ(window.panelsDropped, 1);
    EXPECT_EQ(window.selection.get(), pointer("a.md"));

    // Even a web address that nothing takes counts as opened from outside.
    library.openedFromOutside = false;
    handler.handleOpenURL(std::vector { classifyOpenItem("https://example.org/") });
    EXPECT_TRUE(library.openedFromOutside);
    EXPECT_EQ(window.panelsDropped, 2);
}

// The chooser is closed whether it was cancelled, which arrives as an empty optional, or returned
// items. The counter goes from 1 to 2 across the two calls.
TEST_F(OpenFixture, TheFileChooserAlwaysCloses)
{
    handler.importerFinished(std::nullopt);
    EXPECT_EQ(window.importerClosed, 1);
    EXPECT_TRUE(library.registered.empty());

    handler.importerFinished(std::vector { folder("Picked"), file("a.md") });
    EXPECT_EQ(window.importerClosed, 2);
    EXPECT_EQ(queuedFolders(), (std::vector<std::filesystem::path> { files / "Picked" }));
    EXPECT_EQ(window.selection.get(), pointer("a.md"));
    // Files picked inside the application do not count as opened from outside, unlike those that
    // come through handleOpenURL.
    EXPECT_FALSE(library.openedFromOutside);
}

// A file the library accepts becomes the selection under the id it returns. When the library
// refuses, the selection is left alone.
TEST_F(OpenFixture, AGitHubFileIsShownWhenTheLibraryTakesIt)
{
    RepoFile file { .owner = "o", .repo = "r", .ref = "main", .path = "docs/a.md" };
    handler.openRemoteFile(file);
    EXPECT_EQ(window.selection.get(), library.remote.at("docs/a.md"));

    auto before = window.selection.get();
    library.refuseGitHub = true;
    // A different path from the first one, so an unchanged selection can only mean that the
    // refused file was not shown.
    handler.openRemoteFile(RepoFile { .owner = "o", .repo = "r", .ref = "main", .path = "b.md" });
    EXPECT_EQ(window.selection.get(), before);
}
