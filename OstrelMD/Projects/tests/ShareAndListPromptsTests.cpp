/*
 * Checks how a document is handed to other programs and how list entries are renamed and created,
 * all on the project tree fixture. A FileLocation, with or without bytes in memory, becomes a
 * ShareablePointer, which gives the bytes and a suggested name; PointerShare starts from a
 * document's id and looks it up in the model when resolved. The prompt tests act through
 * LibraryMenuPrompts, then read the titles back and step through the undo manager the fixture
 * shares with it.
 */
#include "ProjectTreeTestSupport.h"

#include <Projects/LibraryMenuPrompts.h>
#include <Projects/ShareablePointer.h>

namespace ostrel::testing {
namespace {

class ShareTest : public ProjectTreeTest { };

TEST_F(ShareTest, SharedDocumentsGiveTheirBytesUnchanged)
{
    // The explicit length carries the string past the NUL byte; built from the literal alone it
    // would end after the line feed, at 7 bytes.
    auto path = files.write("notes.md", std::string("caf\xc3\xa9\r\n\0end", 10));
    FileLocation location { Uuid::random(), path, "Notes", false, files.path(), std::nullopt };
    ShareablePointer onDisk { location, std::nullopt };
    auto bytes = onDisk.exportData();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("caf\xc3\xa9\r\n\0end", 10));
    EXPECT_EQ(onDisk.suggestedName(), "Notes");

    std::vector<std::uint8_t> fetched = { 'h', 'i' };
    // No file is written at this path, so the next export can succeed only from the bytes in
    // memory, and the one without them must throw.
    location.url = files / "gone.md";
    ShareablePointer inMemory { location, fetched };
    EXPECT_EQ(inMemory.exportData(), fetched);
    ShareablePointer gone { location, std::nullopt };
    EXPECT_ANY_THROW(gone.exportData());
}

TEST_F(ShareTest, APointerShareIsResolvedWhenAskedAndFailsOnceRemoved)
{
    auto pointer = document("draft.md");
    PointerShare share { pointer, "My Draft" };
    auto resolved = share.resolve(model);
    EXPECT_EQ(resolved.suggestedName(), "My Draft");
    auto bytes = resolved.exportData();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "# draft.md\n");
    PointerShare unknown { Uuid::random(), "x" };
    EXPECT_ANY_THROW(unknown.resolve(model));
}

TEST_F(ShareTest, ANewMarkdownFileHoldsOneLineFeed)
{
    auto path = files / "Untitled.md";
    NewMarkdownFile::write(path);
    EXPECT_EQ(fileBytes(path), "\n");
    EXPECT_STREQ(NewMarkdownFile::defaultName, "Untitled");
    EXPECT_TRUE(markdownContentType() == "text/markdown" || markdownContentType() == "text/plain");
}

TEST_F(ShareTest, ShareOffersCopyAndEmailAndAttachesContentHeldInMemoryAsAFile)
{
    EXPECT_EQ(shown(ShareCommands::menu({}, {})), (std::vector<ShownItem> { { "Copy", true }, { "Email…", true } }));
    auto path = files.write("notes.md", "on disk");
    FileLocation location { Uuid::random(), path, "notes.md", false, files.path(), std::nullopt };
    EXPECT_EQ(ShareCommands::attachment({ location, std::nullopt }, files / "Shared"), path);

    // Content held in memory is written under its name, never outside the folder.
    const struct {
        const char* displayName;
        const char* written;
    } names[] = {
        { "README.md", "README.md" },
        { "docs/guide.md", "guide.md" },
        { "../../guide.md", "guide.md" },
        { "..", "Untitled.md" },
        { "", "Untitled.md" },
    };
    // The location still points at notes.md, which holds "on disk", so reading back "gh" proves
    // that the bytes in memory win over the file.
    std::vector<std::uint8_t> fetched = { 'g', 'h' };
    for (const auto& name : names) {
        SCOPED_TRACE(name.displayName);
        location.displayName = name.displayName;
        // The folder is the same for each name, so the second guide.md and the second Untitled.md
        // must reuse the path instead of getting a numbered one.
        auto attached = ShareCommands::attachment({ location, fetched }, files / "Shared");
        EXPECT_EQ(attached, files / "Shared" / name.written);
        EXPECT_EQ(fileBytes(attached), "gh");
    }
    EXPECT_EQ(ShareCommands::emailArguments(files / "Shared" / "guide.md"),
        (std::vector<std::string> { "xdg-email", "--attach", (files / "Shared" / "guide.md").string() }));
}

class ListPromptsTest : public ProjectTreeTest {
protected:
    LibraryMenuPrompts list { model, &undo };
};

TEST_F(ListPromptsTest, RenamingInTheProjectChangesOnlyTheEntrysTitle)
{
    auto project = *model.createProject("Book", nullptr);
    auto entry = fileNode("notes.md", project);
    endEvent();
    list.renameInProject(entry, "   ");
    // The setup may have left an undo step of its own, so the check is that the newest step is no
    // rename, not that there is none.
    EXPECT_FALSE(undo.canUndo() && undo.undoActionName() == "Rename");
    list.renameInProject(entry, " Chapter ");
    endEvent();
    EXPECT_EQ(titles(project), std::vector<std::string> { "Chapter" });
    EXPECT_TRUE(std::filesystem::exists(files / "notes.md"));
    undo.undo();
    EXPECT_EQ(titles(project), std::vector<std::string> { "notes.md" });
    undo.redo();
    EXPECT_EQ(titles(project), std::vector<std::string> { "Chapter" });
}

TEST_F(ListPromptsTest, ANewProjectTakesTheChosenDocumentsInOrder)
{
    auto a = document("a.md");
    auto b = document("b.md");
    auto c = document("c.md");
    // The chosen documents keep the order given, b before a, and the document passed last follows
    // them.
    auto project = list.createProject("Chosen", { b, a }, c);
    ASSERT_TRUE(project);
    EXPECT_EQ(titles(*project), (std::vector<std::string> { "b.md", "a.md", "c.md" }));
}

}
}
