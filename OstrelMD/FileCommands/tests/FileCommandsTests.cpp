#include "FileCommandsFixture.h"

#include <FileAccessKit/Trash.h>
#include <FileCommands/FileCommandError.h>

using namespace ostrel;
using namespace ostrel::testing;
namespace fs = std::filesystem;

using FileCommandsTest = FileCommandsFixture;

TEST_F(FileCommandsTest, AccessRuleFollowsTheGrants)
{
    auto granted = library().string();
    EXPECT_FALSE(commands.canChangeFiles(std::nullopt));
    EXPECT_TRUE(commands.canChangeFiles(granted + "/a.md"));
    EXPECT_TRUE(commands.canChangeFiles(granted + "/sub/a.md"));
    EXPECT_FALSE(commands.canChangeFiles(granted));
    EXPECT_FALSE(commands.canChangeFiles(granted + " Archive/a.md"));
    EXPECT_FALSE(commands.canChangeFiles("/elsewhere/a.md"));
}

TEST_F(FileCommandsTest, RenameKeepsThePointerAndUndoes)
{
    auto pointer = document("notes.md");
    value(commands.renameFile(pointer, "  summary ", &undo));
    EXPECT_EQ(pathOf(pointer), library() / "summary.md");
    EXPECT_TRUE(fs::exists(library() / "summary.md"));
    EXPECT_EQ(undo.undoActionName(), "Rename");
    EXPECT_GE(refreshes, 1);

    undoAndWait();
    EXPECT_EQ(pathOf(pointer), library() / "notes.md");
    EXPECT_TRUE(fs::exists(library() / "notes.md"));
    EXPECT_FALSE(undo.canRedo());

    value(commands.renameFile(pointer, "notes.md", &undo));
    EXPECT_FALSE(undo.canUndo());
    value(commands.renameFile(pointer, "summary.txt", nullptr));
    EXPECT_EQ(pathOf(pointer), library() / "summary.txt");
}

TEST_F(FileCommandsTest, RenameNeverReplacesAnotherFile)
{
    auto pointer = document("notes.md", "lower");
    document("Notes.md", "upper");
    document("other.md", "other");
    EXPECT_EQ(failure(commands.renameFile(pointer, "other.md", &undo)), FileCommandError::nameTaken("other.md"));
    EXPECT_EQ(failure(commands.renameFile(pointer, "Notes.md", &undo)), FileCommandError::nameTaken("Notes.md"));
    EXPECT_EQ(readText(library() / "notes.md"), "lower");
    EXPECT_EQ(readText(library() / "Notes.md"), "upper");
    EXPECT_EQ(readText(library() / "other.md"), "other");
    EXPECT_EQ(failure(commands.renameFile(pointer, "a/b", &undo)), FileCommandError::invalidName());
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(FileCommandsTest, FilesOutsideGrantsCannotBeChanged)
{
    writeText(folder / "loose" / "alone.md", "x");
    auto alone = store.pointerID(folder / "loose" / "alone.md");
    EXPECT_EQ(failure(commands.renameFile(alone, "b", &undo)), FileCommandError::noFolderAccess());
    EXPECT_EQ(failure(commands.trashFile(alone, &undo)), FileCommandError::noFolderAccess());
    EXPECT_EQ(failure(commands.duplicateFile(alone, &undo)), FileCommandError::noFolderAccess());
    EXPECT_EQ(failure(commands.moveFile(alone, library(), false, &undo)), FileCommandError::noFolderAccess());
    EXPECT_TRUE(fs::exists(folder / "loose" / "alone.md"));
}

TEST_F(FileCommandsTest, TrashKeepsAVersionAndUndoPutsTheFileBack)
{
    auto pointer = document("notes.md", "words");
    auto inode = inodeOf(library() / "notes.md");
    value(commands.trashFile(pointer, &undo));
    EXPECT_FALSE(fs::exists(library() / "notes.md"));
    EXPECT_EQ(undo.undoActionName(), "Move to Trash");
    auto kept = versions(pointer);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front().source, VersionSource::kept);

    undoAndWait();
    EXPECT_TRUE(undoFailures.empty());
    EXPECT_EQ(readText(library() / "notes.md"), "words");
    EXPECT_EQ(inodeOf(library() / "notes.md"), inode);
    EXPECT_EQ(pathOf(pointer), library() / "notes.md");
    EXPECT_TRUE(fs::is_empty(folder / "data" / "Trash" / "info"));
    EXPECT_FALSE(undo.canRedo());
}

