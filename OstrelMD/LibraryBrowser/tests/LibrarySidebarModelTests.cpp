/*
 * Checks a sidebar model working on an app model, its store and the settings. A sidebar listens to
 * a selection of documents and keeps the app model's focusedNode on a tree node of the chosen
 * document; moveInLibrary then moves that node. The fixture's project has the group Drafts and the
 * document work at its top level, while home starts in no project. Tests start the app model
 * before building a sidebar on it, then change the selection or the tree and read the focus and
 * the order of nodes back.
 */
#include "SidebarLibraryFixture.h"

#include <LibraryBrowser/LibraryScope.h>
#include <LibraryBrowser/LibrarySidebarModel.h>

namespace ostrel {
namespace {

using Sidebar = testing::SidebarLibraryTest;
using Request = LibrarySidebarModel::NewProjectRequest;

// Lists documents in tree order and skips nodes without a pointer, such as the group Drafts, so
// positions in the result can differ from positions in the tree.
std::vector<Uuid> topLevelPointers(AppModel& model, const Uuid& project)
{
    std::vector<Uuid> pointers;
    for (const auto& node : model.children(std::nullopt, project)) {
        if (node.pointerID)
            pointers.push_back(*node.pointerID);
    }
    return pointers;
}

TEST_F(Sidebar, TheTabIsSharedThroughTheSettings)
{
    startModel();
    // The selections are separate, so the settings are what the two sidebars have in common here.
    Observable<std::optional<Uuid>> firstSelection;
    Observable<std::optional<Uuid>> secondSelection;
    LibrarySidebarModel first(*model, services.settings, firstSelection, &undo);
    LibrarySidebarModel second(*model, services.settings, secondSelection, &undo);
    EXPECT_EQ(first.tab(), SidebarTab::library);

    int heard = 0;
    second.tabChanged = [&] { ++heard; };
    first.setTab(SidebarTab::recents);
    EXPECT_EQ(services.settings.stringValue(LibrarySidebarModel::tabKey, ""), "recents");
    EXPECT_EQ(second.tab(), SidebarTab::recents);
    // One change is heard once, also by the sidebar that did not make it.
    EXPECT_EQ(heard, 1);

    // The stored text "projects" is read as the library tab.
    services.settings.setString(LibrarySidebarModel::tabKey, "projects");
    EXPECT_EQ(first.tab(), SidebarTab::library);
}

TEST_F(Sidebar, ChangingTheSelectionFocusesTheDocumentsNode)
{
    startModel();
    // With everyWrite, setting an equal value still notifies. That makes the repeated choice below
    // a real test of the sidebar, which has to notice for itself that nothing changed.
    Observable<std::optional<Uuid>> selection(std::optional<Uuid>(work), NotifyOn::everyWrite);
    LibrarySidebarModel sidebar(*model, services.settings, selection, &undo);
    // The value the sidebar starts with is not a change.
    EXPECT_FALSE(model->focusedNode.get());
    EXPECT_FALSE(sidebar.canMoveInLibrary());

    selection.set(home);
    EXPECT_FALSE(model->focusedNode.get()) << "a document in no project leaves the focus as it is";
    selection.set(work);
    EXPECT_EQ(model->focusedNode.get(), workNode);
    EXPECT_TRUE(sidebar.canMoveInLibrary());

    // Choosing the same row again runs nothing.
    model->focusedNode.set(std::nullopt);
    selection.set(work);
    EXPECT_FALSE(model->focusedNode.get());

    sidebar.select(LibraryScope::homeID());
    EXPECT_EQ(selection.get(), LibraryScope::homeID());
    EXPECT_FALSE(model->focusedNode.get());
}

TEST_F(Sidebar, TheHomeRowStandsForNoSelection)
{
    Uuid other = Uuid::random();
    // A missing selection and Home's id both select the Home row, but a missing selection must not
    // select a document's row.
    struct Case {
        const char* name;
        std::optional<Uuid> selection;
        Uuid row;
        bool selected;
    } cases[] = {
        { "none selects Home", std::nullopt, LibraryScope::homeID(), true },
        { "Home's id selects Home", LibraryScope::homeID(), LibraryScope::homeID(), true },
        { "a document is not Home", other, LibraryScope::homeID(), false },
        { "a document selects its row", other, other, true },
        { "none selects no document", std::nullopt, other, false },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(LibrarySidebarModel::isSelected(testCase.selection, testCase.row), testCase.selected);
    }
}

TEST_F(Sidebar, TheAddMenuAndNewProjects)
{
    startModel();
    Observable<std::optional<Uuid>> selection;
    LibrarySidebarModel sidebar(*model, services.settings, selection, &undo);
    std::vector<std::string> called;
    // Each callback records a word, so the order of the words shows which menu entry ran which
    // action. The GitHub one also records whether it was given a target.
    LibrarySidebarModel::AddActions actions {
        .newFile = [&] { called.push_back("new"); },
        .openFile = [&] { called.push_back("open"); },
        .addFolder = [&] { called.push_back("folder"); },
        .openGitHub = [&](std::optional<RepoTarget> target) { called.push_back(target ? "github at" : "github"); },
        .convertWord = [&] { called.push_back("word"); },
    };
    auto menu = sidebar.addMenu(actions);
    EXPECT_EQ(outline(menu), (std::vector<std::string> { "New File", "Open File…", "Add Folder…", "Open from GitHub…",
                                 "Convert Word Document…", "—", "New Project…" }));
    // Entries without an action are skipped; calling an empty std::function would throw.
    for (const auto& item : menu) {
        if (item.action)
            item.action();
    }
    // New Project leaves no word here because it has no callback: it sets the request checked
    // below. "github" shows that the menu passed no target.
    EXPECT_EQ(called, (std::vector<std::string> { "new", "open", "folder", "github", "word" }));
    ASSERT_TRUE(sidebar.newProject.get());
    EXPECT_EQ(sidebar.newProject.get()->suggestedName, "");
    EXPECT_FALSE(sidebar.newProject.get()->pointer);
    EXPECT_TRUE(sidebar.newProject.get()->pointers.empty());

    sidebar.createProject("Empty", *sidebar.newProject.get());
    // A copy of the list, so the iterator found in it stays valid until the copy is assigned anew.
    auto projects = model->projects.get();
    auto empty = std::find_if(projects.begin(), projects.end(), [](const ProjectSummary& summary) { return summary.name == "Empty"; });
    ASSERT_NE(empty, projects.end());
    EXPECT_TRUE(model->children(std::nullopt, empty->id).empty());

    // The list in the request is placed first and the single pointer last: home and work, then
    // chapter. Work keeps its place in the other project.
    sidebar.createProject("Placed", Request { Uuid::random(), "", chapter, { home, work } });
    projects = model->projects.get();
    auto placed = std::find_if(projects.begin(), projects.end(), [](const ProjectSummary& summary) { return summary.name == "Placed"; });
    ASSERT_NE(placed, projects.end());
    EXPECT_EQ(topLevelPointers(*model, placed->id), (std::vector<Uuid> { home, work, chapter }));
    // Made in one user event, the project and its documents go with one undo.
    undo.undo();
    projects = model->projects.get();
    EXPECT_TRUE(std::none_of(projects.begin(), projects.end(), [](const ProjectSummary& summary) { return summary.name == "Placed"; }));
}

TEST_F(Sidebar, MovingTheFocusedNode)
{
    startModel();
    // Written straight to the store, after work's node, so the app model has to reload before it
    // sees the new node.
    store->addNode(TreeNode::Kind::filePointer, std::nullopt, home, project, std::nullopt, workNode);
    model->reloadProjects();
    Observable<std::optional<Uuid>> selection;
    LibrarySidebarModel sidebar(*model, services.settings, selection, &undo);
    sidebar.moveInLibrary(1);
    EXPECT_EQ(topLevelPointers(*model, project).front(), work) << "nothing moves without a focused node";

    selection.set(work);
    ASSERT_TRUE(sidebar.canMoveInLibrary());
    sidebar.moveInLibrary(1);
    auto after = topLevelPointers(*model, project);
    ASSERT_EQ(after.size(), 2u);
    // A step of 1 moves down: work, home becomes home, work.
    EXPECT_EQ(after.back(), work);
}

TEST_F(Sidebar, ADocumentJustAddedToAProjectMovesAtOnce)
{
    startModel();
    Observable<std::optional<Uuid>> selection;
    LibrarySidebarModel sidebar(*model, services.settings, selection, &undo);
    // Unlike topLevelPointers, this gives a node's own id where there is no pointer, so Drafts
    // appears and moves past it can be seen.
    auto topLevel = [&] {
        std::vector<Uuid> ids;
        for (const auto& node : model->children(std::nullopt, project))
            ids.push_back(node.pointerID.value_or(node.id));
        return ids;
    };
    // Work's row was chosen before; then home, in no project yet, is chosen and added.
    selection.set(work);
    // Home has no node yet, so the focus has to be settled when it is added, not when it is
    // chosen.
    selection.set(home);
    ASSERT_TRUE(model->addToProject(home, project, std::nullopt, &undo));
    ASSERT_EQ(topLevel(), (std::vector<Uuid> { drafts, work, home }));
    // Choosing its new row chooses the document already chosen.
    selection.set(home);

    ASSERT_TRUE(sidebar.canMoveInLibrary());
    sidebar.moveInLibrary(-1);
    EXPECT_EQ(topLevel(), (std::vector<Uuid> { drafts, home, work }));
    // A step moves past the group and not into it: drafts, home, work becomes home, drafts, work.
    sidebar.moveInLibrary(-1);
    EXPECT_EQ(topLevel(), (std::vector<Uuid> { home, drafts, work }));
    sidebar.moveInLibrary(1);
    EXPECT_EQ(topLevel(), (std::vector<Uuid> { drafts, home, work }));

    // A tree change that leaves the chosen document where it was keeps the focus on its node.
    auto focused = model->focusedNode.get();
    ASSERT_TRUE(model->addToProject(chapter, project, std::nullopt, &undo));
    EXPECT_EQ(model->focusedNode.get(), focused);
}

// A document placed already and given another place moves there at once: the focus follows the
// place just made (added, or put back by Undo), not the one chosen before.
TEST_F(Sidebar, ThePlaceJustGivenToAPlacedDocumentIsWhatMoves)
{
    startModel();
    Observable<std::optional<Uuid>> selection;
    LibrarySidebarModel sidebar(*model, services.settings, selection, &undo);
    auto other = *model->createProject("Other", &undo);
    // Home goes in first, so that work lands below another document and has room to move up.
    ASSERT_TRUE(model->addToProject(home, other, std::nullopt, &undo));
    selection.set(work);
    ASSERT_EQ(model->focusedNode.get(), workNode);

    ASSERT_TRUE(model->addToProject(work, other, std::nullopt, &undo));
    // A new place is appended, so the last child is the one just made.
    auto added = model->children(std::nullopt, other).back();
    ASSERT_EQ(added.pointerID, work);
    EXPECT_EQ(model->focusedNode.get(), added.id) << "the place just added";
    sidebar.moveInLibrary(-1);
    EXPECT_EQ(topLevelPointers(*model, other), (std::vector<Uuid> { work, home }));
    EXPECT_EQ(model->children(std::nullopt, project).back().id, workNode) << "the place chosen before stays (after Drafts)";

    // Taken away, the focus goes back to the first place; put back by Undo, it is focused again.
    MainLoop::runPending();
    model->removeFromProject(added.id, &undo);
    EXPECT_EQ(model->focusedNode.get(), workNode);
    MainLoop::runPending();
    undo.undo();
    // Undo brings the node back under its former id, so the saved id can be compared.
    EXPECT_EQ(model->focusedNode.get(), added.id);

    // A place in a group of the project that held it first.
    ASSERT_TRUE(model->addToProject(work, project, drafts, &undo));
    auto inDrafts = model->children(drafts, project);
    ASSERT_EQ(inDrafts.size(), 1u);
    EXPECT_EQ(model->focusedNode.get(), inDrafts.front().id);

    // Another document's new place, and a move of the chosen one, leave the focus where it is.
    ASSERT_TRUE(model->addToProject(chapter, other, std::nullopt, &undo));
    EXPECT_EQ(model->focusedNode.get(), inDrafts.front().id);
    // This moves work's node in Other, which is not the focused one; a move is no new place and
    // must not draw the focus.
    model->moveNode(added.id, 1, &undo);
    EXPECT_EQ(model->focusedNode.get(), inDrafts.front().id);
}

TEST_F(Sidebar, ARemovedFocusedNodeGivesWayToTheDocumentsFirstPlace)
{
    startModel();
    Observable<std::optional<Uuid>> selection;
    LibrarySidebarModel sidebar(*model, services.settings, selection, &undo);
    // Work stands at the top level and in Drafts; its row in Drafts is the one focused.
    auto inDrafts = store->addNode(TreeNode::Kind::filePointer, std::nullopt, work, project, drafts, std::nullopt);
    model->reloadProjects();
    selection.set(work);
    // Choosing work does not say which of its places is meant, so the one in Drafts is focused by
    // hand.
    model->focusedNode.set(inDrafts);

    // The group argument picks the place to remove; the one at the top level stays.
    model->removePointer(work, project, drafts, &undo);
    EXPECT_EQ(model->focusedNode.get(), workNode) << "the document's first place takes the focus";

    // With its last place gone, nothing is focused and the move commands are off.
    model->removePointer(work, project, std::nullopt, &undo);
    EXPECT_FALSE(model->focusedNode.get());
    EXPECT_FALSE(sidebar.canMoveInLibrary());

    // Added again, its new place is what moves.
    ASSERT_TRUE(model->addToProject(work, project, std::nullopt, &undo));
    auto focused = model->focusedNode.get();
    ASSERT_TRUE(focused);
    // The focus must name a node that exists now, not the one removed above.
    EXPECT_TRUE(model->findNode(*focused));
    ASSERT_EQ(model->children(std::nullopt, project).back().id, *focused);
    // Moves the focused node up one step, from Drafts, work to work, Drafts, which proves that the
    // command acts on the new place.
    sidebar.moveInLibrary(-1);
    auto topLevel = model->children(std::nullopt, project);
    ASSERT_EQ(topLevel.size(), 2u);
    EXPECT_EQ(topLevel.front().id, *focused) << "the new place moved above Drafts";
}

}
}
