/*
 * Checks how the store keeps the tree of groups and file pointers under a project: the order of
 * siblings, moves, removal and restore, and the errors for unknown ids. Each fixture test starts
 * with one empty project, adds nodes through group() or addNode, and reads them back with
 * titles(), keys() or place(). Sibling order rests on a floating-point sortKey in each node's row,
 * so some tests compare raw keys as well as titles. A few tests change rows by plain SQL to set up
 * equal keys, a parent loop or an unknown kind before they call the store again.
 */
#include "LibraryTestSupport.h"

#include <ProjectKit/ProjectStoreError.h>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

class ProjectTreeTest : public LibraryTest {
protected:
    void SetUp() override
    {
        // The store belongs to the base fixture, so the base set-up runs before the first call on
        // it.
        LibraryTest::SetUp();
        project = store->createProject("P");
    }

    // Without `after` the new node goes in front of its siblings, not behind them. A test that
    // needs a given order passes the id of the sibling that should come just before.
    Uuid group(const std::string& title, const std::optional<Uuid>& parent = std::nullopt,
        const std::optional<Uuid>& after = std::nullopt)
    {
        return store->addNode(TreeNode::Kind::group, title, std::nullopt, project, parent, after);
    }

    // Keys are kept in the order the store lists the nodes and are not sorted here, so a wrong
    // listing order shows up in the comparison.
    std::vector<double> keys(const std::optional<Uuid>& parent = std::nullopt)
    {
        std::vector<double> result;
        for (const auto& node : store->childNodes(project, parent))
            result.push_back(node.sortKey);
        return result;
    }

    std::vector<std::string> titles(const std::optional<Uuid>& parent = std::nullopt)
    {
        std::vector<std::string> result;
        // children takes the parent first, whereas childNodes takes the project first. With two
        // plain ids a swapped call would still compile, so check the order when adding calls.
        for (const auto& node : store->children(parent, project))
            result.push_back(node.displayTitle());
        return result;
    }

    // Writes the key directly, so the store gets no chance to renumber and two siblings can be
    // given the same key. The bind indexes follow the numbers in ?1 and ?2, not their place in the
    // text.
    void setKey(const Uuid& node, double key)
    {
        auto statement = store->database().prepare("UPDATE main.NodeRecord SET sortKey = ?2 WHERE id = ?1");
        statement.bindText(1, node.toString());
        statement.bindDouble(2, key);
        statement.run();
    }

    Uuid project;
};

TEST_F(ProjectTreeTest, ProjectsAreListedByKeyAndRestoredWhole)
{
    auto second = store->createProject("Second");
    EXPECT_EQ(store->projects().back().id, second);
    store->setProjectIcon(second, std::string("star"), std::nullopt);
    auto a = group("A");
    group("B", a);
    // A snapshot of a project carries the project's id and no first node id; a snapshot from
    // removeNode is the reverse. Both nodes, A and its child B, are in it.
    auto snapshot = store->deleteProject(project);
    EXPECT_EQ(snapshot.projectID(), project);
    EXPECT_FALSE(snapshot.firstNodeID());
    EXPECT_EQ(snapshot.nodes.size(), 2u);
    EXPECT_EQ(store->projects().size(), 1u);
    EXPECT_EQ(count("SELECT count(*) FROM main.NodeRecord"), 0);
    store->restore(snapshot);
    auto projects = store->projects();
    ASSERT_EQ(projects.size(), 2u);
    // The restored project takes its old place before "Second" instead of being added at the end.
    EXPECT_EQ(projects[0].id, project);
    EXPECT_EQ(projects[1].icon, std::optional<std::string>("star"));
    EXPECT_FALSE(projects[1].tint);
    EXPECT_EQ(titles(), std::vector<std::string> { "A" });
    EXPECT_EQ(titles(a), std::vector<std::string> { "B" });
    EXPECT_EQ(errorOf([&] { store->renameProject(Uuid::random(), "x"); }), ProjectStoreErrorCode::unknownProject);
    EXPECT_EQ(errorOf([&] { store->deleteProject(Uuid::random()); }), ProjectStoreErrorCode::unknownProject);
}

TEST_F(ProjectTreeTest, NewProjectsFollowTheHighestKey)
{
    auto second = store->createProject("Second");
    store->deleteProject(second);
    // "Third" gets 1.0, the key one step after "P", because the deleted "Second" no longer counts
    // towards the highest key.
    auto third = store->createProject("Third");
    auto statement = store->database().prepare("SELECT sortKey FROM main.ProjectRecord WHERE id = ?1");
    statement.bindText(1, third.toString());
    ASSERT_TRUE(statement.step());
    EXPECT_EQ(statement.columnDouble(0), 1.0);
}

