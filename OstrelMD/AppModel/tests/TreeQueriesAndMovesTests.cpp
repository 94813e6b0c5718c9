/*
 * Checks the tree of groups and documents in each project as the model reads and changes it:
 * cached child lists, moves, removals, the search for the node to focus, and queries across
 * projects. The moving and removing tests mostly build a small tree, take a snapshot of the
 * library rows, act, and compare the rows again, so that undo is held to an exact restoration.
 * Some tests write to the store directly, which the model doesn't notice until its caches are
 * invalidated. Where a change is to be undone, endEvent is called first.
 */
#include "LibraryEditTestSupport.h"

namespace ostrel {
namespace {

using testing::LibraryEditTest;

class TreeQueriesAndMovesTest : public LibraryEditTest {
protected:
    // Created in the store while the fixture is constructed, without the model taking part, which
    // is why SetUp reloads the projects before a test begins.
    Uuid project = store->createProject("Notes");

    void SetUp() override { model.reloadProjects(); }

    // Reads through the model and its cache, so the result may lag behind the store; the two cache
    // tests rely on that.
    std::vector<std::string> modelTitles(const std::optional<Uuid>& parent = std::nullopt)
    {
        std::vector<std::string> result;
        for (const auto& node : model.children(parent, project))
            result.push_back(node.displayTitle());
        return result;
    }
};

TEST_F(TreeQueriesAndMovesTest, TheChildrenCacheAsksTheStoreOncePerRevisionAndAfterEveryPathsWrite)
{
    group("A", project);
    EXPECT_EQ(modelTitles(), (std::vector<std::string> { "A" }));
    // The cache remembers the tree revision it was filled at. While the two are equal, the next
    // read is answered without asking the store.
    EXPECT_EQ(model.childrenRevision, model.treeRevision.get());

    // Changed behind the model's back: the cache answers until something invalidates it.
    store->addNode(TreeNode::Kind::group, std::string("B"), std::nullopt, project, std::nullopt, std::nullopt);
    EXPECT_EQ(modelTitles(), (std::vector<std::string> { "A" }));
    // Writing the paths back unchanged is enough to invalidate the cache; the value itself needn't
    // differ. The node added directly to the store then shows up, ahead of A.
    model.paths.set(model.paths.get());
    EXPECT_EQ(modelTitles(), (std::vector<std::string> { "B", "A" }));

    store->addNode(TreeNode::Kind::group, std::string("C"), std::nullopt, project, std::nullopt, std::nullopt);
    model.reloadProjects();
    EXPECT_EQ(modelTitles(), (std::vector<std::string> { "C", "B", "A" }));
}

TEST_F(TreeQueriesAndMovesTest, AFailedChildrenReadIsAnEmptyListUntilTheCacheIsInvalidated)
{
    group("A", project);
    // Renaming the table makes the read fail while leaving its rows intact, so the same tree can
    // be brought back afterwards.
    testing::executeOn(portableFile(), "ALTER TABLE NodeRecord RENAME TO Hidden;");
    EXPECT_TRUE(modelTitles().empty());
    testing::executeOn(portableFile(), "ALTER TABLE Hidden RENAME TO NodeRecord;");
    // The table is back, but the empty answer from the failed read was cached like any other. The
    // store is asked again only after the reload below.
    EXPECT_TRUE(modelTitles().empty());
    model.reloadProjects();
    EXPECT_EQ(modelTitles(), (std::vector<std::string> { "A" }));
}

TEST_F(TreeQueriesAndMovesTest, MovingAmongSiblingsStopsAtBothEnds)
{
    struct Case {
        const char* node;
        int by;
        std::vector<std::string> order;
        bool moved;
    };
    // The offset counts places among the siblings: C at index 2 moved by -2 lands at 0, giving C,
    // A, B. A target outside the list isn't pulled back to the end: B at 1 moved by +5 would be at
    // 6, so nothing moves.
    const Case cases[] = {
        { "B", -1, { "B", "A", "C" }, true },
        { "B", +1, { "A", "C", "B" }, true },
        { "C", -2, { "C", "A", "B" }, true },
        { "A", +2, { "B", "C", "A" }, true },
        { "A", -1, { "A", "B", "C" }, false },
        { "C", +1, { "A", "B", "C" }, false },
        { "B", +5, { "A", "B", "C" }, false },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(std::string(testCase.node) + " by " + std::to_string(testCase.by));
        // Each row gets a parent of its own, so its A, B and C have no siblings from other rows;
        // the parent is removed again at the end of the row.
        auto parent = group("parent", project);
        std::map<std::string, Uuid> ids;
        for (const char* name : { "A", "B", "C" })
            ids[name] = group(name, project, parent);
        // A new manager per row, so canUndo answers for this row's move alone and not for steps
        // left by earlier ones.
        UndoManager manager;
        const auto before = libraryRows();

        model.moveNode(ids[testCase.node], testCase.by, &manager);
        endEvent();
        EXPECT_EQ(titles(project, parent), testCase.order);
        EXPECT_EQ(manager.canUndo(), testCase.moved);
        if (testCase.moved) {
            EXPECT_EQ(manager.undoActionName(), "Move");
            manager.undo();
            EXPECT_EQ(libraryRows(), before);
        }
        model.removeFromProject(parent, nullptr);
    }
}

TEST_F(TreeQueriesAndMovesTest, MovingIntoAGroupMakesTheNodeFirstAndUndoRedoAlternateExactly)
{
    auto g = group("G", project);
    auto first = group("first", project, g);
    auto second = group("second", project, g);
    auto outside = group("outside", project);

    // This node is already the first in the group, so the move changes nothing and must not leave
    // an empty undo step.
    model.moveNode(first, project, g, &undo);
    EXPECT_FALSE(undo.canUndo());

    const auto before = libraryRows();
    model.moveNode(second, project, g, &undo);
    endEvent();
    const auto moved = libraryRows();
    EXPECT_EQ(titles(project, g), (std::vector<std::string> { "second", "first" }));
    // Going round twice shows that a redo leaves behind an undo as exact as the first one;
    // comparing whole rows would reveal any drift in the stored order.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(undo.undoActionName(), "Move");
        undo.undo();
        EXPECT_EQ(libraryRows(), before);
        EXPECT_EQ(titles(project, g), (std::vector<std::string> { "first", "second" }));
        EXPECT_EQ(undo.redoActionName(), "Move");
        undo.redo();
        EXPECT_EQ(libraryRows(), moved);
    }

