/*
 * Checks that edits to projects and their tree can be undone and redone exactly. A test usually
 * records libraryRows, makes an edit through the model with the fixture's undo manager, records
 * the rows again, and expects undo and redo to lead back to the one and the other. endEvent stands
 * between edits that are to be undone separately. Edits given a null undo manager, or made
 * directly on the store, are preparation; after the latter the model needs reloadProjects before
 * its own list is read.
 */
#include "LibraryEditTestSupport.h"

namespace ostrel {
namespace {

using testing::LibraryEditTest;

class ProjectEditsTest : public LibraryEditTest {
protected:
    // Reads the model's list, not the store, so a change made on the store shows up only after
    // reloadProjects. The result is a copy and stays as it was while later edits change the list;
    // nullopt means the project is not listed.
    std::optional<ProjectSummary> summary(const Uuid& id) const
    {
        for (const auto& entry : model.projects.get()) {
            if (entry.id == id)
                return entry;
        }
        return std::nullopt;
    }
};

TEST_F(ProjectEditsTest, UndoingANewProjectRemovesItAndRedoBringsItBackWhole)
{
    auto made = model.createProject("Travel", &undo);
    ASSERT_TRUE(made);
    endEvent();
    EXPECT_EQ(undo.undoActionName(), "New Project");
    // This icon and the tint below are set after the creation was recorded and without undo steps
    // of their own. Redo therefore has to bring back the project as it was when it was undone, not
    // the bare one first made.
    model.changeProjectIcon(*made, std::string("airplane"), nullptr);
    store->setProjectIcon(*made, std::string("airplane"), std::string("teal"));
    model.reloadProjects();
    const auto created = summary(*made);
    const auto rows = libraryRows();

    undo.undo();
    EXPECT_FALSE(summary(*made));
    EXPECT_EQ(undo.redoActionName(), "New Project");
    undo.redo();
    EXPECT_EQ(summary(*made), created);
    EXPECT_EQ(libraryRows(), rows);
}

TEST_F(ProjectEditsTest, RenamingAndReiconingAProjectAreUndoneAndRedone)
{
    auto project = *model.createProject("Old", nullptr);
    // Gives the project a tint and no icon, through the store because changeProjectIcon takes no
    // tint. The icon change below must then leave "red" alone.
    store->setProjectIcon(project, std::nullopt, std::string("red"));
    model.reloadProjects();
    const auto start = libraryRows();

    model.renameProject(project, "New", &undo);
    endEvent();
    model.changeProjectIcon(project, std::string("star"), &undo);
    endEvent();
    EXPECT_EQ(summary(project)->name, "New");
    EXPECT_EQ(summary(project)->icon, std::optional<std::string>("star"));
    // The tint is the project's own and stays.
    EXPECT_EQ(summary(project)->tint, std::optional<std::string>("red"));
    const auto end = libraryRows();

    // Steps come back last first: the icon goes while the new name stays, then the name. The two
    // redos run the other way round, name before icon.
    EXPECT_EQ(undo.undoActionName(), "Change Icon");
    undo.undo();
    EXPECT_FALSE(summary(project)->icon);
    EXPECT_EQ(undo.undoActionName(), "Rename");
    undo.undo();
    EXPECT_EQ(libraryRows(), start);
    undo.redo();
    undo.redo();
    EXPECT_EQ(libraryRows(), end);
}

TEST_F(ProjectEditsTest, RenamingAProjectTheModelDoesNotListRegistersNoUndo)
{
    // Made behind the model's back and deliberately not followed by reloadProjects, so the store
    // knows the project and the model's list does not. The rename still reaches the store, but
    // leaves nothing to undo.
    auto project = store->createProject("Unlisted");
    model.renameProject(project, "Renamed", &undo);
    EXPECT_EQ(store->projects().front().name, "Renamed");
    EXPECT_FALSE(undo.canUndo());
    // This id is in neither the store nor the list, so the rename fails, and the failure is
    // reported only through the log.
    model.renameProject(Uuid::random(), "Nobody", &undo);
    EXPECT_TRUE(log.contains("Library change failed: "));
}

TEST_F(ProjectEditsTest, GroupTitlesAndIconsAreSwappedBackAlsoWhenTheyWereAbsent)
{
    auto project = *model.createProject("P", nullptr);
    auto g = store->addNode(TreeNode::Kind::group, std::nullopt, std::nullopt, project, std::nullopt, std::nullopt);
    model.reloadProjects();
    const auto start = libraryRows();

    model.renameGroup(g, std::string("Named"), std::nullopt, &undo);
    endEvent();
    model.changeGroupIcon(g, std::string("folder"), std::nullopt, &undo);
    endEvent();
    EXPECT_EQ(titles(project), (std::vector<std::string> { "Named" }));
    const auto end = libraryRows();

    EXPECT_EQ(undo.undoActionName(), "Change Icon");
    undo.undo();
    EXPECT_EQ(undo.undoActionName(), "Rename");
    undo.undo();
    // The shown title alone could not tell a missing title from one that reads "Group", so the
    // rows are compared as well.
    EXPECT_EQ(libraryRows(), start);
    EXPECT_EQ(titles(project), (std::vector<std::string> { "Group" }));
    undo.redo();
    undo.redo();
    EXPECT_EQ(libraryRows(), end);

    model.renameGroup(Uuid::random(), std::string("x"), std::nullopt, &undo);
    model.changeGroupIcon(Uuid::random(), std::string("x"), std::nullopt, &undo);
    // One message for each of the two unknown groups, which also means that none of the edits,
    // undos and redos before them logged anything. The last undo step is still the earlier icon
    // change.
    EXPECT_EQ(log.messages().size(), 2u);
    EXPECT_EQ(undo.undoActionName(), "Change Icon");
}

TEST_F(ProjectEditsTest, MoveToChoicesLeaveOutTheGroupAndEverythingBelowIt)
{
    auto project = *model.createProject("P", nullptr);
    auto a = group("A", project);
    auto a1 = group("A1", project, a);
    group("A1x", project, a1);
    group("A2", project, a);
    auto b = group("B", project);
    group("B1", project, b);
    ASSERT_TRUE(model.addToProject(document("file.md"), project, a, nullptr));
    model.reloadProjects();

    // Flattens the choices into pairs of title and depth, in the order they are offered; depth 0
    // is the top level.
    auto names = [&](const TreeNode& node) {
        std::vector<std::pair<std::string, int>> listed;
        for (const auto& choice : model.groupChoices(node))
            listed.emplace_back(choice.group.displayTitle(), choice.depth);
        return listed;
    };
    // Searches just the one level below the parent, so the titles have to be unique there. A miss
    // is recorded as a failure and an empty node returned, since the lambda has to return
    // something.
    auto nodeNamed = [&](const std::optional<Uuid>& parent, const std::string& title) {
        for (const auto& node : store->children(parent, project)) {
            if (node.displayTitle() == title)
                return node;
        }
        ADD_FAILURE() << title;
        return TreeNode {};
    };
    using Listed = std::vector<std::pair<std::string, int>>;
    // For A1 both it and A1x below it are gone, while its sibling A2 stays, and so does A, the
    // group it is already in. For A the whole branch goes, leaving two of the six groups. A
    // document has nothing below it, so all six are offered.
    EXPECT_EQ(names(nodeNamed(a, "A1")), (Listed { { "A", 0 }, { "A2", 1 }, { "B", 0 }, { "B1", 1 } }));
    EXPECT_EQ(names(nodeNamed(std::nullopt, "A")), (Listed { { "B", 0 }, { "B1", 1 } }));
    EXPECT_EQ(names(nodeNamed(a, "file.md")),
        (Listed { { "A", 0 }, { "A1", 1 }, { "A1x", 2 }, { "A2", 1 }, { "B", 0 }, { "B1", 1 } }));
}

TEST_F(ProjectEditsTest, MoveToPutsTheNodeLastAndIsUndoneExactly)
{
    auto project = *model.createProject("P", nullptr);
    auto a = group("A", project);
    auto b = group("B", project);
    group("B1", project, b);
    group("B2", project, b);
    auto c = group("C", project);
    // A was made first and so is the first child at the top level. This is a copy, which goes on
    // describing A's old place after the move.
    auto nodeA = store->children(std::nullopt, project).front();
    const auto before = libraryRows();

    model.moveNode(nodeA, b, &undo);
    endEvent();
    EXPECT_EQ(titles(project, b), (std::vector<std::string> { "B1", "B2", "A" }));
    EXPECT_EQ(undo.undoActionName(), "Move");
    const auto moved = libraryRows();
    undo.undo();
    EXPECT_EQ(libraryRows(), before);
    undo.redo();
    EXPECT_EQ(libraryRows(), moved);

    // To the top level it goes after the last top-level node.
    auto movedA = store->children(b, project).back();
    // Uses the node read again from B, because nodeA still describes the place before the first
    // move.
    model.moveNode(movedA, std::nullopt, &undo);
    EXPECT_EQ(titles(project), (std::vector<std::string> { "B", "C", "A" }));

    // Where it already is, or into itself: nothing, and no undo step.
    endEvent();
    // The fixture's manager already holds steps, so canUndo on it would prove nothing; an empty
    // one shows whether these two calls registered any.
    UndoManager fresh;
    auto nodeC = store->children(std::nullopt, project)[1];
    // C stands between B and A. Moving it to the level it is already on must not send it to the
    // end, as a real move would.
    model.moveNode(nodeC, std::nullopt, &fresh);
    model.moveNode(nodeC, c, &fresh);
    EXPECT_FALSE(fresh.canUndo());
    EXPECT_EQ(titles(project), (std::vector<std::string> { "B", "C", "A" }));
    (void)a;
}

TEST_F(ProjectEditsTest, AddingADocumentPutsItLastAndUndoRemovesExactlyThatNode)
{
    auto project = *model.createProject("P", nullptr);
    auto g = group("G", project);
    auto pointer = document("doc.md");
    // Added without an undo step before the rows are recorded, so that undoing the next addition
    // must take away doc.md and leave this neighbour.
    ASSERT_TRUE(model.addToProject(document("earlier.md"), project, g, nullptr));
    const auto before = libraryRows();
    const auto folders = model.foldersRevision;

    EXPECT_TRUE(model.addToProject(pointer, project, g, &undo));
    endEvent();
    EXPECT_EQ(titles(project, g), (std::vector<std::string> { "earlier.md", "doc.md" }));
    // Only a rise is required, not by how much, so an addition may count more than once.
    EXPECT_GT(model.foldersRevision, folders);
    EXPECT_EQ(undo.undoActionName(), "Add to Project");
    const auto added = libraryRows();
    undo.undo();
    EXPECT_EQ(libraryRows(), before);
    EXPECT_EQ(undo.redoActionName(), "Add to Project");
    undo.redo();
    EXPECT_EQ(libraryRows(), added);

    UndoManager fresh;
    // The same document in the same group a second time is refused: false comes back, the log gets
    // an entry at info level rather than an error, and no undo step appears. An unknown project is
    // refused with false too.
    EXPECT_FALSE(model.addToProject(pointer, project, g, &fresh));
    EXPECT_TRUE(log.contains("Not added: "));
    EXPECT_EQ(log.entries().back().level, LogLevel::info);
    EXPECT_FALSE(fresh.canUndo());
    EXPECT_FALSE(model.addToProject(pointer, Uuid::random(), std::nullopt, &fresh));
}

}
}
