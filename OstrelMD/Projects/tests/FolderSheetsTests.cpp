/*
 * Drives the state behind the folder, project and icon sheets without any widgets, against a model
 * and store with files in a temporary folder. Adding a folder is a task, so tests wait for it with
 * `await`, which turns the main loop. Changes go to the undo stack that is passed in; tests that
 * look at that stack call `endEvent` after the change and before they read its name or undo it.
 * Expected file counts rest on the three files that `folderWithFiles` writes.
 */
#include "LabelTestSupport.h"

#include <Projects/AddFolder.h>
#include <Projects/FolderGrantsList.h>
#include <Projects/IconPickerModel.h>
#include <Projects/NewProjectPrompt.h>

#include <PlatformKit/Task.h>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// Lets a plain test body wait for a task: the callback stores the outcome and the main loop is
// turned until it is there, with a limit of 30 seconds so that a stuck task cannot hang the run.
template<typename T>
T await(Task<T> task)
{
    // Declared before `started` and so destroyed after it, because the callback writes here by
    // reference.
    std::optional<Outcome<T>> outcome;
    auto started = startDetached(std::move(task), [&](Outcome<T> result) { outcome.emplace(std::move(result)); });
    MainLoop::runUntil([&] { return outcome.has_value(); }, 1000000, std::chrono::seconds(30));
    EXPECT_TRUE(outcome.has_value());
    return outcome->value();
}

}

class FolderSheetsTest : public LabelModelTest {
protected:
    // Two Markdown files, one of them in a subfolder, and one text file. Taking the folder in
    // therefore adds 2 files, or 3 when text files count too.
    std::filesystem::path folderWithFiles(const std::string& name)
    {
        files.write(name + "/a.md", "# A\n");
        files.write(name + "/sub/b.md", "# B\n");
        files.write(name + "/notes.txt", "text\n");
        return files.path() / name;
    }
    // No parent means the top of the project; nodes inside groups are not included.
    std::vector<TreeNode> topLevel(const Uuid& project) { return store->children(std::nullopt, project); }
};

// Making the project and watching the folder are recorded apart, so the first undo leaves an empty
// project behind and the second removes that as well.
TEST_F(FolderSheetsTest, WatchingInANewProjectLeavesTwoUndoSteps)
{
    auto folder = folderWithFiles("Research");
    AddFolderForm form(model, AddFolderRequest { Uuid::random(), folder, std::nullopt, std::nullopt });
    EXPECT_EQ(form.title(), "Add \u201CResearch\u201D");
    EXPECT_TRUE(form.picksProject());
    // No project chosen stands for a new one, which is why the only choice in an empty library is
    // the one named after the folder.
    EXPECT_EQ(form.project, std::nullopt);
    ASSERT_EQ(form.projectChoices().size(), 1u);
    EXPECT_EQ(form.projectChoices()[0].title, "New Project \u201CResearch\u201D");
    EXPECT_EQ(form.mode, FolderAddMode::watch);

    auto node = await(form.add(&undo));
    endEvent();
    ASSERT_TRUE(node);
    ASSERT_EQ(model.projects.get().size(), 1u);
    EXPECT_EQ(model.projects.get()[0].name, "Research");
    auto nodes = topLevel(model.projects.get()[0].id);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].id, *node);
    EXPECT_EQ(nodes[0].kind, TreeNode::Kind::watchedFolder);
    // The node alone is not enough: the model must also have a watcher for the folder's pointer.
    EXPECT_NE(model.folderWatcher(*nodes[0].pointerID), nullptr);
    EXPECT_EQ(undo.undoActionName(), "Watch Folder");

    undo.undo();
    EXPECT_TRUE(topLevel(model.projects.get()[0].id).empty());
    EXPECT_EQ(undo.undoActionName(), "New Project");
    undo.undo();
    EXPECT_TRUE(model.projects.get().empty());
}

TEST_F(FolderSheetsTest, TakingInAddsEveryMarkdownFileAndUndoRemovesExactlyThose)
{
    auto folder = folderWithFiles("Notes");
    auto research = project("Research", { document("kept.md") });
    auto group = store->addNode(TreeNode::Kind::group, std::string("Inbox"), std::nullopt, research, std::nullopt, std::nullopt);
    // The group was added directly to the store, so the model has to reload before the form can
    // name the place.
    model.reloadProjects();
    AddFolderRequest request { Uuid::random(), folder, AddFolderRequest::Place { research, group }, std::nullopt };
    AddFolderForm form(model, request);
    EXPECT_FALSE(form.picksProject());
    EXPECT_EQ(form.placeText(), "Research \u203A Inbox");
    form.mode = FolderAddMode::files;

    // The result is the node that received the files, here the group; without a group it is the
    // project, as further down.
    EXPECT_EQ(await(form.add(&undo)), group);
    endEvent();
    // a.md and sub/b.md, so subfolders are searched too; notes.txt stays out while the setting is
    // off.
    EXPECT_EQ(store->children(group, research).size(), 2u);
    EXPECT_EQ(undo.undoActionName(), "Add Files");
    undo.undo();
    EXPECT_TRUE(store->children(group, research).empty());
    // kept.md and the Inbox group were there before, and undo must leave them alone.
    EXPECT_EQ(topLevel(research).size(), 2u);

    // Text files join when the setting says so.
    settings.setBool("files.watchTextFiles", true);
    EXPECT_EQ(await(addFolder(model, folder, research, std::nullopt, FolderAddMode::files, nullptr)), research);
    // The 2 earlier nodes plus a.md, sub/b.md and notes.txt.
    EXPECT_EQ(topLevel(research).size(), 5u);
}