    // The target is also put first when the node comes from outside the group, here from the top
    // level.
    model.moveNode(outside, project, g, &undo);
    endEvent();
    EXPECT_EQ(titles(project, g), (std::vector<std::string> { "outside", "second", "first" }));
}

TEST_F(TreeQueriesAndMovesTest, AMoveToAnotherProjectTakesTheSubtreeAndIsUndoneExactly)
{
    auto other = store->createProject("Other");
    auto g = group("G", project);
    auto inner = group("inner", project, g);
    // The document lies two levels below G, so the move has to carry over descendants and not just
    // direct children.
    ASSERT_TRUE(model.addToProject(document("deep.md"), project, inner, nullptr));
    group("there", other);
    const auto before = libraryRows();

    model.moveNode(g, NodePlace { other, std::nullopt, std::nullopt }, &undo);
    endEvent();
    const auto moved = libraryRows();
    EXPECT_EQ(titles(other), (std::vector<std::string> { "G", "there" }));
    // The old id of `inner` still finds its children, now under the other project: the nodes were
    // moved, not recreated.
    EXPECT_EQ(titles(other, inner), (std::vector<std::string> { "deep.md" }));
    // The old project must no longer count the document as held, or queries by project would find
    // a place that its tree doesn't show.
    EXPECT_TRUE(model.places(store->children(inner, other).front().pointerID.value(), project, std::nullopt).empty());

    undo.undo();
    EXPECT_EQ(libraryRows(), before);
    undo.redo();
    EXPECT_EQ(libraryRows(), moved);
}

// A group put below itself would leave its subtree in no project's tree: such a move never
// reaches the store, whichever operation asks for it.
TEST_F(TreeQueriesAndMovesTest, AMoveIntoTheNodesOwnSubtreeNeverReachesTheStore)
{
    auto top = group("top", project);
    auto child = group("child", project, top);
    auto grandchild = group("grandchild", project, child);
    // The last two cases use the overload that takes a whole node instead of an id, so the node is
    // read from the store here.
    const auto topNode = store->children(std::nullopt, project).front();
    const auto before = libraryRows();
    const auto revision = model.treeRevision.get();
    int notified = 0;
    auto subscription = model.projects.observe([&](const auto&) { ++notified; });

    struct Case {
        const char* name;
        std::function<void()> move;
    };
    // The cases reach the same refusal through each form of moveNode, with targets at depth zero,
    // one and two below the node.
    const Case cases[] = {
        { "to a place in itself", [&] { model.moveNode(top, NodePlace { project, top, std::nullopt }, &undo); } },
        { "to a place in its child", [&] { model.moveNode(top, NodePlace { project, child, std::nullopt }, &undo); } },
        { "to a place deeper down", [&] { model.moveNode(top, NodePlace { project, grandchild, child }, &undo); } },
        { "first in its grandchild", [&] { model.moveNode(top, project, grandchild, &undo); } },
        { "into its child", [&] { model.moveNode(topNode, child, &undo); } },
        { "into itself", [&] { model.moveNode(topNode, top, &undo); } },
    };
    // The rows can share one tree and one snapshot because none of the moves may change anything.
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        testCase.move();
        EXPECT_EQ(libraryRows(), before);
        EXPECT_EQ(model.treeRevision.get(), revision);
        EXPECT_FALSE(undo.canUndo());
    }
    // The refusal is silent: no observer runs and nothing is logged, unlike a change that the
    // store itself rejects.
    EXPECT_EQ(notified, 0);
    EXPECT_TRUE(log.messages().empty());

