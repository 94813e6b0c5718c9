#include "FileCommandsFixture.h"

#include <FileCommands/FileCommandPrompts.h>
#include <FileCommands/MenuPayloads.h>

#include <glib.h>

using namespace ostrel;
using namespace ostrel::testing;
namespace fs = std::filesystem;
using RequestKind = FileCommandRequest::Kind;

namespace {

class FileCommandPromptsTest : public FileCommandsFixture {
protected:
    void settle()
    {
        EXPECT_TRUE(MainLoop::runUntil([&] { return prompts.running() == 0; }));
        MainLoop::runPending();
    }
    FileCommandRequest requestFor(RequestKind kind, const Uuid& pointer)
    {
        return FileCommandRequest::forDocument(kind, pointer, pathOf(pointer));
    }

    FileCommandPrompts prompts { commands, &undo };
};

}

TEST(FileCommandRequest, FieldsAndIdentity)
{
    auto pointer = Uuid::random();
    auto first = FileCommandRequest::forDocument(RequestKind::rename(), pointer, "/lib/notes.md");
    auto second = FileCommandRequest::forDocument(RequestKind::rename(), pointer, "/lib/notes.md");
    EXPECT_NE(first, second);
    EXPECT_EQ(first.name, "notes.md");
    EXPECT_EQ(first.folder, fs::path("/lib"));
    auto folder = FileCommandRequest::forFolder(RequestKind::moveFolder("/lib/Archive/"));
    EXPECT_EQ(folder.name, "Archive");
    EXPECT_EQ(folder.folder, fs::path("/lib"));
    EXPECT_FALSE(folder.pointer);
    auto create = FileCommandRequest::forFolder(RequestKind::newFolder("/lib/Archive"));
    EXPECT_EQ(create.name, "Archive");
    EXPECT_EQ(create.folder, fs::path("/lib/Archive"));
    EXPECT_NE(RequestKind::moveFolder("/a"), RequestKind::moveFolder("/b"));
    EXPECT_EQ(RequestKind::trash(), RequestKind::trash());
}

TEST(FileCommandPrompts, NameFieldSelectsAFileNameWithoutItsExtension)
{
    auto file = FileCommandRequest::forDocument(RequestKind::rename(), Uuid::random(), "/lib/x.md");
    auto folder = FileCommandRequest::forFolder(RequestKind::renameFolder("/lib/Notes.d"));
    struct Case {
        const FileCommandRequest& request;
        const char* name;
        long selected;
    } cases[] = {
        { file, "notes.md", 5 },
        { file, "caf\u00E9.md", 4 },
        { file, "archive.tar.gz", 11 },
        { file, ".hidden", -1 },
        { file, "README", -1 },
        { folder, "Notes.d", -1 },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(FileCommandPrompts::selectedNameLength(entry.request, entry.name), entry.selected);
    }
}

TEST_F(FileCommandPromptsTest, RenamePromptStartsWithTheFullName)
{
    auto pointer = document("notes.md");
    auto request = requestFor(RequestKind::rename(), pointer);
    prompts.take(request);
    ASSERT_TRUE(prompts.renaming.get());
    EXPECT_EQ(prompts.nameText, "notes.md");
    EXPECT_EQ(FileCommandPrompts::renameMessage(request), "Renames \u201Cnotes.md\u201D on disk.");
    prompts.nameText = "summary";
    prompts.confirmRename();
    EXPECT_FALSE(prompts.renaming.get());
    settle();
    EXPECT_EQ(pathOf(pointer), library() / "summary.md");
    EXPECT_FALSE(prompts.failure.get());
}

TEST_F(FileCommandPromptsTest, ANameThatIsNoTextIsProposedAsTextAndKeptUntilChanged)
{
    auto valid = [](const std::string& text) { return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr); };
    auto pointer = document("caf\xE9.md");
    auto request = requestFor(RequestKind::rename(), pointer);
    prompts.take(request);
    EXPECT_TRUE(valid(prompts.nameText)) << prompts.nameText;
    EXPECT_TRUE(valid(FileCommandPrompts::renameMessage(request)));
    EXPECT_TRUE(valid(FileCommandPrompts::moveMessage(request)));

    // Confirmed as proposed, the file keeps its own name rather than the replacement text.
    prompts.confirmRename();
    settle();
    EXPECT_EQ(pathOf(pointer), library() / "caf\xE9.md");
    EXPECT_TRUE(fs::exists(library() / "caf\xE9.md"));

    prompts.take(request);
    prompts.nameText = "cafe";
    prompts.confirmRename();
    settle();
    EXPECT_EQ(pathOf(pointer), library() / "cafe.md");
    EXPECT_FALSE(prompts.failure.get());
}