TEST_F(FolderSheetsTest, PlacesSuggestionsAndEmptyFolders)
{
    auto research = project("Research", {});
    // A suggestion preselects a project but leaves the choice open: Research and a new project are
    // both offered. A fixed place, as in the test above, takes the choice away.
    AddFolderForm suggested(model, AddFolderRequest { Uuid::random(), files.path() / "x", std::nullopt, research });
    EXPECT_EQ(suggested.project, research);
    EXPECT_EQ(suggested.projectChoices().size(), 2u);

    // The random id stands for a group that no longer exists. The form falls back to the top of
    // the project, so the place reads "Research" without a group.
    AddFolderForm gone(model, AddFolderRequest { Uuid::random(), files.path() / "x",
                                  AddFolderRequest::Place { research, Uuid::random() }, std::nullopt });
    EXPECT_EQ(gone.project, research);
    EXPECT_EQ(gone.placeText(), "Research");

    // A folder without markdown files adds nothing and registers nothing.
    files.write("Empty/readme.pdf", "x");
    // The project still comes back, which tells "nothing to add" from the refusal below, where the
    // result is empty.
    EXPECT_EQ(await(addFolder(model, files.path() / "Empty", research, std::nullopt, FolderAddMode::files, &undo)), research);
    endEvent();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_TRUE(topLevel(research).empty());

    // A refused watch gives nothing back.
    EXPECT_EQ(await(addFolder(model, files.path() / "Empty", Uuid::random(), std::nullopt, FolderAddMode::watch, &undo)),
        std::nullopt);
    // No project has the random id, so the change fails; callers see an empty result and the
    // reason goes to the log.
    EXPECT_TRUE(log.contains("Library change failed: "));
}