    // Its grandchild may still go to the top level.
    model.moveNode(grandchild, project, std::nullopt, &undo);
    // Moving upwards can't close a loop, so it is allowed, and the node becomes the first at its
    // new level.
    EXPECT_EQ(titles(project), (std::vector<std::string> { "grandchild", "top" }));
}

// Two windows: one moves a group out of its parent, the other then moves that parent into the
// group. Undoing the first move would put the group below itself; it is refused instead.
TEST_F(TreeQueriesAndMovesTest, AnUndoThatWouldCloseALoopAfterAnotherWindowsMoveIsRefused)
{
    auto parent = group("parent", project);
    auto moving = group("moving", project, parent);
    // Each window has its own undo history, so the first one's step knows nothing of the move made
    // in the second.
    UndoManager otherWindow;
    model.moveNode(moving, project, std::nullopt, &undo);
    endEvent();
    // The tree is now the reverse of what it was: `parent` lies inside `moving`, where the first
    // move's undo expects to find it outside.
    model.moveNode(parent, project, moving, &otherWindow);
    endEvent();
    const auto before = libraryRows();
    const auto revision = model.treeRevision.get();

    undo.undo();
    EXPECT_EQ(libraryRows(), before);
    EXPECT_EQ(model.treeRevision.get(), revision);
    // The refused undo changed no rows, so there is nothing for a redo to repeat.
    EXPECT_FALSE(undo.canRedo());
    EXPECT_EQ(titles(project), (std::vector<std::string> { "moving" }));
    EXPECT_EQ(titles(project, moving), (std::vector<std::string> { "parent" }));
}

