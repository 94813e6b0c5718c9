/*
 * Checks the disk steps behind the file commands on real files: moving, copying, trashing, putting
 * back, and creating files and folders. The rule that runs through them is that a name already
 * taken is refused with nameTaken and what stands there keeps its contents. The last two cases
 * stand outside the fixture, since one needs two file systems at once and the other points
 * XDG_DATA_HOME at its own folder.
 */
#include <FileCommands/DiskSteps.h>
#include <FileCommands/FileCommandError.h>
#include <FileAccessKit/Trash.h>
#include <PlatformKit/FileError.h>

#include "FileCommandsTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstdlib>
#include <thread>

using namespace ostrel;
using namespace ostrel::testing;
namespace fs = std::filesystem;

namespace {

// Each case runs on the temporary folder's disk and on tmpfs.
class DiskStepsTest : public ::testing::TestWithParam<const char*> {
protected:
    // A skip raised here also keeps the test body from running, so no case works with an empty
    // m_root.
    void SetUp() override
    {
        if (std::string(GetParam()) == "tmpfs") {
            if (!m_shm.path())
                GTEST_SKIP() << "/dev/shm is not writable";
            m_root = *m_shm.path();
        } else {
            m_root = m_folder.path();
        }
    }
    fs::path root() const { return m_root; }

private:
    TemporaryFolder m_folder;
    ShmFolder m_shm;
    fs::path m_root;
};

// Hands back the thrown error so that a test can compare its whole value, name included. If
// nothing is thrown, a failure is recorded and a filler error returned; an exception of another
// type passes through to the test runner.
FileCommandError commandError(const std::function<void()>& body)
{
    try {
        body();
    } catch (const FileCommandError& error) {
        return error;
    }
    ADD_FAILURE() << "no FileCommandError";
    return FileCommandError::failed("none");
}

}

TEST_P(DiskStepsTest, CaseOnlyRenameNeverReplacesTheOtherFile)
{
    writeText(root() / "notes.md", "lower");
    writeText(root() / "Notes.md", "upper");
    // On a disk that tells case apart these are two files. A move that took this for a mere change
    // of case would lose "upper".
    EXPECT_EQ(commandError([&] { guardedMove(root() / "notes.md", root() / "Notes.md"); }),
        FileCommandError::nameTaken("Notes.md"));
    EXPECT_EQ(readText(root() / "notes.md"), "lower");
    EXPECT_EQ(readText(root() / "Notes.md"), "upper");
}

TEST_P(DiskStepsTest, MoveKeepsTheItemAndRenamesFolders)
{
    writeText(root() / "a.md", "text");
    // The same inode after the move shows that the file itself was renamed, not copied and
    // deleted.
    auto inode = inodeOf(root() / "a.md");
    guardedMove(root() / "a.md", root() / "b.md");
    EXPECT_FALSE(fs::exists(root() / "a.md"));
    EXPECT_EQ(inodeOf(root() / "b.md"), inode);
    fs::create_directory(root() / "Folder");
    writeText(root() / "Folder" / "inside.md", "x");
    // Here the new name differs in case alone and no other item holds it, so the rename has to go
    // through.
    guardedMove(root() / "Folder", root() / "folder");
    EXPECT_EQ(readText(root() / "folder" / "inside.md"), "x");
    // Two names of one file: nothing is lost whatever the rename does.
    ASSERT_EQ(::link((root() / "b.md").c_str(), (root() / "c.md").c_str()), 0);
    // A plain rename between two hard links of one file does nothing and reports success, so b.md
    // may still be there. That is why the check is limited to reading the text through c.md.
    guardedMove(root() / "b.md", root() / "c.md");
    EXPECT_EQ(readText(root() / "c.md"), "text");
}

TEST_P(DiskStepsTest, ADestinationThatAppearsDuringTheMoveIsNotReplaced)
{
    // Two movers race for one name: one wins, the other is refused, and both contents survive.
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        auto folder = root() / ("round" + std::to_string(round));
        fs::create_directory(folder);
        writeText(folder / "one.md", "one");
        writeText(folder / "two.md", "two");
        // Lets both threads go at the same moment so that their moves can overlap. One round may
        // miss the overlap, hence the repetition.
        std::barrier start(2);
        std::atomic<int> refused = 0;
        auto mover = [&](const char* name) {
            start.arrive_and_wait();
            try {
                moveWithoutReplacing(folder / name, folder / "target.md");
            } catch (const FileCommandError& error) {
                EXPECT_EQ(error, FileCommandError::nameTaken("target.md"));
                ++refused;
            }
        };
        std::thread first(mover, "one.md"), second(mover, "two.md");
        first.join();
        second.join();
        EXPECT_EQ(refused.load(), 1);
        auto kept = readText(folder / "target.md");
        // The refused file is still under its own name. If one.md won, target.md reads "one" and
        // two.md is left, giving "onetwo"; the other way round gives "twoone".
        auto left = fs::exists(folder / "one.md") ? readText(folder / "one.md") : readText(folder / "two.md");
        EXPECT_EQ(kept + left == "onetwo" || kept + left == "twoone", true);
    }
}

TEST_P(DiskStepsTest, CopyIsExclusive)
{
    writeText(root() / "a.md", "content");
    coordinatedCopy(root() / "a.md", root() / "a copy.md");
    EXPECT_EQ(readText(root() / "a copy.md"), "content");
    writeText(root() / "b.md", "other");
    EXPECT_EQ(commandError([&] { coordinatedCopy(root() / "a.md", root() / "b.md"); }), FileCommandError::nameTaken("b.md"));
    EXPECT_EQ(readText(root() / "b.md"), "other");
    // A missing source is reported as a FileError, not a FileCommandError, and must not leave an
    // empty c.md behind.
    EXPECT_THROW(coordinatedCopy(root() / "missing.md", root() / "c.md"), FileError);
    EXPECT_FALSE(fs::exists(root() / "c.md"));
}