TEST_F(FileCommandPromptsTest, NewFolderPromptAlwaysOffersUntitledFolder)
{
    prompts.nameText = "left over";
    auto request = FileCommandRequest::forFolder(RequestKind::newFolder(library()));
    prompts.take(request);
    EXPECT_EQ(prompts.nameText, "untitled folder");
    EXPECT_EQ(FileCommandPrompts::newFolderMessage(request), "In \u201CLibrary\u201D.");
    prompts.confirmNewFolder();
    settle();
    EXPECT_TRUE(fs::is_directory(library() / "untitled folder"));
    prompts.take(request);
    prompts.confirmNewFolder();
    settle();
    EXPECT_EQ(prompts.failure.get(), "\u201Cuntitled folder\u201D is already there.");
    prompts.dismissFailure();
    EXPECT_FALSE(prompts.failure.get());
}

TEST_F(FileCommandPromptsTest, TrashAndDuplicateRunAtOnce)
{
    auto pointer = document("notes.md");
    prompts.take(requestFor(RequestKind::duplicate(), pointer));
    settle();
    EXPECT_TRUE(fs::exists(library() / "notes copy.md"));
    prompts.take(requestFor(RequestKind::trash(), pointer));
    settle();
    EXPECT_FALSE(fs::exists(library() / "notes.md"));
    FileCommandRequest orphan;
    orphan.kind = RequestKind::trash();
    prompts.take(orphan);
    settle();
    EXPECT_EQ(prompts.failure.get(), FileCommandError::noFolderAccess().errorDescription());
}

TEST_F(FileCommandPromptsTest, MoveAsksToKeepBothThenNumbers)
{
    auto pointer = document("notes.md", "mine");
    document("Archive/notes.md", "theirs");
    auto request = requestFor(RequestKind::move(), pointer);
    prompts.take(request);
    ASSERT_TRUE(prompts.moving.get());
    EXPECT_EQ(FileCommandPrompts::moveMessage(request), "Choose where to move \u201Cnotes.md\u201D.");
    prompts.moveChosen({ library() / "Archive" });
    EXPECT_FALSE(prompts.moving.get());
    settle();
    ASSERT_TRUE(prompts.keepBoth.get());
    EXPECT_EQ(FileCommandPrompts::keepBothTitle(*prompts.keepBoth.get()), "\u201Cnotes.md\u201D is already there");
    EXPECT_FALSE(prompts.failure.get());
    prompts.confirmKeepBoth();
    settle();
    EXPECT_EQ(pathOf(pointer), library() / "Archive" / "notes 2.md");
    EXPECT_EQ(readText(library() / "Archive" / "notes.md"), "theirs");

    // A cancelled chooser does nothing.
    prompts.take(requestFor(RequestKind::move(), pointer));
    prompts.moveChosen({});
    settle();
    EXPECT_FALSE(prompts.moving.get());
    EXPECT_FALSE(prompts.keepBoth.get());
}

TEST_F(FileCommandPromptsTest, AFailedUndoReachesTheWindowsAlert)
{
    auto pointer = document("notes.md", "old");
    prompts.take(requestFor(RequestKind::trash(), pointer));
    settle();
    writeText(library() / "notes.md", "new");
    undoAndWait();
    EXPECT_EQ(prompts.failure.get(), "\u201Cnotes.md\u201D is already there.");
    EXPECT_EQ(readText(library() / "notes.md"), "new");
}

TEST(MenuPayloads, Equality)
{
    auto pointer = Uuid::random(), project = Uuid::random();
    AddToProjectMenu first { pointer, { { project, "Work", std::nullopt } }, [](const Uuid&) { }, [] { } };
    AddToProjectMenu second { pointer, { { project, "Work", std::nullopt } }, nullptr, nullptr };
    EXPECT_EQ(first, second);
    second.projects.front().name = "Home";
    EXPECT_NE(first, second);
}