TEST_F(FileCommandsTest, AFailedUndoOfTrashIsShownAndReplacesNothing)
{
    auto pointer = document("notes.md", "old");
    value(commands.trashFile(pointer, &undo));
    writeText(library() / "notes.md", "new");
    undoAndWait();
    ASSERT_EQ(undoFailures.size(), 1u);
    EXPECT_EQ(undoFailures.front(), "\u201Cnotes.md\u201D is already there.");
    EXPECT_EQ(readText(library() / "notes.md"), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "data" / "Trash" / "files"), fs::directory_iterator()), 1);
}

TEST_F(FileCommandsTest, UndoOfTrashWritesTheKeptBytesWhenTheTrashWasEmptied)
{
    auto pointer = document("notes.md", "words");
    value(commands.trashFile(pointer, &undo));
    fs::remove_all(folder / "data" / "Trash");
    undoAndWait();
    EXPECT_TRUE(undoFailures.empty());
    EXPECT_EQ(readText(library() / "notes.md"), "words");
}

TEST_F(FileCommandsTest, MoveWithKeepBothAndUndo)
{
    auto pointer = document("notes.md", "moved");
    fs::create_directories(library() / "Sub");
    document("Archive/notes.md", "there");
    document("Archive/notes 2.md", "there too");
    EXPECT_EQ(failure(commands.moveFile(pointer, library() / "Archive", false, &undo)), FileCommandError::nameTaken("notes.md"));
    value(commands.moveFile(pointer, library() / "Archive", true, &undo));
    EXPECT_EQ(pathOf(pointer), library() / "Archive" / "notes 3.md");
    EXPECT_EQ(readText(library() / "Archive" / "notes 3.md"), "moved");
    EXPECT_EQ(undo.undoActionName(), "Move");
    undoAndWait();
    EXPECT_EQ(pathOf(pointer), library() / "notes 3.md");
    EXPECT_EQ(readText(library() / "Archive" / "notes.md"), "there");

    // The folder it is in, however written, changes nothing.
    value(commands.moveFile(pointer, library().string() + "/./", false, &undo));
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(pathOf(pointer), library() / "notes 3.md");
}

TEST_F(FileCommandsTest, FailedUndosOfMoveAndRenameAreShown)
{
    auto pointer = document("notes.md", "mine");
    fs::create_directories(library() / "Sub");
    value(commands.moveFile(pointer, library() / "Sub", false, &undo));
    writeText(library() / "notes.md", "newcomer");
    undoAndWait();
    ASSERT_EQ(undoFailures.size(), 1u);
    EXPECT_EQ(undoFailures.back(), "\u201Cnotes.md\u201D is already there.");
    EXPECT_EQ(readText(library() / "notes.md"), "newcomer");
    EXPECT_EQ(readText(library() / "Sub" / "notes.md"), "mine");

    value(commands.renameFile(pointer, "renamed", &undo));
    writeText(library() / "Sub" / "notes.md", "another");
    undoAndWait();
    ASSERT_EQ(undoFailures.size(), 2u);
    EXPECT_EQ(readText(library() / "Sub" / "renamed.md"), "mine");
}

TEST_F(FileCommandsTest, MoveToAnotherDriveIsRefused)
{
    ShmFolder shm;
    if (!shm.path() || !onDifferentFileSystems(library(), *shm.path()))
        GTEST_SKIP() << "no second file system";
    auto pointer = document("notes.md");
    EXPECT_EQ(failure(commands.moveFile(pointer, *shm.path(), false, &undo)), FileCommandError::otherDrive());
    EXPECT_TRUE(fs::exists(library() / "notes.md"));
}

TEST_F(FileCommandsTest, MoveOutsideTheGrantsAddsTheDestination)
{
    auto pointer = document("notes.md");
    fs::create_directories(folder / "Elsewhere");
    value(commands.moveFile(pointer, folder / "Elsewhere", false, nullptr));
    EXPECT_EQ(pathOf(pointer), folder / "Elsewhere" / "notes.md");
    EXPECT_TRUE(commands.canChangeFiles((folder / "Elsewhere" / "x.md").string()));
}

