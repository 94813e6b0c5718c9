/*
 * These tests pin down the context menus of the project tree: which items they list, which are
 * enabled, and what choosing one does. Each menu is built from the current model and compared as a
 * flat list of titles and enabled flags, where a submenu item is written with its parent's title
 * in front. Chosen items either edit the store, as steps the tests then check through undo, or
 * fill in a prompt or selection that the tests read back. Since a menu reflects the moment it was
 * built, the tests ask for a new one before each choice.
 */
#include "ProjectTreeTestSupport.h"

namespace ostrel::testing {
namespace {

using Items = std::vector<ShownItem>;

class ProjectMenusTest : public ProjectTreeTest {
protected:
    // Returns a copy, so it does not follow later changes to the project. A missing id records a
    // failure and yields an empty summary, because a fatal assertion cannot be used in a function
    // that returns a value.
    ProjectSummary summary(const Uuid& id)
    {
        for (const auto& project : model.projects.get()) {
            if (project.id == id)
                return project;
        }
        ADD_FAILURE() << "no project";
        return {};
    }
};

TEST_F(ProjectMenusTest, ProjectAndGroupMenusOfferTheirItemsAlwaysEnabled)
{
    auto project = *model.createProject("Book", nullptr);
    auto top = group("Drafts", project);
    auto inner = group("Old", project, top);

    EXPECT_EQ(shown(section.projectMenu(summary(project))),
        (Items { { "Add Files…", true }, { "Add Folder…", true }, { "New Group", true }, { "Rename…", true },
            { "Change Icon…", true }, { "—", true }, { "Remove Project", true } }));
    // "Old" lies inside "Drafts", so "Drafts" is listed but disabled as a destination while the
    // top of the project is open to it. Move Up and Move Down stay enabled even though the group
    // has no siblings.
    EXPECT_EQ(shown(section.groupMenu(node(inner))),
        (Items { { "Move Up", true }, { "Move Down", true }, { "Move To", true }, { "Move To > Top of Project", true },
            { "Move To > Drafts", false }, { "—", true }, { "Add Files…", true }, { "Add Folder…", true },
            { "New Group", true }, { "Rename…", true }, { "—", true }, { "Change Icon…", true },
            { "Remove from Project", true } }));
}

TEST_F(ProjectMenusTest, MoveToListsOtherGroupsIndentedByDepthButNeverTheNodesOwnSubtree)
{
    // The tree is A holding B holding C, with D beside A and the draft directly inside A.
    auto project = *model.createProject("Book", nullptr);
    auto a = group("A", project);
    auto b = group("B", project, a);
    auto c = group("C", project, b);
    group("D", project);
    auto draft = fileNode("draft.md", project, a);

    // For A the list leaves out A, B and C, since a group moved into its own subtree would be cut
    // off from the project. The top is disabled because A is already there.
    EXPECT_EQ(shown(section.moveControls(node(a))),
        (Items { { "Move Up", true }, { "Move Down", true }, { "Move To", true }, { "Move To > Top of Project", false },
            { "Move To > D", true } }));
    // A file has no subtree, so the list has every group, and its parent A is the disabled one.
    // Each level adds two spaces before the name: after the separator's single space, B at depth
    // one has two more and C at depth two has four.
    EXPECT_EQ(shown(section.moveControls(draft)),
        (Items { { "Move Up", true }, { "Move Down", true }, { "Move To", true }, { "Move To > Top of Project", true },
            { "Move To > A", false }, { "Move To >   B", true }, { "Move To >     C", true }, { "Move To > D", true } }));

    // The indent is part of the title, so the spaces have to match exactly for the item to be
    // found.
    choose(section.moveControls(draft), "Move To >     C");
    endEvent();
    EXPECT_EQ(store->place(draft.id).parent, c);
    EXPECT_EQ(undo.undoActionName(), "Move");
    undo.undo();
    EXPECT_EQ(store->place(draft.id).parent, a);
}

TEST_F(ProjectMenusTest, FileMenuFollowsTheDocumentsPathAndState)
{
    auto project = *model.createProject("Book", nullptr);
    auto entry = fileNode("notes.md", project);
    auto pointer = *entry.pointerID;
    // The project has no groups, so the top is the sole destination, and it is disabled because
    // the file already sits there.
    const Items moves = { { "Move Up", true }, { "Move Down", true }, { "Move To", true }, { "Move To > Top of Project", false },
        { "—", true } };
    // Wraps the part that varies between the move items and the two closing items, so each case
    // below states just what differs.
    auto with = [&](Items middle) {
        Items all = moves;
        all.insert(all.end(), middle.begin(), middle.end());
        all.push_back({ "Change Icon…", true });
        all.push_back({ "Remove from Project", true });
        return all;
    };
    // The two flags set whether the file can be shown in Files and whether its path can be copied.
    // The last title is either "Relink…" or "Locate…".
    auto block = [](bool reveal, bool copy, const char* last) {
        return Items { { "Open", true }, { "Open in New Window", true }, { "—", true }, { "Rename in Project…", true },
            { "Show in Files", reveal }, { "Copy Path", copy }, { last, true }, { "—", true } };
    };
    struct Case {
        const char* what;
        std::optional<PointerState> state;
        bool withPath;
        Items items;
    };
    // Copying needs nothing but a known path, whatever the state. Showing the file needs a path
    // too and is also off when the file is missing or access is needed, yet stays on for one in
    // the Trash. "Locate…" replaces "Relink…" for the missing state alone, with or without a path.
    const Case cases[] = {
        { "current", PointerState::current, true, with(block(true, true, "Relink…")) },
        { "no state", std::nullopt, true, with(block(true, true, "Relink…")) },
        { "changed", PointerState::changed, true, with(block(true, true, "Relink…")) },
        { "missing", PointerState::missing, true, with(block(false, true, "Locate…")) },
        { "access needed", PointerState::accessNeeded, true, with(block(false, true, "Relink…")) },
        { "in the Trash", PointerState::inTrash, true, with(block(true, true, "Relink…")) },
        { "missing without a path", PointerState::missing, false, with(block(false, false, "Locate…")) },
        { "without a path", std::nullopt, false, with(block(false, false, "Relink…")) },
    };
    // The path is saved up front because some cases erase it from the model. Every case sets or
    // erases both the state and the path, so none depends on the one before.
    auto knownPath = model.paths.get().at(pointer);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        model.states.modify([&](auto& states) {
            if (test.state)
                states[pointer] = *test.state;
            else
                states.erase(pointer);
        });
        model.paths.modify([&](auto& paths) {
            if (test.withPath)
                paths[pointer] = knownPath;
            else
                paths.erase(pointer);
        });
        EXPECT_EQ(shown(section.fileMenu(entry)), test.items);
    }

