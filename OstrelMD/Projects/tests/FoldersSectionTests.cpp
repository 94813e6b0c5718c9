/*
 * Checks the Folders tab through its section object: what each level lists, which menu items a row
 * offers and what choosing or opening does. Hooks passed to the section write into the fixture's
 * lists, so a test chooses a menu item and then reads what arrived there. Opening a document is
 * seen in the shared selection instead. Grants, watched folders and documents come from a store
 * and files in a temporary folder.
 */
#include "ProjectTreeTestSupport.h"

#include <Projects/FoldersSection.h>

namespace ostrel::testing {
namespace {

LibraryDocument pointerDocument(const std::string& path)
{
    LibraryDocument document;
    document.target = LibraryDocument::Target::pointer(Uuid::random());
    document.path = path;
    document.name = path.substr(path.rfind('/') + 1);
    return document;
}

TEST(FoldersSectionLevelTest, EachLevelShowsTwentyFiveDocumentsAndAMoreRowForTheRest)
{
    struct Case {
        int documents;
        std::size_t shown;
        std::size_t more;
    };
    // 25 is the edge: 25 documents fill a level without a "more" row, and the 26th brings one that
    // stands for 1 document.
    const Case cases[] = { { 25, 25, 0 }, { 26, 25, 1 }, { 30, 25, 5 }, { 0, 0, 0 } };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.documents);
        std::vector<LibraryDocument> documents;
        for (int index = 0; index < test.documents; ++index)
            documents.push_back(pointerDocument("/h/me/Notes/n" + std::to_string(index) + ".md"));
        // The same documents are used with two home folders. With their own folder as home they
        // are loose files at the top level; with another home, further down, Notes becomes a row
        // with a level of its own.
        FolderTree loose(documents, "/h/me/Notes");
        auto top = FoldersSection::topLevel(loose);
        EXPECT_EQ(top.files.size(), test.shown);
        EXPECT_EQ(top.more, test.more);
        EXPECT_EQ(top.moreSelects.has_value(), test.more > 0);
        if (test.more > 0) {
            // Loose files have no row, so their "more" row selects the folder they lie in.
            EXPECT_EQ(top.moreSelects, FolderTree::folderID("/h/me/Notes"));
        }

        FolderTree nested(documents, "/h/you");
        // Without documents there are no roots, and `at(0)` would throw.
        if (test.documents == 0)
            continue;
        auto level = FoldersSection::level(nested.roots.at(0));
        EXPECT_EQ(level.files.size(), test.shown);
        EXPECT_EQ(level.more, test.more);
        if (test.more > 0) {
            EXPECT_EQ(level.moreSelects, nested.roots.at(0).id);
        }
    }
    EXPECT_EQ(FoldersSection::countLabel(1), "1 file");
    EXPECT_EQ(FoldersSection::countLabel(7), "7 files");
}

class FoldersSectionTest : public ProjectTreeTest {
protected:
    std::vector<FileCommandRequest> requests;
    // The callbacks capture the fixture, which outlives the sections made inside a test. With
    // `withCommands` false, `fileCommand` stays empty, and the section then leaves the folder
    // commands out.
    FoldersSectionHooks hooks(bool withCommands)
    {
        FoldersSectionHooks made {
            .openWindow = [this](const Uuid& pointer) { opened.push_back(pointer); },
            .copyText = [this](const std::string& text) { copied.push_back(text); },
            .reveal = [this](const std::string& path) { revealed.push_back(path); },
            .fileCommand = {},
        };
        if (withCommands)
            made.fileCommand = [this](const FileCommandRequest& request) { requests.push_back(request); };
        return made;
    }
};

