/*
 * These tests cover what happens after a menu has asked for something: the prompt state that holds
 * the request, the wording shown, and the edits made once the user answers. A request is placed in
 * an observable value, and the dialogs object is then called as if a dialog had been answered. It
 * changes the project tree through the model, and the tests confirm this in the store, the model
 * and the undo names. For a rename, the request says what to rename while the new name is read
 * from the separate rename text, so that text must be set first.
 */
#include "ProjectTreeTestSupport.h"

#include <MovedAndMissing/LibraryEdits.h>

namespace ostrel::testing {
namespace {

TEST(ProjectPromptStateTest, RequestsNotifyOnEveryWriteAndValuesOnlyOnChange)
{
    SidebarPrompts shared;
    ProjectPromptState prompts(shared);
    EXPECT_FALSE(prompts.renaming.get());
    EXPECT_FALSE(prompts.removing.get());
    EXPECT_FALSE(prompts.picking.get());
    EXPECT_FALSE(prompts.folderChoice.get());
    EXPECT_FALSE(prompts.changingIcon.get());
    EXPECT_EQ(prompts.renameText.get(), "");

    int picking = 0, removing = 0, renaming = 0, text = 0;
    auto a = prompts.picking.observe([&](const auto&) { ++picking; });
    auto b = prompts.removing.observe([&](const auto&) { ++removing; });
    auto c = prompts.renaming.observe([&](const auto&) { ++renaming; });
    auto d = prompts.renameText.observe([&](const auto&) { ++text; });
    auto place = TreePlace { Uuid::random(), std::nullopt };
    // Setting an equal picking request twice notifies once, but an equal removal notifies both
    // times. The same removal can therefore be asked for again without clearing it in between.
    prompts.picking.set(TreePicking::add(place));
    prompts.picking.set(TreePicking::add(place));
    TreeRemoval removal { Uuid::random(), TreeRemoval::Target::project, "P", 2 };
    prompts.removing.set(removal);
    prompts.removing.set(removal);
    EXPECT_EQ(picking, 1);
    EXPECT_EQ(removing, 2);

    prompts.renameText.set("Book");
    // The text already reads "Book", so after the counter is reset, starting a rename with the
    // same text must leave it at zero while the rename request itself still notifies.
    text = 0;
    prompts.startRenaming(Uuid::random(), TreeRename::Target::project, std::nullopt, "Book");
    EXPECT_EQ(text, 0);
    EXPECT_EQ(renaming, 1);
}

class ProjectPromptsTest : public ProjectTreeTest { };

TEST_F(ProjectPromptsTest, RenamingAProjectTrimsTheNameAndBlanksChangeNothing)
{
    auto project = *model.createProject("Book", nullptr);
    endEvent();
    // Spaces and newlines alone count as blank, so the commit keeps the old name. The same
    // trimming turns the next input into "Novel".
    prompts.renameText.set("  \n ");
    dialogs.commitRename({ project, TreeRename::Target::project, std::nullopt });
    EXPECT_EQ(model.projects.get().at(0).name, "Book");
    prompts.renameText.set("  Novel\n");
    dialogs.commitRename({ project, TreeRename::Target::project, std::nullopt });
    endEvent();
    EXPECT_EQ(model.projects.get().at(0).name, "Novel");
    EXPECT_EQ(undo.undoActionName(), "Rename");
}

TEST_F(ProjectPromptsTest, RenamingAnEntryWithoutATitleIsUndoneToItsFileName)
{
    auto project = *model.createProject("Book", nullptr);
    auto entry = fileNode("notes.md", project);
    endEvent();
    prompts.renameText.set("Chapter One");
    dialogs.commitRename({ entry.id, TreeRename::Target::node, std::nullopt });
    endEvent();
    EXPECT_EQ(titles(project), std::vector<std::string> { "Chapter One" });
    EXPECT_EQ(undo.undoActionName(), "Rename");
    undo.undo();
    // Undo brings back the absence of a title and does not store the file name as one. The tree
    // then shows "notes.md" because it falls back to the file name.
    EXPECT_EQ(node(entry.id).title, std::nullopt);
    EXPECT_EQ(titles(project), std::vector<std::string> { "notes.md" });
    EXPECT_EQ(undo.redoActionName(), "Rename");
    undo.redo();
    EXPECT_EQ(titles(project), std::vector<std::string> { "Chapter One" });

    log.clear();
    prompts.renameText.set("Gone");
    // No node has this id. The failed edit is written to the log and does not throw out of the
    // dialog code.
    dialogs.commitRename({ Uuid::random(), TreeRename::Target::node, std::nullopt });
    EXPECT_TRUE(log.contains("Library change failed: "));
}

TEST_F(ProjectPromptsTest, ConfirmedRemovalsTakeTheProjectOrTheGroupWithItsContents)
{
    auto project = *model.createProject("Book", nullptr);
    auto drafts = group("Drafts", project);
    fileNode("a.md", project, drafts);
    endEvent();
    // Confirming removes the group together with the file inside it, as one step.
    dialogs.confirmRemoval({ drafts, TreeRemoval::Target::node, "Drafts", 1 });
    endEvent();
    EXPECT_TRUE(store->children(std::nullopt, project).empty());
    EXPECT_EQ(undo.undoActionName(), "Remove from Project");
    dialogs.confirmRemoval({ project, TreeRemoval::Target::project, "Book", 0 });
    endEvent();
    EXPECT_TRUE(model.projects.get().empty());
    // Steps are undone in reverse: the first undo restores the project, the second restores the
    // group with its file. The group keeps its id, so it can still be used for the lookup.
    undo.undo();
    undo.undo();
    EXPECT_EQ(titles(project, drafts), std::vector<std::string> { "a.md" });
}

TEST_F(ProjectPromptsTest, DialogWordsNameWhatTheButtonDoes)
{
    struct Case {
        std::int64_t count;
        const char* message;
    };
    const Case cases[] = {
        { 1, "The item inside go too. No files are changed, and Undo puts it back." },
        { 4, "The 4 items inside go too. No files are changed, and Undo puts it back." },
    };
    for (const auto& test : cases) {
        TreeRemoval removal { Uuid::random(), TreeRemoval::Target::node, "Drafts", test.count };
        EXPECT_EQ(ProjectPrompts::removalMessage(removal), test.message);
        EXPECT_EQ(ProjectPrompts::removalTitle(removal), "Remove \u201cDrafts\u201d from the project?");
    }
    auto one = Uuid::random();
    // The file's name is used when there is exactly one document. Any other number, zero included,
    // is shown as a count, and the message takes its plural form in the same way.
    EXPECT_EQ(LibraryRemovalPrompt::title({ Uuid::random(), { one }, "a.md" }), "Remove \u201ca.md\u201d from the library?");
    EXPECT_EQ(LibraryRemovalPrompt::title({ Uuid::random(), { one, Uuid::random() }, "a.md" }), "Remove 2 files from the library?");
    EXPECT_EQ(LibraryRemovalPrompt::title({ Uuid::random(), {}, "a.md" }), "Remove 0 files from the library?");
    EXPECT_EQ(LibraryRemovalPrompt::message({ Uuid::random(), { one }, "a.md" }),
        "It leaves every project, Recents, and Moved and Missing. The file is not changed, and Undo puts it back in its projects.");
    EXPECT_EQ(LibraryRemovalPrompt::message({ Uuid::random(), {}, "" }),
        "They leave every project, Recents, and Moved and Missing. No file is changed, and Undo puts them back in their projects.");
    // A pointer listed twice is returned once, so a removal built from this list handles the
    // document a single time.
    EXPECT_EQ(LibraryRemovalPrompt::pointers({ Uuid::random(), { one, one }, "a.md" }), std::vector<Uuid> { one });
    // The name and the documents match, but each request has its own random id, so two requests
    // are never taken for the same one.
    EXPECT_NE((LibraryRemoval { Uuid::random(), { one }, "a" }), (LibraryRemoval { Uuid::random(), { one }, "a" }));
}

TEST_F(ProjectPromptsTest, ConfirmingARemovalFromTheLibraryTakesEachDocumentOnceWithUndo)
{
    auto project = *model.createProject("Book", nullptr);
    auto entry = fileNode("notes.md", project);
    endEvent();
    StoreLibraryEdits edits(model);
    // The same document is passed twice. A single undo is enough to restore it, and the file on
    // disk is untouched throughout.
    LibraryRemovalPrompt::confirm(edits, { Uuid::random(), { *entry.pointerID, *entry.pointerID }, "notes.md" }, &undo);
    endEvent();
    EXPECT_TRUE(store->children(std::nullopt, project).empty());
    EXPECT_TRUE(std::filesystem::exists(files / "notes.md"));
    EXPECT_EQ(undo.undoActionName(), "Remove from Library");
    undo.undo();
    EXPECT_EQ(titles(project), std::vector<std::string> { "notes.md" });
}

TEST_F(ProjectPromptsTest, PickedFilesAreAddedAndAPickedFolderGoesToTheSheet)
{
    auto project = *model.createProject("Book", nullptr);
    auto drafts = group("Drafts", project);
    std::filesystem::create_directories(files / "Folder");
    TreePicking add = TreePicking::add({ project, drafts });
    // A mixed pick is split: the two files are added to the group in order, while the folder
    // between them is handed to the folder sheet as a request.
    dialogs.handlePicked(add, { file("a.md"), files / "Folder", file("b.md") });
    endEvent();
    EXPECT_EQ(titles(project, drafts), (std::vector<std::string> { "a.md", "b.md" }));
    EXPECT_TRUE(section.isExpanded(drafts));
    ASSERT_TRUE(prompts.folderChoice.get());
    EXPECT_EQ(prompts.folderChoice.get()->url, files / "Folder");

    // The group is collapsed first to show that picking files it already holds does not open it
    // again.
    section.setExpanded(drafts, false);
    dialogs.handlePicked(add, { files / "a.md", files / "b.md" });
    EXPECT_FALSE(section.isExpanded(drafts));

    prompts.folderChoice.set(std::nullopt);
    dialogs.handlePicked(TreePicking::folder({ project, std::nullopt }), { files / "Folder", files / "a.md" });
    EXPECT_EQ(prompts.folderChoice.get()->url, files / "Folder");
    EXPECT_EQ(prompts.folderChoice.get()->place, (AddFolderRequest::Place { project, std::nullopt }));

    // A copy is needed because folderAdded() clears the stored request, and the same request is
    // used again further down.
    auto request = *prompts.folderChoice.get();
    auto added = Uuid::random();
    // With an id, the new entry is selected, the level it went into is opened and the sheet's
    // request is cleared.
    dialogs.folderAdded(added, request);
    EXPECT_EQ(selection.get(), added);
    EXPECT_TRUE(section.isExpanded(project));
    EXPECT_FALSE(prompts.folderChoice.get());

    selection.set(std::nullopt);
    section.setExpanded(project, false);
    prompts.folderChoice.set(request);
    // Without an id the request is still cleared, but neither the selection nor the expansion
    // changes.
    dialogs.folderAdded(std::nullopt, request);
    EXPECT_FALSE(selection.get());
    EXPECT_FALSE(section.isExpanded(project));
    EXPECT_FALSE(prompts.folderChoice.get());
}

TEST_F(ProjectPromptsTest, ARelinkUsesTheFirstPickedFileAndNothingPickedChangesNothing)
{
    auto pointer = document("old.md");
    model.reloadProjects();
    auto before = store->paths().at(pointer);
    // An empty pick leaves the stored path as it was.
    dialogs.handlePicked(TreePicking::relink(pointer), {});
    EXPECT_EQ(store->paths().at(pointer), before);
    auto first = file("new.md");
    // Relinking concerns one document, so the first file picked is used and the second has no
    // effect on its path.
    dialogs.handlePicked(TreePicking::relink(pointer), { first, file("other.md") });
    EXPECT_EQ(store->paths().at(pointer), first.string());
}

TEST_F(ProjectPromptsTest, TheFileDialogStartsBesideTheLevelsLastFile)
{
    auto project = *model.createProject("Book", nullptr);
    std::filesystem::create_directories(files / "x");
    std::filesystem::create_directories(files / "y");
    // The files lie in different directories and y/b.md is added last, so the directory chosen
    // below tells which file was used.
    model.addFiles({ { files.write("x/a.md", "a"), std::nullopt }, { files.write("y/b.md", "b"), std::nullopt } }, project,
        std::nullopt, nullptr);
    // Without a picking request there is no level to go by, so no directory is suggested.
    EXPECT_FALSE(dialogs.defaultDirectory());
    prompts.picking.set(TreePicking::add({ project, std::nullopt }));
    EXPECT_EQ(dialogs.defaultDirectory(), files / "y");

    auto lone = store->children(std::nullopt, project).at(0);
    prompts.picking.set(TreePicking::relink(*lone.pointerID));
    // For a relink the dialog starts beside the document itself. That gives x, although the last
    // file of the level is in y.
    EXPECT_EQ(dialogs.defaultDirectory(), files / "x");
}

}
}