    // Without a pointer there is no document to open or find, so the whole middle block goes,
    // along with its closing separator.
    TreeNode orphan = entry;
    orphan.pointerID.reset();
    EXPECT_EQ(shown(section.fileMenu(orphan)), with({}));
}

TEST_F(ProjectMenusTest, FileMenuActionsSelectOpenCopyRevealLocateAndRelink)
{
    auto project = *model.createProject("Book", nullptr);
    auto entry = fileNode("notes.md", project);
    auto pointer = *entry.pointerID;
    auto path = model.paths.get().at(pointer);

    choose(section.fileMenu(entry), "Open");
    EXPECT_EQ(selection.get(), pointer);
    choose(section.fileMenu(entry), "Open in New Window");
    EXPECT_EQ(opened, std::vector<Uuid> { pointer });
    choose(section.fileMenu(entry), "Copy Path");
    EXPECT_EQ(copied, std::vector<std::string> { path });
    choose(section.fileMenu(entry), "Show in Files");
    EXPECT_EQ(revealed, std::vector<std::string> { path });
    choose(section.fileMenu(entry), "Relink…");
    // Relinking changes nothing yet. It records a request in the prompts, to be acted on once a
    // file is picked.
    EXPECT_EQ(prompts.picking.get(), TreePicking::relink(pointer));
    choose(section.fileMenu(entry), "Rename in Project…");
    // The last field is empty for an ordinary rename; a newly made group fills it in. The text to
    // edit starts as the file name, since the entry has no title set.
    EXPECT_EQ(prompts.renaming.get(), (TreeRename { entry.id, TreeRename::Target::node, std::nullopt }));
    EXPECT_EQ(prompts.renameText.get(), "notes.md");

    model.states.modify([&](auto& states) { states[pointer] = PointerState::missing; });
    choose(section.fileMenu(entry), "Locate…");
    EXPECT_EQ(shared.locating(), (LocateRequest { pointer, "notes.md" }));
    // The request carries a name to show as well as the pointer. The first request used the file
    // name. With the path gone and a title on the node, the title is used, so a request can still
    // be named when the path is unknown.
    model.paths.modify([&](auto& paths) { paths.erase(pointer); });
    TreeNode titled = entry;
    titled.title = "Chapter One";
    choose(section.fileMenu(titled), "Locate…");
    EXPECT_EQ(shared.locating(), (LocateRequest { pointer, "Chapter One" }));
}

TEST_F(ProjectMenusTest, WatchedFolderMenuShowsPathItemsOnlyWithAKnownPath)
{
    auto project = *model.createProject("Book", nullptr);
    auto folder = files / "Watched";
    std::filesystem::create_directories(folder);
    auto id = store->addWatchedFolder(folder, project, std::nullopt);
    // The folder was added straight to the store, so the model is reloaded before the node is
    // looked up.
    model.reloadProjects();
    auto watched = node(id);
    model.paths.modify([&](auto& paths) { paths[*watched.pointerID] = folder.string(); });

    EXPECT_EQ(shown(section.folderMenu(watched)),
        (Items { { "Move Up", true }, { "Move Down", true }, { "Move To", true }, { "Move To > Top of Project", false },
            { "—", true }, { "Show in Files", true }, { "Copy Path", true }, { "—", true },
            { "Rename in Project…", true }, { "Change Icon…", true }, { "Remove from Project", true } }));
    // Here the path items and their separator disappear when the path is unknown, unlike in the
    // file menu, where they stay and are disabled.
    model.paths.modify([&](auto& paths) { paths.erase(*watched.pointerID); });
    EXPECT_EQ(shown(section.folderMenu(watched)),
        (Items { { "Move Up", true }, { "Move Down", true }, { "Move To", true }, { "Move To > Top of Project", false },
            { "—", true }, { "Rename in Project…", true }, { "Change Icon…", true }, { "Remove from Project", true } }));

    choose(section.folderMenu(watched), "Remove from Project");
    endEvent();
    EXPECT_TRUE(store->children(std::nullopt, project).empty());
    // Removing the entry affects the project alone; the folder itself stays on disk.
    EXPECT_TRUE(std::filesystem::exists(folder));
}

TEST_F(ProjectMenusTest, FilesOfAWatchedFolderOpenPinAndCopyThroughTheLibrary)
{
    auto project = *model.createProject("Book", nullptr);
    auto folder = files / "Watched";
    files.write("Watched/sub/one.md", "# one\n");
    auto id = store->addWatchedFolder(folder, project, std::nullopt);
    auto drafts = group("Drafts", project);
    model.reloadProjects();
    auto folderPointer = *node(id).pointerID;
    model.paths.modify([&](auto& paths) { paths[folderPointer] = folder.string(); });

    // A file inside a watched folder is addressed by its relative path and the folder's pointer.
    // Its menu has no move, rename or remove items, but it can be pinned to the top or to a group.
    EXPECT_EQ(shown(section.folderFileMenu("sub/one.md", folderPointer, project)),
        (Items { { "Open", true }, { "Open in New Window", true }, { "Pin to Group", true },
            { "Pin to Group > Top of Project", true }, { "Pin to Group > Drafts", true }, { "Copy Path", true } }));
    choose(section.folderFileMenu("sub/one.md", folderPointer, project), "Copy Path");
    EXPECT_EQ(copied.back(), (folder / "sub/one.md").string());

    choose(section.folderFileMenu("sub/one.md", folderPointer, project), "Open");
    ASSERT_TRUE(selection.get());
    auto first = *selection.get();
    // Clearing the selection makes the second Open set it again. Getting the same id back shows
    // that opening a file twice does not add it to the library twice.
    selection.set(std::nullopt);
    choose(section.folderFileMenu("sub/one.md", folderPointer, project), "Open");
    EXPECT_EQ(selection.get(), first);

    choose(section.folderFileMenu("sub/one.md", folderPointer, project), "Pin to Group > Drafts");
    endEvent();
    EXPECT_EQ(titles(project, drafts), std::vector<std::string> { "one.md" });
    // Pinning to a group that already has the file leaves the one entry in place.
    choose(section.folderFileMenu("sub/one.md", folderPointer, project), "Pin to Group > Drafts");
    endEvent();
    EXPECT_EQ(titles(project, drafts), std::vector<std::string> { "one.md" });

    log.clear();
    // No folder has this random id, so the file cannot be resolved. The failure goes to the log
    // and the earlier selection is kept.
    choose(section.folderFileMenu("sub/one.md", Uuid::random(), project), "Open");
    EXPECT_EQ(selection.get(), first);
    EXPECT_TRUE(log.contains("Library change failed: "));
}

TEST_F(ProjectMenusTest, RemovalsAskFirstOnlyWhenContentsGoToo)
{
    // With nothing inside there is nothing to confirm, so the project goes at once and undo covers
    // it.
    auto empty = *model.createProject("Empty", nullptr);
    choose(section.projectMenu(summary(empty)), "Remove Project");
    endEvent();
    EXPECT_FALSE(prompts.removing.get());
    EXPECT_EQ(undo.undoActionName(), "Remove Project");

    auto full = *model.createProject("Full", nullptr);
    auto a = group("A", full);
    group("B", full, a);
    fileNode("one.md", full, a);
    fileNode("two.md", full);
    group("C", full);
    choose(section.projectMenu(summary(full)), "Remove Project");
    // The count covers direct children: A, two.md and C make 3, while B and one.md inside A are
    // left out. At this point only the prompt is filled and the project is still there.
    EXPECT_EQ(prompts.removing.get(), (TreeRemoval { full, TreeRemoval::Target::project, "Full", 3 }));

    choose(section.groupMenu(node(a)), "Remove from Project");
    EXPECT_EQ(prompts.removing.get(), (TreeRemoval { a, TreeRemoval::Target::node, "A", 2 }));
    // An empty group is also removed without asking. The titles at the end still include A,
    // because its removal was requested but never confirmed.
    auto lonely = group("Lonely", full);
    choose(section.groupMenu(node(lonely)), "Remove from Project");
    endEvent();
    EXPECT_EQ(undo.undoActionName(), "Remove from Project");
    EXPECT_EQ(titles(full), (std::vector<std::string> { "A", "two.md", "C" }));
}

TEST_F(ProjectMenusTest, NewGroupGoesLastOpensItsLevelAndStartsRenaming)
{
    auto project = *model.createProject("Book", nullptr);
    auto summaryOf = summary(project);
    // Counts the rename requests, so the test can tell that each new group starts one, even though
    // both groups get the same name.
    int renames = 0;
    auto watch = prompts.renaming.observe([&](const auto&) { ++renames; });
    choose(section.projectMenu(summaryOf), "New Group");
    endEvent();
    choose(section.projectMenu(summaryOf), "New Group");
    endEvent();
    EXPECT_EQ(titles(project), (std::vector<std::string> { "New Group", "New Group" }));
    EXPECT_EQ(renames, 2);
    EXPECT_EQ(prompts.renameText.get(), "New Group");
    auto second = store->children(std::nullopt, project).at(1);
    // The request carries the name "New Group", which a rename chosen from a menu leaves empty.
    EXPECT_EQ(prompts.renaming.get(), (TreeRename { second.id, TreeRename::Target::node, "New Group" }));
    EXPECT_TRUE(section.isExpanded(project));
    EXPECT_EQ(undo.undoActionName(), "New Group");
    // One undo takes away the second group and leaves the first, so each creation is its own step.
    undo.undo();
    EXPECT_EQ(titles(project), std::vector<std::string> { "New Group" });

    // From a group's menu the new group goes inside that group, and that group is the level that
    // opens.
    auto first = store->children(std::nullopt, project).at(0);
    choose(section.groupMenu(first), "New Group");
    endEvent();
    EXPECT_TRUE(section.isExpanded(first.id));
    EXPECT_EQ(titles(project, first.id), std::vector<std::string> { "New Group" });
}

TEST_F(ProjectMenusTest, MenusFillThePromptsTheDialogsShow)
{
    auto project = *model.createProject("Book", nullptr);
    auto drafts = group("Drafts", project);
    auto groupNode = node(drafts);
    choose(section.projectMenu(summary(project)), "Add Files…");
    // From a project the place has no group, which means the top level. From a group's menu it
    // carries that group's id.
    EXPECT_EQ(prompts.picking.get(), TreePicking::add({ project, std::nullopt }));
    choose(section.groupMenu(groupNode), "Add Folder…");
    EXPECT_EQ(prompts.picking.get(), TreePicking::folder({ project, drafts }));
    choose(section.projectMenu(summary(project)), "Rename…");
    EXPECT_EQ(prompts.renaming.get(), (TreeRename { project, TreeRename::Target::project, std::nullopt }));
    EXPECT_EQ(prompts.renameText.get(), "Book");
    choose(section.groupMenu(groupNode), "Change Icon…");
    EXPECT_EQ(prompts.changingIcon.get(), IconTarget(groupNode));

    // A group has no file name to fall back on, so without a title the rename text starts empty.
    auto untitled = groupNode;
    untitled.title.reset();
    choose(section.groupMenu(untitled), "Rename…");
    EXPECT_EQ(prompts.renameText.get(), "");
}

TEST_F(ProjectMenusTest, MoveUpOnTheFirstNodeChangesNothingAndRegistersNoUndo)
{
    auto project = *model.createProject("Book", nullptr);
    auto a = group("A", project);
    group("B", project);
    endEvent();
    // A new undo manager holds none of the steps from the setup, so canUndo() speaks for the move
    // alone. The second section shares the model, selection and prompts with the fixture's.
    UndoManager fresh;
    ProjectsSection other(model, &fresh, services.settings, selection, prompts);
    // Move Up is enabled on the first node too, so choosing it has to be harmless: the order stays
    // and no empty undo step is left behind.
    choose(other.moveControls(node(a)), "Move Up");
    endEvent();
    EXPECT_FALSE(fresh.canUndo());
    choose(other.moveControls(node(a)), "Move Down");
    endEvent();
    EXPECT_EQ(titles(project), (std::vector<std::string> { "B", "A" }));
}

}
}