TEST_F(ProjectTreeTest, SortKeysOfNewNodes)
{
    auto first = group("first");
    auto second = group("second", std::nullopt, first);
    // The first node of an empty list gets 0.0, and a node added after the last one gets that key
    // plus one.
    EXPECT_EQ(keys(), (std::vector<double> { 0.0, 1.0 }));
    // With no sibling named, the key is the lowest one less one: 0.0 - 1 = -1.0.
    group("front");
    EXPECT_EQ(keys(), (std::vector<double> { -1.0, 0.0, 1.0 }));
    group("end", std::nullopt, second);
    // "first" has 0.0 and its next sibling "second" has 1.0, so the node between them gets the
    // midpoint, 0.5. The existing rows keep their keys.
    group("middle", std::nullopt, first);
    EXPECT_EQ(titles(), (std::vector<std::string> { "front", "first", "middle", "second", "end" }));
    EXPECT_EQ(keys(), (std::vector<double> { -1.0, 0.0, 0.5, 1.0, 2.0 }));
    // An `after` id that is not among the siblings is no error; it is treated as if none had been
    // given.
    group("unknown sibling goes first", std::nullopt, Uuid::random());
    EXPECT_EQ(titles().front(), "unknown sibling goes first");
}

TEST_F(ProjectTreeTest, AnExhaustedGapRenumbersTheSiblings)
{
    auto a = group("a");
    auto b = group("b", std::nullopt, a);
    auto c = group("c", std::nullopt, b);
    // The keys become 0, 2, 2, which leaves no value strictly between the last two.
    setKey(a, 0.0);
    setKey(b, 2.0);
    setKey(c, 2.0);
    // Which of the equal keys is listed first is the store's choice; insert after whichever is.
    auto listed = store->childNodes(project, std::nullopt);
    // The midpoint of 2 and 2 is 2 again, so the siblings are first renumbered to 0, 1, 2; the new
    // node then lands between 1 and 2, at 1.5.
    group("new", std::nullopt, listed[1].id);
    EXPECT_EQ(keys(), (std::vector<double> { 0.0, 1.0, 1.5, 2.0 }));

    // Repeated halving of one gap ends in a renumbering, not in a node that stops moving.
    auto left = group("left");
    // "left" has key -1 and its neighbour 0. Each insert goes right after "left" and halves what
    // remains: -0.5, -0.75, -0.875 and so on. A double holds about 53 such steps here, so 80
    // inserts cannot fit without a renumbering.
    for (int i = 0; i < 80; ++i)
        group("squeezed", std::nullopt, left);
    auto all = keys();
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    // is_sorted accepts equal neighbours, so this second check is what proves that all keys
    // differ.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

TEST_F(ProjectTreeTest, MovesIntoTheirOwnSubtreeAreRefusedQuietly)
{
    auto top = group("top");
    auto middle = group("middle", top);
    auto bottom = group("bottom", middle);
    // A refused move does not throw; the test would fail on an exception. The checks at the end
    // show that the node has stayed where it was.
    store->moveNode(top, bottom, std::nullopt);
    store->moveNode(top, top, std::nullopt);
    auto other = store->createProject("Other");
    // The parent named here is inside the moved subtree, so the move is refused even though
    // another project is the target, and the project of "top" stays unchanged too.
    store->moveNodeToProject(top, other, middle, std::nullopt);
    EXPECT_EQ(store->place(top).parent, std::nullopt);
    EXPECT_EQ(store->place(top).project, project);
    EXPECT_EQ(store->descendantCount(top), 2);
}

TEST_F(ProjectTreeTest, ADamagedStoreWithAParentLoopDoesNotHang)
{
    auto a = group("a");
    auto b = group("b", a);
    // Makes "a" a child of its own child "b", so following parents from either one goes round for
    // ever unless visited nodes are remembered.
    auto statement = store->database().prepare("UPDATE main.NodeRecord SET parentId = ?2 WHERE id = ?1");
    statement.bindText(1, a.toString());
    statement.bindText(2, b.toString());
    statement.run();
    auto c = group("c");
    // The walk down from "a" finds "b" and must stop on meeting "a" again. The start node is not
    // counted, which leaves 1.
    EXPECT_EQ(store->descendantCount(a), 1);
    // "b" is in the loop but "c" is not among its ancestors, so the subtree check must both come
    // to an end and allow the move.
    store->moveNode(c, b, std::nullopt);
    EXPECT_EQ(store->place(c).parent, b);
    // Each node is taken once despite the loop: "a", "b" and the "c" just moved under "b".
    auto snapshot = store->removeNode(a);
    EXPECT_EQ(snapshot.nodes.size(), 3u);
}

TEST_F(ProjectTreeTest, PlaceGivesWhatUndoesAMove)
{
    auto a = group("a");
    auto b = group("b", std::nullopt, a);
    auto c = group("c", std::nullopt, b);
    auto target = group("target", std::nullopt, c);
    EXPECT_EQ(store->place(a).after, std::nullopt);
    EXPECT_EQ(store->place(c).after, b);
    // The place must be read before the move, since `after` names the sibling that precedes the
    // node now, here "a". Project, parent and `after` together are enough to put it back.
    auto before = store->place(b);
    store->moveNode(b, target, std::nullopt);
    EXPECT_EQ(titles(), (std::vector<std::string> { "a", "c", "target" }));
    store->moveNodeToProject(b, before.project, before.parent, before.after);
    EXPECT_EQ(titles(), (std::vector<std::string> { "a", "b", "c", "target" }));
    // Moving a node after itself puts it first.
    store->moveNode(c, std::nullopt, c);
    EXPECT_EQ(titles().front(), "c");
}

TEST_F(ProjectTreeTest, OnePointerPerParent)
{
    files.write("a.md", "a");
    auto pointer = store->pointerID(files / "a.md");
    auto groupNode = group("g");
    auto file = store->addNode(TreeNode::Kind::filePointer, std::nullopt, pointer, project, std::nullopt, std::nullopt);
    EXPECT_EQ(errorOf([&] {
        store->addNode(TreeNode::Kind::filePointer, std::nullopt, pointer, project, std::nullopt, std::nullopt);
    }),
        ProjectStoreErrorCode::alreadyInGroup);
    // The rule covers file pointer nodes only: a group with the same pointer under the same parent
    // is accepted. The next call shows that a different parent is accepted too.
    store->addNode(TreeNode::Kind::group, std::nullopt, pointer, project, std::nullopt, std::nullopt);
    auto inside = store->addNode(TreeNode::Kind::filePointer, std::nullopt, pointer, project, groupNode, std::nullopt);
    // Within the project a move does not check; into another project it does.
    store->moveNode(inside, std::nullopt, std::nullopt);
    auto other = store->createProject("Other");
    // This node in the other project holds the same pointer as `file`, so moving `file` to the top
    // level there would put the pointer under one parent twice.
    store->addNode(TreeNode::Kind::filePointer, std::nullopt, pointer, other, std::nullopt, std::nullopt);
    EXPECT_EQ(errorOf([&] { store->moveNodeToProject(file, other, std::nullopt, std::nullopt); }),
        ProjectStoreErrorCode::alreadyInGroup);
    EXPECT_EQ(errorOf([&] { store->addNode(TreeNode::Kind::group, std::nullopt, std::nullopt, Uuid::random(),
                                std::nullopt, std::nullopt); }),
        ProjectStoreErrorCode::unknownProject);
}

TEST_F(ProjectTreeTest, AGroupMovesToAnotherProjectWithItsSubtree)
{
    auto top = group("top");
    auto child = group("child", top);
    group("grandchild", child);
    auto other = store->createProject("Other");
    store->moveNodeToProject(top, other, std::nullopt, std::nullopt);
    // Each row stores its own projectId, so the move has to rewrite the whole subtree: top, child
    // and grandchild make 3. Parent links inside it stay as they were.
    EXPECT_EQ(count("SELECT count(*) FROM main.NodeRecord WHERE projectId = '" + other.toString() + "'"), 3);
    EXPECT_EQ(store->place(child).parent, top);
}

TEST_F(ProjectTreeTest, ChildrenCarryFileNames)
{
    files.write("docs/notes/a.md", "a");
    files.write("single.md", "s");
    store->addRoot(folder("docs"));
    auto inFolder = store->pointerID(files / "docs/notes/a.md");
    auto single = store->pointerID(files / "single.md");
    store->addNode(TreeNode::Kind::filePointer, std::nullopt, inFolder, project, std::nullopt, std::nullopt);
    // Nodes added without a sibling go to the front, so the id of the last node is read again
    // before each insert to make the listing follow the order of the calls.
    auto last = store->childNodes(project, std::nullopt).back().id;
    store->addNode(TreeNode::Kind::filePointer, std::nullopt, single, project, std::nullopt, last);
    last = store->childNodes(project, std::nullopt).back().id;
    // A node may name a pointer that has no record. It is still listed, but without a file name,
    // and its title falls back to "File".
    store->addNode(TreeNode::Kind::filePointer, std::nullopt, Uuid::random(), project, std::nullopt, last);
    last = store->childNodes(project, std::nullopt).back().id;
    auto odd = group("odd", std::nullopt, last);
    // A kind the code does not know must not hide the node: it is read as a group.
    store->database().execute("UPDATE main.NodeRecord SET kind = 'strange' WHERE title = 'odd'");
    auto nodes = store->children(std::nullopt, project);
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[0].fileName, std::optional<std::string>("a.md"));
    EXPECT_EQ(nodes[1].fileName, std::optional<std::string>("single.md"));
    EXPECT_FALSE(nodes[2].fileName);
    EXPECT_EQ(nodes[2].displayTitle(), "File");
    EXPECT_EQ(nodes[3].id, odd);
    EXPECT_EQ(nodes[3].kind, TreeNode::Kind::group);
}

