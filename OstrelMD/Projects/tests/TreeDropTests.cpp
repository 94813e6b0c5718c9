/*
 * Checks dragging in the project tree, from the text that identifies a dragged node to the place
 * where nodes and files end up. TreeDragPayload turns a node's id into prefixed text and back. The
 * section then decides with acceptsNode whether a node may land, and dropNode or dropFiles changes
 * the library. The tests read the outcome from titles, stored children, expansion and pending
 * prompts. They call endEvent() between actions so that each one can be undone by itself.
 */
#include "ProjectTreeTestSupport.h"

#include <Projects/TreeDragPayload.h>

namespace ostrel::testing {
namespace {

TEST(TreeDragPayloadTest, OnlyThePrefixAndAUuidNameANode)
{
    auto id = *Uuid::fromString("596EFCF7-6BCD-504E-A672-F53592A09CC1");
    EXPECT_EQ(TreeDragPayload::payload(id), "ostrelmd-node:596EFCF7-6BCD-504E-A672-F53592A09CC1");
    struct Case {
        std::string text;
        bool node;
    };
    const Case cases[] = {
        { "ostrelmd-node:596EFCF7-6BCD-504E-A672-F53592A09CC1", true },
        { "ostrelmd-node:", false },
        { "ostrelmd-node:not-a-uuid", false },
        { "596EFCF7-6BCD-504E-A672-F53592A09CC1", false },
        { "file:///home/me/a.md", false },
        { "some text from another program", false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(TreeDragPayload::node(test.text).has_value(), test.node);
    }
    // Foreign text ahead of the payloads is skipped, and of two nodes the first one wins.
    auto other = Uuid::random();
    EXPECT_EQ(TreeDragPayload::firstNode({ "text", TreeDragPayload::payload(id), TreeDragPayload::payload(other) }), id);
    EXPECT_FALSE(TreeDragPayload::firstNode({ "text", "ostrelmd-node:x" }));
}

class TreeDropTest : public ProjectTreeTest { };

// Where a dragged node may land: never on itself or inside its own subtree.
TEST_F(TreeDropTest, DropRulesRefuseEveryPlaceInsideTheDraggedSubtree)
{
    // The tree is A > B > C, with in-a.md directly in A and in-c.md in C, while top.md and Other
    // stand beside A. Dragging A must therefore fail on A, B, C and both inner files, yet work on
    // top.md, Other and the project row.
    auto project = *model.createProject("Book", nullptr);
    auto a = group("A", project);
    auto b = group("B", project, a);
    auto c = group("C", project, b);
    auto inA = fileNode("in-a.md", project, a);
    auto inC = fileNode("in-c.md", project, c);
    auto top = fileNode("top.md", project);
    auto other = group("Other", project);
    struct Case {
        const char* what;
        Uuid dragged;
        // A container row is given as a TreePlace and a file row as a TreeNode; std::visit below
        // picks the matching acceptsNode overload for each case.
        std::variant<TreePlace, TreeNode> target;
        bool accepted;
    };
    const Case cases[] = {
        { "group onto its own row", a, TreePlace { project, a }, false },
        { "group onto its child group", a, TreePlace { project, b }, false },
        { "group onto a grandchild group", a, TreePlace { project, c }, false },
        { "group onto a file directly inside it", a, inA, false },
        { "group onto a file deep inside it", a, inC, false },
        { "group onto the project row", a, TreePlace { project, std::nullopt }, true },
        { "group onto another group", a, TreePlace { project, other }, true },
        { "inner group onto its ancestor", c, TreePlace { project, a }, true },
        { "group onto a file beside it", a, top, true },
        { "file onto its own row", top.id, top, false },
        { "file onto another file", top.id, inC, true },
        { "file onto a group", inC.id, TreePlace { project, other }, true },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        bool accepted = std::visit([&](const auto& target) { return section.acceptsNode(test.dragged, target); }, test.target);
        EXPECT_EQ(accepted, test.accepted);
    }

    // dropNode has to refuse these targets by itself, even when nobody asked acceptsNode first:
    // the rows stay the same and no "Move" step is left to undo.
    auto before = libraryRows();
    section.dropNode(a, TreePlace { project, c });
    section.dropNode(a, inC);
    section.dropNode(a, inA);
    section.dropNode(top.id, top);
    endEvent();
    EXPECT_EQ(libraryRows(), before);
    EXPECT_FALSE(undo.canUndo() && undo.undoActionName() == "Move");
}

TEST_F(TreeDropTest, ANodeDroppedOnAContainerBecomesItsFirstChildAndTheContainerOpens)
{
    auto project = *model.createProject("Book", nullptr);
    auto a = group("A", project);
    fileNode("first.md", project, a);
    auto b = group("B", project);
    // A already holds first.md, so B coming out ahead of it shows that the drop inserts at the
    // front and doesn't append.
    section.dropNode(b, TreePlace { project, a });
    endEvent();
    EXPECT_EQ(titles(project, a), (std::vector<std::string> { "B", "first.md" }));
    EXPECT_TRUE(section.isExpanded(a));
    EXPECT_EQ(undo.undoActionName(), "Move");
    undo.undo();
    EXPECT_EQ(titles(project), (std::vector<std::string> { "A", "B" }));
}

TEST_F(TreeDropTest, AFileDroppedOnAFileOfAnotherProjectLandsRightAfterItAndUndoPutsItBack)
{
    auto from = *model.createProject("From", nullptr);
    auto to = *model.createProject("To", nullptr);
    fileNode("stay.md", from);
    // The moved file starts between two others, so undo has to restore its exact position and not
    // just its project.
    auto moving = fileNode("moving.md", from);
    fileNode("after.md", from);
    auto one = fileNode("one.md", to);
    fileNode("two.md", to);
    section.dropNode(moving.id, one);
    endEvent();
    EXPECT_EQ(titles(to), (std::vector<std::string> { "one.md", "moving.md", "two.md" }));
    EXPECT_EQ(titles(from), (std::vector<std::string> { "stay.md", "after.md" }));
    undo.undo();
    EXPECT_EQ(titles(from), (std::vector<std::string> { "stay.md", "moving.md", "after.md" }));
    EXPECT_EQ(titles(to), (std::vector<std::string> { "one.md", "two.md" }));
    undo.redo();
    EXPECT_EQ(titles(to), (std::vector<std::string> { "one.md", "moving.md", "two.md" }));
}

TEST_F(TreeDropTest, DroppedFilesGoInAndTheFirstFolderOpensTheAddFolderSheet)
{
    auto project = *model.createProject("Book", nullptr);
    auto drafts = group("Drafts", project);
    auto first = files / "First";
    auto second = files / "Second";
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    // Folders and files are mixed on purpose. The files go in at once and keep their order, a, b,
    // c, without waiting for an answer about the folder, and the request names First, not Second.
    std::vector<AppModel::FileEntry> dropped = { { first, std::nullopt }, { file("a.md"), std::nullopt },
        { second, std::nullopt }, { file("b.md"), std::nullopt }, { file("c.md"), std::nullopt } };
    section.dropFiles(dropped, TreePlace { project, drafts });
    endEvent();
    ASSERT_TRUE(prompts.folderChoice.get());
    EXPECT_EQ(prompts.folderChoice.get()->url, first);
    EXPECT_EQ(prompts.folderChoice.get()->place, (AddFolderRequest::Place { project, drafts }));
    EXPECT_FALSE(prompts.folderChoice.get()->suggested);
    EXPECT_EQ(titles(project, drafts), (std::vector<std::string> { "a.md", "b.md", "c.md" }));
    EXPECT_TRUE(section.isExpanded(drafts));
}

TEST_F(TreeDropTest, FilesDroppedOnAWatchedFolderRowGoBesideIt)
{
    auto project = *model.createProject("Book", nullptr);
    auto drafts = group("Drafts", project);
    std::filesystem::create_directories(files / "Watched");
    // The folder is added through the store, behind the model's back, so the projects must be
    // reloaded before the drop uses its node.
    auto watched = store->addWatchedFolder(files / "Watched", project, drafts);
    model.reloadProjects();
    section.dropFiles({ { file("x.md"), std::nullopt } }, node(watched));
    endEvent();
    EXPECT_EQ(titles(project, drafts), (std::vector<std::string> { "Watched", "x.md" }));
    // The dropped file must not become a child of the watched folder; it joins the group that
    // holds the folder's row, after that row.
    EXPECT_TRUE(store->children(watched, project).empty());
}

TEST_F(TreeDropTest, FilesAlreadyThereOrNotMarkdownLeaveTheContainerClosed)
{
    auto project = *model.createProject("Book", nullptr);
    auto drafts = group("Drafts", project);
    auto a = file("a.md");
    // Puts a.md in the group beforehand, so the drop below brings one duplicate and one picture.
    // Nothing is added by it or by the empty drop, and a group that gained nothing must not open.
    model.addFiles({ { a, std::nullopt } }, project, drafts, nullptr);
    section.dropFiles({ { a, std::nullopt }, { files.write("picture.png", "png"), std::nullopt } }, TreePlace { project, drafts });
    section.dropFiles({}, TreePlace { project, drafts });
    EXPECT_FALSE(section.isExpanded(drafts));
    EXPECT_FALSE(prompts.folderChoice.get());
}

// A journey: a project, two documents dragged in, a group, the group dragged in, undone.
TEST_F(TreeDropTest, DraggingDocumentsAndAGroupIntoAProjectIsUndoneStepByStep)
{
    auto project = *model.createProject("Book", nullptr);
    auto scratch = *model.createProject("Scratch", nullptr);
    endEvent();
    section.dropFiles({ { file("one.md"), std::nullopt }, { file("two.md"), std::nullopt } }, TreePlace { project, std::nullopt });
    endEvent();
    section.newGroup(scratch, std::nullopt);
    endEvent();
    // The new group's id is read back from the store; it is the first top-level node of Scratch,
    // which was empty until now.
    auto made = store->children(std::nullopt, scratch).at(0).id;
    section.dropNode(made, TreePlace { project, std::nullopt });
    endEvent();
    EXPECT_EQ(titles(project), (std::vector<std::string> { "New Group", "one.md", "two.md" }));
    EXPECT_TRUE(store->children(std::nullopt, scratch).empty());

    // Undo runs backwards through three steps: the first returns the group to Scratch, the second
    // removes the group, and the third takes out both documents together, since they came in one
    // drop.
    undo.undo();
    EXPECT_EQ(titles(project), (std::vector<std::string> { "one.md", "two.md" }));
    EXPECT_EQ(titles(scratch), std::vector<std::string> { "New Group" });
    undo.undo();
    EXPECT_TRUE(store->children(std::nullopt, scratch).empty());
    undo.undo();
    EXPECT_TRUE(store->children(std::nullopt, project).empty());
}

}
}