TEST_F(TreeQueriesAndMovesTest, AMoveOfAnUnknownNodeOrARefusedOneChangesNothing)
{
    model.moveNode(Uuid::random(), NodePlace { project, std::nullopt, std::nullopt }, &undo);
    model.moveNode(Uuid::random(), 1, &undo);
    // An unknown node is ignored without a message; only a failure in the store, as below, is
    // logged.
    EXPECT_TRUE(log.messages().empty());

    auto a = group("A", project);
    group("B", project);
    // The trigger makes SQLite abort every update of a node row, so the move passes the model's
    // own checks and fails in the store.
    testing::executeOn(portableFile(),
        "CREATE TRIGGER refuse BEFORE UPDATE ON NodeRecord BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // Read after the groups are made, so that only the failed move could alter it. An unchanged
    // revision means cached child lists stay valid.
    const auto revision = model.treeRevision.get();
    model.moveNode(a, 1, &undo);
    EXPECT_TRUE(log.contains("Library change failed: "));
    EXPECT_EQ(model.treeRevision.get(), revision);
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(TreeQueriesAndMovesTest, FocusFindsTopLevelFilesFirstThenTheLastGroupsSubtree)
{
    auto pointer = document("target.md");
    // First project: G1 holds the file directly, G2 only in a sub-group; the walk enters G2 first.
    auto g1 = group("G1", project);
    auto g2 = group("G2", project);
    auto sub = group("sub", project, g2);
    ASSERT_TRUE(model.addToProject(pointer, project, g1, nullptr));
    ASSERT_TRUE(model.addToProject(pointer, project, sub, nullptr));
    // Focus is set on a node, not on a document. The document has one node in each place that
    // holds it, so the test needs the id of this particular one.
    auto inSub = store->children(sub, project).front().id;

    model.focusNode(pointer);
    EXPECT_EQ(model.focusedNode.get(), inSub);

    ASSERT_TRUE(model.addToProject(pointer, project, std::nullopt, nullptr));
    // The document was added after the two groups and stands behind them, hence the last child.
    auto topLevel = store->children(std::nullopt, project).back().id;
    model.focusNode(pointer);
    // A file at the top level wins over every copy inside a group, although those were there
    // first.
    EXPECT_EQ(model.focusedNode.get(), topLevel);

    // A later project never wins over an earlier one; a document held nowhere leaves the focus.
    auto later = store->createProject("Later");
    model.reloadProjects();
    ASSERT_TRUE(model.addToProject(pointer, later, std::nullopt, nullptr));
    model.focusNode(pointer);
    EXPECT_EQ(model.focusedNode.get(), topLevel);
    model.focusNode(document("elsewhere.md"));
    model.focusNode(std::nullopt);
    // Neither a document without a node nor no document at all clears the focus.
    EXPECT_EQ(model.focusedNode.get(), topLevel);
}

TEST_F(TreeQueriesAndMovesTest, ProjectQueriesListEachProjectOnceInTheirOrder)
{
    auto pointer = document("shared.md");
    auto second = store->createProject("Second");
    auto third = store->createProject("Third");
    model.reloadProjects();
    auto g = group("G", project);
    ASSERT_TRUE(model.addToProject(pointer, project, std::nullopt, nullptr));
    // The same document is now twice in one project: the lists of projects below must name that
    // project once, while the count of places must be two.
    ASSERT_TRUE(model.addToProject(pointer, project, g, nullptr));
    ASSERT_TRUE(model.addToProject(pointer, third, std::nullopt, nullptr));
    // A watched folder standing for the pointer counts as containing it, but is no place of it.
    store->addNode(TreeNode::Kind::watchedFolder, std::nullopt, pointer, second, std::nullopt, std::nullopt);
    model.reloadProjects();

    // "Second" has only the watched folder, so it appears among the names here but not among the
    // places below.
    EXPECT_EQ(model.projectNames(pointer), (std::vector<std::string> { "Notes", "Second", "Third" }));
    std::vector<Uuid> holding;
    for (const auto& summary : model.places(pointer))
        holding.push_back(summary.id);
    EXPECT_EQ(holding, (std::vector<Uuid> { project, third }));
    // Without a group the whole project is searched, giving the top-level node and the one in G;
    // with G only the one inside it counts.
    EXPECT_EQ(model.places(pointer, project, std::nullopt).size(), 2u);
    EXPECT_EQ(model.places(pointer, project, g).size(), 1u);
    EXPECT_TRUE(model.projectNames(Uuid::random()).empty());
}

TEST_F(TreeQueriesAndMovesTest, GroupsAreListedDepthFirstWithTheirDepths)
{
    auto a = group("A", project);
    group("A1", project, a);
    // A document among the groups, to show that the walk leaves documents out of the list.
    ASSERT_TRUE(model.addToProject(document("file.md"), project, a, nullptr));
    group("B", project);
    std::vector<AppModel::GroupChoice> groups;
    // Results are appended to `groups`, and the depth passed in is given to the groups of this
    // level; their sub-groups get one more. A1 therefore follows A with depth 1, before B at 0.
    model.appendGroups(std::nullopt, 0, project, groups);
    std::vector<std::pair<std::string, int>> listed;
    for (const auto& choice : groups)
        listed.emplace_back(choice.group.displayTitle(), choice.depth);
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, int>> { { "A", 0 }, { "A1", 1 }, { "B", 0 } }));
}