TEST_P(DiskStepsTest, UndoOfNewFolderRemovesOnlyEmptyFolders)
{
    // The contents decide, not just the leading dot: .DS_Store and .directory go away with the
    // folder, while .git, .vscode or .editorconfig keep it in place.
    struct Case {
        const char* label;
        std::vector<const char*> files;
        std::vector<const char*> folders;
        bool removed;
    } cases[] = {
        { "empty", {}, {}, true },
        { "junk only", { ".DS_Store", ".directory" }, {}, true },
        { "a .git folder", {}, { ".git" }, false },
        { "editor settings", { ".editorconfig" }, { ".vscode" }, false },
        { "a visible file", { "notes.md" }, {}, false },
        { "junk and a file", { ".DS_Store", "notes.md" }, {}, false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        auto folder = root() / "untitled folder";
        fs::create_directory(folder);
        for (auto* name : test.folders) {
            fs::create_directory(folder / name);
            // Gives the subfolder something to lose, so the read after the call shows whether its
            // contents were touched.
            writeText(folder / name / "config", "keep me");
        }
        for (auto* name : test.files)
            writeText(folder / name, "x");
        EXPECT_EQ(removeIfOnlyHiddenItems(folder), test.removed);
        EXPECT_EQ(fs::exists(folder), !test.removed);
        for (auto* name : test.folders)
            EXPECT_EQ(readText(folder / name / "config"), "keep me");
        // The next case creates a folder of the same name, so a kept one has to go first.
        fs::remove_all(folder);
    }
    EXPECT_THROW(removeIfOnlyHiddenItems(root() / "missing"), FileError);
}

TEST_P(DiskStepsTest, NewFolderRefusesAnExistingName)
{
    createFolder(root() / "New", "New");
    EXPECT_TRUE(fs::is_directory(root() / "New"));
    EXPECT_EQ(commandError([&] { createFolder(root() / "New", "New"); }), FileCommandError::nameTaken("New"));
}

TEST_P(DiskStepsTest, WriteNewFileNeverReplaces)
{
    std::string bytes = "kept";
    auto span = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    writeNewFile(root() / "n.md", span);
    EXPECT_EQ(readText(root() / "n.md"), "kept");
    EXPECT_EQ(commandError([&] { writeNewFile(root() / "n.md", span); }), FileCommandError::nameTaken("n.md"));
}

INSTANTIATE_TEST_SUITE_P(Disks, DiskStepsTest, ::testing::Values("disk", "tmpfs"));

TEST(DiskSteps, AMoveToAnotherFileSystemIsRefusedAndKeepsTheFile)
{
    TemporaryFolder folder;
    ShmFolder shm;
    // The temporary folder may itself lie on the file system of /dev/shm, and then there is no
    // border to cross.
    if (!shm.path() || !onDifferentFileSystems(folder.path(), *shm.path()))
        GTEST_SKIP() << "no second file system";
    writeText(folder / "a.md", "text");
    EXPECT_FALSE(sameVolume(folder / "a.md", *shm.path()));
    EXPECT_TRUE(sameVolume(folder / "a.md", folder.path()));
    // The move is refused outright instead of falling back to copy and delete, so the file stays
    // where it was.
    EXPECT_EQ(commandError([&] { guardedMove(folder / "a.md", *shm.path() / "a.md"); }), FileCommandError::otherDrive());
    EXPECT_EQ(readText(folder / "a.md"), "text");
    EXPECT_FALSE(fs::exists(*shm.path() / "a.md"));
    EXPECT_THROW(sameVolume(folder / "missing", folder.path()), FileError);
}

TEST(DiskSteps, PutBackFromTheTrashNeverReplacesANewFile)
{
    // Pointing XDG_DATA_HOME here puts the Trash under data/Trash, away from the user's own, and
    // lets the test look inside it.
    TemporaryFolder folder;
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    fs::create_directories(folder / "data");
    auto file = folder / "docs" / "notes.md";
    writeText(file, "old");
    auto trashed = coordinatedTrash(file);
    ASSERT_TRUE(trashed);
    ASSERT_TRUE(Trash::isInTrash(*trashed));
    writeText(file, "new");
    EXPECT_EQ(commandError([&] { restoreFromTrash(trashed, file, {}); }), FileCommandError::nameTaken("notes.md"));
    EXPECT_EQ(readText(file), "new");
    EXPECT_EQ(readText(*trashed), "old");

    // With the name free again the trashed file itself goes back, and its record in the info
    // folder has to disappear with it.
    fs::remove(file);
    restoreFromTrash(trashed, file, {});
    EXPECT_EQ(readText(file), "old");
    EXPECT_FALSE(fs::exists(*trashed));
    EXPECT_TRUE(fs::is_empty(folder / "data" / "Trash" / "info"));

    // The Trash was emptied meanwhile: the kept bytes come back, but never over a new file.
    std::string bytes = "kept";
    auto span = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    fs::remove(file);
    // There is no gone.md in the Trash, so the text can come from the passed bytes alone.
    restoreFromTrash(folder / "data" / "Trash" / "files" / "gone.md", file, span);
    EXPECT_EQ(readText(file), "kept");
    // The name check holds just as well when there is no trashed path at all.
    EXPECT_EQ(commandError([&] { restoreFromTrash(std::nullopt, file, span); }), FileCommandError::nameTaken("notes.md"));
    ::unsetenv("XDG_DATA_HOME");
}