TEST_F(FoldersSectionTest, FolderCommandsAreOfferedWhereAGrantCoversThem)
{
    auto granted = files / "Granted";
    std::filesystem::create_directories(granted / "Inner");
    // This grant covers Granted and what is inside it, but not the folder that holds it.
    store->addRoot(granted);
    FoldersSection withCommands(model, services.settings, selection, hooks(true));
    FoldersSection without(model, services.settings, selection, hooks(false));
    // The rows are built by hand, with empty contents and a count of 0, since the menus checked
    // here depend on the path.
    FolderTree::Folder grantedRow { FolderTree::folderID(granted.string()), granted.string(), "Granted", {}, {}, 0 };
    FolderTree::Folder innerRow { FolderTree::folderID((granted / "Inner").string()), (granted / "Inner").string(), "Inner", {}, {}, 0 };
    FolderTree::Folder outside { FolderTree::folderID("/nowhere"), "/nowhere", "/nowhere", {}, {}, 0 };
    struct Case {
        const char* what;
        FolderTree::Folder folder;
        bool inside;
        bool beside;
    };
    // A new folder needs a grant for the folder itself. Renaming and moving change the folder
    // around it, so they need a grant there: the granted folder can take new folders but cannot be
    // renamed, while Inner allows both.
    const Case cases[] = {
        { "the granted folder itself", grantedRow, true, false },
        { "a folder inside it", innerRow, true, true },
        { "a folder without a grant", outside, false, false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // Commands without a grant stay in the menu but are disabled; the two path items are
        // enabled even for a folder outside any grant.
        EXPECT_EQ(shown(withCommands.folderMenu(test.folder)),
            (std::vector<ShownItem> { { "New Folder…", test.inside }, { "Rename Folder…", test.beside },
                { "Move Folder To…", test.beside }, { "—", true }, { "Show in Files", true }, { "Copy Path", true } }));
    }
    // Without a command hook the three commands are missing altogether and not just disabled; the
    // separator stays.
    EXPECT_EQ(shown(without.folderMenu(innerRow)),
        (std::vector<ShownItem> { { "—", true }, { "Show in Files", true }, { "Copy Path", true } }));

    choose(withCommands.folderMenu(innerRow), "New Folder…");
    choose(withCommands.folderMenu(innerRow), "Rename Folder…");
    ASSERT_EQ(requests.size(), 2u);
    // A new folder goes inside the chosen one, so `folder` is Inner itself; a rename below happens
    // in its parent, so there it is Granted.
    EXPECT_EQ(requests[0].kind, FileCommandRequest::Kind::newFolder(granted / "Inner"));
    EXPECT_EQ(requests[0].folder, granted / "Inner");
    EXPECT_EQ(requests[0].name, "Inner");
    EXPECT_EQ(requests[1].kind, FileCommandRequest::Kind::renameFolder(granted / "Inner"));
    EXPECT_EQ(requests[1].folder, granted);
    // Each choice makes a request with its own id, so two requests for the same folder can be told
    // apart.
    EXPECT_NE(requests[0].id, requests[1].id);
    choose(withCommands.folderMenu(innerRow), "Copy Path");
    EXPECT_EQ(copied.back(), (granted / "Inner").string());
}

TEST_F(FoldersSectionTest, DocumentRowsOpenAndCarryTheirPathItems)
{
    FoldersSection folders(model, services.settings, selection, hooks(false));
    auto pointer = document("a.md");
    LibraryDocument local;
    local.target = LibraryDocument::Target::pointer(pointer);
    local.name = "a.md";
    local.path = (files / "a.md").string();
    EXPECT_EQ(shown(folders.documentMenu(local)),
        (std::vector<ShownItem> { { "Open in New Window", true }, { "Show in Files", true }, { "Copy Path", true } }));
    choose(folders.documentMenu(local), "Open in New Window");
    EXPECT_EQ(opened, std::vector<Uuid> { pointer });
    // Without a path there is nothing to show or copy, so those two items go and opening remains.
    local.path.reset();
    EXPECT_EQ(shown(folders.documentMenu(local)), (std::vector<ShownItem> { { "Open in New Window", true } }));
    folders.open(local);
    EXPECT_EQ(selection.get(), pointer);

    auto project = *model.createProject("Book", nullptr);
    files.write("Watched/w.md", "w");
    auto watched = store->addWatchedFolder(files / "Watched", project, std::nullopt);
    // The watched folder has a pointer, but w.md inside it is known just by that pointer and its
    // relative path.
    auto folderPointer = *node(watched).pointerID;
    LibraryDocument inFolder;
    inFolder.target = LibraryDocument::Target::folderFile(folderPointer, "w.md");
    inFolder.name = "w.md";
    selection.set(std::nullopt);
    folders.open(inFolder);
    ASSERT_TRUE(selection.get());
    // Opening gave the file an id to select. Opening it again must lead to the same id and not to
    // a second one.
    auto first = *selection.get();
    folders.open(inFolder);
    EXPECT_EQ(selection.get(), first);
    EXPECT_TRUE(folders.documentMenu(inFolder).empty());

    // No folder has this pointer, so opening fails: the selection stays on the earlier file and
    // the reason is logged.
    inFolder.target = LibraryDocument::Target::folderFile(Uuid::random(), "w.md");
    // Cleared first, so the message found below must come from this attempt.
    log.clear();
    folders.open(inFolder);
    EXPECT_EQ(selection.get(), first);
    EXPECT_TRUE(log.contains("Library change failed: "));
}

TEST_F(FoldersSectionTest, TheTabReadsTheModelsTreeOfItsDocuments)
{
    auto project = *model.createProject("Book", nullptr);
    model.addFiles({ { files.write("Notes/a.md", "a"), std::nullopt } }, project, std::nullopt, nullptr);
    FoldersSection folders(model, services.settings, selection, hooks(false));
    auto tree = folders.tree();
    ASSERT_EQ(tree->roots.size(), 1u);
    EXPECT_EQ(tree->roots[0].path, (files / "Notes").string());
    // The model finds the folder by its row id, so selecting a row needs no more than the id.
    EXPECT_EQ(model.chosenFolderPath(tree->roots[0].id), (files / "Notes").string());
    EXPECT_EQ(folders.tree(), tree);

    folders.setExpanded(tree->roots[0].id, true);
    // Stored under a key of its own, apart from "library.expanded". The id comes from the path, so
    // the saved state still fits after the tree is built again.
    EXPECT_EQ(services.settings.stringValue("library.folders.expanded", ""), tree->roots[0].id.toString());
}

}
}