TEST_F(FileCommandsTest, DuplicateNumbersCopiesAndUndoTrashesTheCopy)
{
    auto pointer = document("notes.md", "same");
    auto first = value(commands.duplicateFile(pointer, &undo));
    auto second = value(commands.duplicateFile(pointer, &undo));
    EXPECT_EQ(pathOf(first), library() / "notes copy.md");
    EXPECT_EQ(pathOf(second), library() / "notes copy 2.md");
    EXPECT_EQ(readText(library() / "notes copy 2.md"), "same");
    EXPECT_EQ(undo.undoActionName(), "Duplicate");
    undoAndWait();
    EXPECT_FALSE(fs::exists(library() / "notes copy 2.md"));
    EXPECT_EQ(versions(second).size(), 1u);
}

TEST_F(FileCommandsTest, NewFolderAndItsUndo)
{
    auto url = value(commands.newFolder(" Drafts ", library(), &undo));
    EXPECT_EQ(url, library() / "Drafts");
    EXPECT_TRUE(fs::is_directory(url));
    EXPECT_EQ(undo.undoActionName(), "New Folder");
    EXPECT_EQ(failure(commands.newFolder("Drafts", library(), nullptr)), FileCommandError::nameTaken("Drafts"));
    EXPECT_EQ(failure(commands.newFolder("..", library(), nullptr)), FileCommandError::invalidName());
    EXPECT_EQ(failure(commands.newFolder("x", folder.path(), nullptr)), FileCommandError::noFolderAccess());
    undoAndWait();
    EXPECT_FALSE(fs::exists(url));

    // A folder that gained a repository meanwhile is kept, whole.
    auto kept = value(commands.newFolder("Repo", library(), nullptr));
    writeText(kept / ".git" / "HEAD", "ref: refs/heads/main");
    EXPECT_FALSE(value(commands.removeNewFolder(kept, library())));
    EXPECT_EQ(readText(kept / ".git" / "HEAD"), "ref: refs/heads/main");
}

TEST_F(FileCommandsTest, FolderRenameRelinksItsDocuments)
{
    auto inside = document("Notes/a.md", "a");
    auto deeper = document("Notes/sub/b.md", "b");
    value(commands.renameFolder(library() / "Notes", "Papers", &undo));
    EXPECT_EQ(pathOf(inside), library() / "Papers" / "a.md");
    EXPECT_EQ(pathOf(deeper), library() / "Papers" / "sub" / "b.md");
    EXPECT_EQ(watcherRestarts, 1);
    EXPECT_GE(wholeLibraryRefreshes, 1);
    EXPECT_EQ(undo.undoActionName(), "Rename Folder");
    undoAndWait();
    EXPECT_EQ(pathOf(inside), library() / "Notes" / "a.md");
    EXPECT_FALSE(undo.canRedo());
    EXPECT_EQ(failure(commands.renameFolder(library() / "Notes", "a:b", nullptr)), FileCommandError::invalidName());
}

TEST_F(FileCommandsTest, FolderMoves)
{
    auto inside = document("Archive/a.md", "a");
    document("Target/Archive/x.md", "x");
    fs::create_directories(library() / "Archive Old");
    auto intoItself = FileCommandError::failed("A folder cannot be moved into itself.");
    EXPECT_EQ(failure(commands.moveFolder(library() / "Archive", library() / "Archive", false, nullptr)), intoItself);
    EXPECT_EQ(failure(commands.moveFolder(library() / "Archive", library() / "Archive" / "deep", false, nullptr)),
        intoItself);
    EXPECT_EQ(failure(commands.moveFolder(library() / "Archive", library() / "Target", false, &undo)),
        FileCommandError::nameTaken("Archive"));
    value(commands.moveFolder(library() / "Archive", library() / "Target", true, &undo));
    EXPECT_EQ(pathOf(inside), library() / "Target" / "Archive 2" / "a.md");
    EXPECT_EQ(undo.undoActionName(), "Move Folder");
    undoAndWait();
    EXPECT_EQ(pathOf(inside), library() / "Archive 2" / "a.md");
    // A sibling whose name starts the same is no child.
    value(commands.moveFolder(library() / "Archive 2", library() / "Archive Old", false, nullptr));
    EXPECT_EQ(pathOf(inside), library() / "Archive Old" / "Archive 2" / "a.md");
    // The granted folder itself has no granted parent.
    EXPECT_EQ(failure(commands.renameFolder(library(), "Other", nullptr)), FileCommandError::noFolderAccess());
}
