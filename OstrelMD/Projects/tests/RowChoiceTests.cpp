#include "ProjectTreeTestSupport.h"

#include <LibraryBrowser/LibrarySidebarModel.h>

#include <functional>

namespace ostrel::testing {
namespace {

class RowChoiceTest : public ProjectTreeTest {
protected:
    std::vector<std::string> titles(const Uuid& project)
    {
        std::vector<std::string> shown;
        for (const auto& node : model.children(std::nullopt, project))
            shown.push_back(node.displayTitle());
        return shown;
    }

    // The window's sidebar over the same selection: it turns a new selection into the focus on
    // the document's first node, as the window does.
    LibrarySidebarModel sidebar { model, services.settings, selection, &undo };
};

// One document in two projects: the row chosen is the place that moves, whether choosing it
// changes the selection or finds the document chosen already, and the document stays chosen.
TEST_F(RowChoiceTest, ADocumentInTwoProjectsMovesWhereItsRowWasChosen)
{
    auto essays = *model.createProject("Essays", nullptr);
    auto poems = *model.createProject("Poems", nullptr);
    fileNode("alpha.md", essays);
    auto sharedInEssays = fileNode("shared.md", essays);
    auto beta = fileNode("beta.md", poems);
    auto sharedInPoems = fileNode("shared.md", poems);
    ASSERT_TRUE(sharedInEssays.pointerID);
    ASSERT_EQ(sharedInEssays.pointerID, sharedInPoems.pointerID) << "one document in two places";
    using Titles = std::vector<std::string>;

    struct Case {
        const char* what;
        TreeNode chosen;
        int step;
        Titles essays;
        Titles poems;
    };
    const Case cases[] = {
        { "another document chosen before", sharedInPoems, -1, { "alpha.md", "shared.md" }, { "shared.md", "beta.md" } },
        { "the same document chosen before, in the other project", sharedInEssays, -1, { "shared.md", "alpha.md" },
            { "shared.md", "beta.md" } },
        { "back in the second project", sharedInPoems, +1, { "shared.md", "alpha.md" }, { "beta.md", "shared.md" } },
    };
    section.chooseNode(beta);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        section.chooseNode(test.chosen);
        EXPECT_EQ(selection.get(), test.chosen.pointerID) << "the row still chooses its document";
        ASSERT_TRUE(sidebar.canMoveInLibrary());
        sidebar.moveInLibrary(test.step);
        EXPECT_EQ(titles(essays), test.essays);
        EXPECT_EQ(titles(poems), test.poems);
    }

    // A document chosen elsewhere (the list, Recents) is focused at its first place.
    selection.set(beta.pointerID);
    selection.set(sharedInPoems.pointerID);
    EXPECT_EQ(model.focusedNode.get(), sharedInEssays.id);
}

// The row shown chosen is the one that moves: the focused node's while the selection is its
// document (or, for a group, itself); a project or group chosen otherwise lights its own row; a
// document in no project and a scope outside the tree light none.
TEST_F(RowChoiceTest, TheRowShownChosenIsTheOneThatMoves)
{
    auto essays = *model.createProject("Essays", nullptr);
    auto poems = *model.createProject("Poems", nullptr);
    auto sharedInEssays = fileNode("shared.md", essays);
    auto sharedInPoems = fileNode("shared.md", poems);
    auto beta = fileNode("beta.md", poems);
    auto drafts = node(group("Drafts", poems));
    auto loose = document("loose.md");

    struct Case {
        const char* what;
        std::function<void()> choose;
        std::optional<Uuid> row;
    };
    const Case cases[] = {
        { "nothing chosen", [&] { selection.set(std::nullopt); }, std::nullopt },
        { "a document chosen in the list lights its first place", [&] { selection.set(sharedInEssays.pointerID); },
            sharedInEssays.id },
        { "its row chosen in the second project", [&] { section.chooseNode(sharedInPoems); }, sharedInPoems.id },
        { "another document's row", [&] { section.chooseNode(beta); }, beta.id },
        { "a group's row", [&] { section.chooseNode(drafts); }, drafts.id },
        { "a project's row", [&] { selection.set(poems); }, poems },
        { "a document in no project", [&] { selection.set(loose); }, std::nullopt },
        { "a scope outside the tree", [&] { selection.set(Uuid::random()); }, std::nullopt },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        test.choose();
        EXPECT_EQ(section.chosenRow(), test.row);
    }

    // A move keeps its row lit; a removal lights the document's place that takes the focus.
    section.chooseNode(sharedInPoems);
    sidebar.moveInLibrary(-1);
    EXPECT_EQ(section.chosenRow(), sharedInPoems.id);
    model.removeFromProject(sharedInPoems.id, nullptr);
    EXPECT_EQ(section.chosenRow(), sharedInEssays.id);
    model.removeFromProject(sharedInEssays.id, nullptr);
    EXPECT_EQ(section.chosenRow(), std::nullopt);
}

// A file of a watched folder opened from its row is the selection; the row lit is then the one a
// document chosen elsewhere lights: its place in a project, or none.
TEST_F(RowChoiceTest, AFileOpenedInAWatchedFolderLightsItsOwnPlaceOrNone)
{
    auto book = *model.createProject("Book", nullptr);
    auto other = *model.createProject("Other", nullptr);
    files.write("Watched/only.md", "# only\n");
    files.write("Watched/pinned.md", "# pinned\n");
    auto watched = node(store->addWatchedFolder(files / "Watched", book, std::nullopt));
    model.reloadProjects();
    section.pinFolderFile("pinned.md", *watched.pointerID, other, std::nullopt);
    auto pinned = store->children(std::nullopt, other).at(0);

    struct Case {
        const char* file;
        std::optional<Uuid> row;
    };
    const Case cases[] = {
        { "only.md", std::nullopt },
        { "pinned.md", pinned.id },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.file);
        selection.set(book);
        section.openFolderFile(test.file, *watched.pointerID);
        ASSERT_TRUE(selection.get());
        EXPECT_EQ(store->paths().at(*selection.get()), (files / "Watched" / test.file).string());
        EXPECT_EQ(section.chosenRow(), test.row);
    }
}

// A group's row chooses the group, and the group is what moves.
TEST_F(RowChoiceTest, AGroupsRowMovesTheGroup)
{
    auto project = *model.createProject("Book", nullptr);
    auto draft = fileNode("draft.md", project);
    auto notes = node(group("Notes", project));
    section.chooseNode(draft);
    section.chooseNode(notes);
    EXPECT_EQ(selection.get(), notes.id);
    sidebar.moveInLibrary(-1);
    EXPECT_EQ(titles(project), (std::vector<std::string> { "Notes", "draft.md" }));
}

}
}