TEST_F(TreeQueriesAndMovesTest, RemovingADocumentsNodesIsOneUndoStep)
{
    auto pointer = document("twice.md");
    auto g = group("G", project);
    ASSERT_TRUE(model.addToProject(pointer, project, std::nullopt, nullptr));
    ASSERT_TRUE(model.addToProject(pointer, project, g, nullptr));
    ASSERT_TRUE(model.addToProject(document("other.md"), project, g, nullptr));
    const auto before = libraryRows();

    // With no group given, the document's nodes are removed at every level of the project; other
    // documents in the same group stay.
    model.removePointer(pointer, project, std::nullopt, &undo);
    endEvent();
    EXPECT_EQ(titles(project), (std::vector<std::string> { "G" }));
    EXPECT_EQ(titles(project, g), (std::vector<std::string> { "other.md" }));
    EXPECT_EQ(undo.undoActionName(), "Remove from Project");
    undo.undo();
    EXPECT_EQ(libraryRows(), before);
    // A single undo brought both nodes back and used up the history, so they were removed as one
    // step.
    EXPECT_FALSE(undo.canUndo());

    // Nothing to remove: the previous step keeps its name.
    model.renameGroup(g, std::string("H"), std::string("G"), &undo);
    endEvent();
    model.removePointer(Uuid::random(), project, std::nullopt, &undo);
    // Had the empty removal registered a step or renamed the current one, the user would be
    // offered to undo something that never happened.
    EXPECT_EQ(undo.undoActionName(), "Rename");
}

TEST_F(TreeQueriesAndMovesTest, RemovingByProjectNameActsOnTheFirstProjectOfThatName)
{
    auto pointer = document("named.md");
    auto twin = store->createProject("Notes");
    model.reloadProjects();
    auto g = group("G", project);
    ASSERT_TRUE(model.addToProject(pointer, project, g, nullptr));
    ASSERT_TRUE(model.addToProject(pointer, twin, std::nullopt, nullptr));

    // Project names are compared with their case, so "notes" finds no project and leaves no undo
    // step.
    model.removePointers(pointer, "notes", &undo);
    EXPECT_FALSE(undo.canUndo());
    // Two projects carry this name. Only the one made first loses the document, here from inside a
    // group; the twin keeps its own.
    model.removePointers(pointer, "Notes", &undo);
    endEvent();
    EXPECT_TRUE(titles(project, g).empty());
    EXPECT_EQ(titles(twin), (std::vector<std::string> { "named.md" }));
    undo.undo();
    EXPECT_EQ(titles(project, g), (std::vector<std::string> { "named.md" }));
}

}
}