TEST_F(FolderSheetsTest, GrantsListUsageAndRemoval)
{
    struct Case {
        std::int64_t files;
        bool watched;
        std::string line;
    };
    // One file takes the singular. With no files the count is dropped after "Watched in a
    // project", and "Not used by any file" appears only when the folder is not watched either.
    const std::vector<Case> cases {
        { 0, false, "Not used by any file" },
        { 1, false, "Used by 1 file" },
        { 2, false, "Used by 2 files" },
        { 3, true, "Watched in a project. Used by 3 files" },
        { 0, true, "Watched in a project" },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(FolderGrantsList::usageLine(FolderGrant { Uuid::random(), "/x", testCase.files, testCase.watched }), testCase.line);

    FolderGrantsList list(model);
    list.load();
    EXPECT_FALSE(list.canRemove());
    EXPECT_EQ(list.removeHelpText(), "Remove the selected folder");
    // Counts are compared with this start value, so the test does not depend on grants that are
    // already there.
    auto baseline = list.grants().size();

    files.write("Granted/a.md", "# A\n");
    list.add(files.path() / "Granted");
    ASSERT_EQ(list.grants().size(), baseline + 1);
    // Found by its path, so the test assumes nothing about the order of the list.
    auto granted = std::find_if(list.grants().begin(), list.grants().end(),
        [&](const FolderGrant& grant) { return grant.path == (files.path() / "Granted").string(); });
    ASSERT_NE(granted, list.grants().end());
    list.select(granted->id);
    EXPECT_TRUE(list.canRemove());
    list.removeSelected();
    EXPECT_EQ(list.grants().size(), baseline);
    // The selected grant is gone, so the selection must not keep pointing at its id.
    EXPECT_EQ(list.selected(), std::nullopt);
}

TEST_F(FolderSheetsTest, GrantsInUseCannotBeRemoved)
{
    auto research = project("Research", {});
    files.write("Watched/a.md", "# A\n");
    (void)await(addFolder(model, files.path() / "Watched", research, std::nullopt, FolderAddMode::watch, nullptr));
    FolderGrantsList list(model);
    list.load();
    // Adding the watched folder registered this grant; the test never adds one to the list itself.
    auto watched = std::find_if(list.grants().begin(), list.grants().end(), [](const FolderGrant& grant) { return grant.watched; });
    ASSERT_NE(watched, list.grants().end());
    list.select(watched->id);
    EXPECT_FALSE(list.canRemove());
    EXPECT_EQ(list.removeHelpText(), "Files in your library open through this folder.");
}

// The prompt state needs no model: it hands the finished name and the request to the callback it
// was built with. Both creating and cancelling end the request, but only creating calls the
// callback.
TEST(NewProjectPrompt, ProposesNamesTrimsAndEndsRequests)
{
    std::vector<std::pair<std::string, Uuid>> created;
    NewProjectPromptState prompt([&](const std::string& name, const NewProjectRequest& request) { created.emplace_back(name, request.id); });
    NewProjectRequest research { Uuid::random(), "Research", std::nullopt, { Uuid::random() } };
    prompt.setRequest(research);
    EXPECT_EQ(prompt.name, "Research");
    // Stands for what the user typed; it must survive the same request being set once more, and it
    // is trimmed only on creation.
    prompt.name = "  My Research \n";
    // The same request again proposes nothing.
    prompt.setRequest(research);
    EXPECT_EQ(prompt.name, "  My Research \n");
    EXPECT_TRUE(prompt.canCreate());
    prompt.create();
    EXPECT_EQ(created, (std::vector<std::pair<std::string, Uuid>> { { "My Research", research.id } }));
    EXPECT_FALSE(prompt.request());

    prompt.setRequest(NewProjectRequest { Uuid::random(), "Other", std::nullopt, {} });
    // Nothing is left of this name after trimming, so it cannot be created.
    prompt.name = " \n ";
    EXPECT_FALSE(prompt.canCreate());
    prompt.cancel();
    EXPECT_FALSE(prompt.request());
    // Still the one project from before, so cancelling created nothing.
    EXPECT_EQ(created.size(), 1u);
}

TEST_F(FolderSheetsTest, IconPickerPreselectsAndWritesOnDone)
{
    auto recipes = *model.createProject("Recipes", nullptr);
    IconPickerModel picker(model, IconTarget(model.projects.get()[0]));
    // No choice means the automatic icon, which the preview takes from the project's name.
    EXPECT_EQ(picker.chosen, std::nullopt);
    EXPECT_EQ(picker.previewSymbol(), "fork.knife");
    EXPECT_EQ(picker.automaticNote(), "From the name");
    EXPECT_EQ(picker.title(), "Icon for \u201CRecipes\u201D");
    EXPECT_TRUE(picker.showsAutomatic());
    // Blanks already count as a search for hiding the automatic choice, yet they filter like an
    // empty one and still list groups, while "zzz" matches none.
    picker.search = "   ";
    EXPECT_FALSE(picker.showsAutomatic());
    EXPECT_EQ(picker.groups().size(), 13u);
    picker.search = "zzz";
    EXPECT_TRUE(picker.groups().empty());

    picker.chosen = "leaf";
    picker.applyChoice(&undo);
    endEvent();
    EXPECT_EQ(model.projects.get()[0].icon, "leaf");
    EXPECT_EQ(undo.undoActionName(), "Change Icon");

    // Done without a change still writes and adds a step.
    IconPickerModel again(model, IconTarget(model.projects.get()[0]));
    EXPECT_EQ(again.chosen, "leaf");
    again.applyChoice(&undo);
    endEvent();
    // Takes back the second step, which wrote "leaf" over "leaf", so nothing seems to change. The
    // next undo takes back the first step and restores the automatic icon.
    undo.undo();
    EXPECT_EQ(model.projects.get()[0].icon, "leaf");
    undo.undo();
    EXPECT_EQ(model.projects.get()[0].icon, std::nullopt);
    (void)recipes;

    EXPECT_EQ(IconPickerModel::tooltip(*IconCatalogue::entry("doc.text")), "document, doc, docs, file");
    EXPECT_EQ(IconPickerModel::tooltip(*IconCatalogue::entry("tray.full")), "inbox");
}

TEST_F(FolderSheetsTest, IconPickerOnGroupsUndoesAndRedoes)
{
    auto research = project("Research", {});
    auto group = store->addNode(TreeNode::Kind::group, std::string("Notes"), std::nullopt, research, std::nullopt, std::nullopt);
    store->setNodeIcon(group, std::string("star"));
    model.reloadProjects();
    // Read after the icon was set, since the picker takes its preselection from the node it is
    // given.
    auto node = store->children(std::nullopt, research)[0];
    IconPickerModel picker(model, IconTarget(node));
    EXPECT_EQ(picker.chosen, "star");
    EXPECT_EQ(picker.automaticNote(), "Its usual icon");
    picker.chosen = "leaf";
    picker.applyChoice(&undo);
    endEvent();
    EXPECT_EQ(store->children(std::nullopt, research)[0].icon, "leaf");
    undo.undo();
    EXPECT_EQ(store->children(std::nullopt, research)[0].icon, "star");
    undo.redo();
    EXPECT_EQ(store->children(std::nullopt, research)[0].icon, "leaf");
}

TEST_F(FolderSheetsTest, IconPickerOnLabelsClearsWithAutomatic)
{
    auto work = label("Work");
    labels().setLabelIcon(work, "leaf", nullptr);
    IconPickerModel picker(model, IconTarget(model.labels.get()[0]));
    EXPECT_EQ(picker.chosen, "leaf");
    // An empty choice is the automatic icon, so applying it must clear the stored one and not
    // leave "leaf" in place.
    picker.chosen.reset();
    picker.applyChoice(&undo);
    EXPECT_EQ(model.labels.get()[0].icon, std::nullopt);
}