TEST_F(ProjectTreeTest, RemoveNodeSnapshotsTheSubtreeTopFirst)
{
    auto top = group("top");
    auto a = group("a", top);
    group("b", top, a);
    group("c", a);
    EXPECT_EQ(store->descendantCount(top), 3);
    auto snapshot = store->removeNode(top);
    // The snapshot includes the removed node itself, hence 4, whereas descendantCount leaves it
    // out and gives 3.
    EXPECT_EQ(snapshot.nodes.size(), 4u);
    EXPECT_EQ(snapshot.firstNodeID(), top);
    EXPECT_FALSE(snapshot.projectID());
    EXPECT_TRUE(titles().empty());
    store->restore(snapshot);
    EXPECT_EQ(titles(top), (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ(errorOf([&] { store->removeNode(Uuid::random()); }), ProjectStoreErrorCode::unknownNode);
    // Counting below an unknown node gives 0, while removing one throws.
    EXPECT_EQ(store->descendantCount(Uuid::random()), 0);
}

TEST_F(ProjectTreeTest, RenameAndIcon)
{
    auto node = group("old");
    // Renaming to no title clears it, so the display falls back to "Group".
    store->renameNode(node, std::nullopt);
    store->setNodeIcon(node, std::string("folder"));
    auto listed = store->children(std::nullopt, project).front();
    EXPECT_EQ(listed.displayTitle(), "Group");
    EXPECT_EQ(listed.icon, std::optional<std::string>("folder"));
    EXPECT_EQ(errorOf([&] { store->renameNode(Uuid::random(), std::nullopt); }), ProjectStoreErrorCode::unknownNode);
}

TEST(TreeNodeTest, KindsAndTitles)
{
    // Raw kind names are matched with case, and an empty string gives no kind.
    EXPECT_FALSE(TreeNode::kindFromRawValue("Group"));
    EXPECT_FALSE(TreeNode::kindFromRawValue(""));
    EXPECT_EQ(TreeNode::kindFromRawValue("watchedFolder"), TreeNode::Kind::watchedFolder);
    TreeNode node;
    node.kind = TreeNode::Kind::filePointer;
    node.fileName = "a.md";
    // The file name is only the fallback: once a title is set, it wins.
    EXPECT_EQ(node.displayTitle(), "a.md");
    node.title = "Title";
    EXPECT_EQ(node.displayTitle(), "Title");
    TreeSnapshot empty;
    EXPECT_FALSE(empty.firstNodeID());
}

TEST_F(ProjectTreeTest, WatchedFoldersAreListedOnce)
{
    auto other = store->createProject("Other");
    store->addWatchedFolder(folder("w"), project, std::nullopt);
    store->addWatchedFolder(folder("w"), other, std::nullopt);
    // Two projects hold a node for the folder, but both nodes share one pointer, so it is listed
    // once. A second node at the top of the same project is refused.
    EXPECT_EQ(store->watchedFolderPointers().size(), 1u);
    EXPECT_EQ(errorOf([&] { store->addWatchedFolder(folder("w"), project, std::nullopt); }),
        ProjectStoreErrorCode::alreadyInGroup);
}

}
