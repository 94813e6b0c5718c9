/*
 * Exercises the actions behind a library row (open, edit, relink, export and the menu commands)
 * against an in-memory store with real files in a temporary folder. Results leave
 * LibraryDocumentActions by three routes, and the fixture catches each one: opening sets the
 * selection observable, editing and the desk go through callbacks that append to calls, and
 * prompts are published through request and gathered in requests. Refusals are read from the log
 * with LogCapture. Each test builds its own fixture, so the counts and lists start out empty.
 */
#include <LibraryBrowser/LibraryDocumentActions.h>

#include <PlatformKit/Logger.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKitTesting/TemporaryFolder.h>
#include <ProjectKit/LocalProjectStore.h>

#include <gtest/gtest.h>

#include <fstream>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

// A library store on disk with one granted folder of real files.
struct ActionsFixture {
    // The order of these members matters: settings needs folder and clock, root needs folder, and
    // actions is built from store, settings and selection. The subscription comes last, so it is
    // dropped first, while requests is still there to be written to.
    testing::TemporaryFolder folder;
    VirtualClock clock;
    Settings settings { clock, folder / "settings.ini" };
    std::shared_ptr<LocalProjectStore> store = LocalProjectStore::open(/*inMemory=*/true);
    fs::path root = folder / "Notes";
    Observable<std::optional<Uuid>> selection;
    std::vector<std::string> calls;
    // Both callbacks write to one list, with a word in front to tell them apart, so a test can
    // check their order as well as their number. They capture this, so the fixture must stay where
    // it was built.
    LibraryDocumentActions actions { *store, settings,
        { selection, [this](const Uuid& pointer) { calls.push_back("edit " + pointer.toString()); },
            [this](const Uuid& pointer) { calls.push_back("desk " + pointer.toString()); } } };
    std::vector<LibraryListRequest> requests;
    // The observable holds an optional, and an empty value is no request. Skipping it makes the
    // size of requests the number of prompts asked for.
    Subscription subscription = actions.request.observe([this](const std::optional<LibraryListRequest>& request) {
        if (request)
            requests.push_back(*request);
    });

    ActionsFixture()
    {
        // One call makes root along with the folder inside it, so root exists on disk before the
        // store is told of it.
        fs::create_directories(root / "watched");
        store->addRoot(root);
    }

    // Hands back the full path, so the call can stand as the argument of pointerID. The folder it
    // writes to must exist, since a file stream makes none. The stream is a temporary and closes
    // at the end of its statement, so the bytes are written out before the path is returned.
    fs::path write(const fs::path& relative, const std::string& bytes)
    {
        fs::path path = root / relative;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

TEST(LibraryDocumentActions, OpeningAWatchedFileRegistersItOnceAndOpensIt)
{
    ActionsFixture fixture;
    fixture.write("watched/inside.md", "# Inside\n");
    Uuid project = fixture.store->createProject("Work");
    fixture.store->addWatchedFolder(fixture.root / "watched", project, std::nullopt);
    Uuid watched = fixture.store->watchedFolderPointers().front();
    auto target = LibraryDocument::Target::folderFile(watched, "inside.md");

    // A file in a watched folder is named by the folder's pointer and a relative name. Opening it
    // has to give the file a pointer of its own, and that one lands in the selection.
    fixture.actions.open(target);
    ASSERT_TRUE(fixture.selection.get());
    Uuid first = *fixture.selection.get();
    EXPECT_NE(first, watched);
    EXPECT_EQ(fixture.store->location(first).url, fixture.root / "watched/inside.md");

    // Without this reset the check after the second open would pass on the value left by the
    // first. Getting the same pointer again shows that the file was not registered twice.
    fixture.selection.set(std::nullopt);
    fixture.actions.open(target);
    EXPECT_EQ(fixture.selection.get(), first);

    // A target that is already a pointer comes back unchanged.
    Uuid own = fixture.store->pointerID(fixture.write("own.md", "x"));
    EXPECT_EQ(fixture.actions.pointerID(LibraryDocument::Target::pointer(own)), own);
}

TEST(LibraryDocumentActions, AWatchedFileTheStoreRefusesOpensNothingAndIsLogged)
{
    ActionsFixture fixture;
    // Must exist before the call whose message it is to catch.
    LogCapture log;
    fixture.actions.open(LibraryDocument::Target::folderFile(Uuid::random(), "ghost.md"));
    EXPECT_FALSE(fixture.selection.get());
    EXPECT_TRUE(log.contains("Library change failed: "));
}

TEST(LibraryDocumentActions, ExportReadsAndDecodesTheFileBeforeAsking)
{
    ActionsFixture fixture;
    // UTF-16 little endian with a byte-order mark: "# Héllo".
    std::string bytes = "\xFF\xFE";
    // Writes the low byte of each unit first: é is 0x00E9 and becomes E9 00. The seven units make
    // 14 bytes, 16 with the mark.
    for (char16_t unit : std::u16string(u"# H\u00E9llo")) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    Uuid pointer = fixture.store->pointerID(fixture.write("wide.md", bytes));
    fixture.actions.menuActions().exportDocument(pointer, ExportFormat::pdf);
    ASSERT_EQ(fixture.requests.size(), 1u);
    auto* request = std::get_if<listrequest::Export>(&fixture.requests[0]);
    ASSERT_TRUE(request);
    // The request carries the decoded text in UTF-8 with the byte-order mark gone, so whoever
    // answers it need not read the file again.
    EXPECT_EQ(request->markdown, "# H\u00E9llo");
    EXPECT_EQ(request->identity, pointer.toString());
    EXPECT_EQ(request->format, ExportFormat::pdf);
    EXPECT_EQ(request->location.url, fixture.root / "wide.md");

    // A file that vanished never reaches the sheet.
    LogCapture log;
    fs::remove(fixture.root / "wide.md");
    fixture.actions.exportDocument(pointer, ExportFormat::html);
    EXPECT_EQ(fixture.requests.size(), 1u);
    EXPECT_TRUE(log.contains("Export read failed: "));
    // A pointer the store does not know asks for nothing either, so the count stays at the one
    // request from the export that worked.
    fixture.actions.exportDocument(Uuid::random(), ExportFormat::html);
    EXPECT_EQ(fixture.requests.size(), 1u);
}

TEST(LibraryDocumentActions, MenuCallbacksAskForTheirPrompts)
{
    ActionsFixture fixture;
    Uuid pointer = fixture.store->pointerID(fixture.write("a.md", "a"));
    auto menu = fixture.actions.menuActions();

    menu.quickLook(pointer);
    // No file belongs to this pointer, so there is nothing to show and no request. The eight menu
    // calls therefore leave seven requests, and the indices below follow the order of the calls.
    menu.quickLook(Uuid::random());
    TreeNode node;
    node.title = "Chapter";
    menu.rename(node);
    menu.newProject({ pointer }, "a");
    menu.locate(pointer, "a.md");
    menu.relink(pointer);
    menu.fileCommand(DocumentMenu::FileCommand::trash, pointer, "a.md", fixture.root.string());
    menu.removeFromLibrary({ Uuid::random(), { pointer }, "a.md" });
    ASSERT_EQ(fixture.requests.size(), 7u);

    EXPECT_EQ(std::get<listrequest::QuickLook>(fixture.requests[0]).file, fixture.root / "a.md");
    EXPECT_EQ(std::get<listrequest::RenameInProject>(fixture.requests[1]).text, "Chapter");
    EXPECT_EQ(std::get<listrequest::NewProject>(fixture.requests[2]).suggestedName, "a");
    EXPECT_EQ(std::get<listrequest::Locate>(fixture.requests[3]).name, "a.md");
    // From the menu the chooser has no start folder.
    EXPECT_EQ(std::get<listrequest::Relink>(fixture.requests[4]).folder, std::nullopt);
    const auto& command = std::get<listrequest::FileCommand>(fixture.requests[5]);
    EXPECT_EQ(command.kind, DocumentMenu::FileCommand::trash);
    EXPECT_EQ(command.folder, fixture.root);
    EXPECT_EQ(std::get<listrequest::RemoveFromLibrary>(fixture.requests[6]).removal.name, "a.md");
}

TEST(LibraryDocumentActions, RelinkFromTheLocationLineStartsInTheFolderOrFindsTheFile)
{
    ActionsFixture fixture;
    Uuid pointer = Uuid::random();
    LibraryDocument document;
    document.target = LibraryDocument::Target::pointer(pointer);
    document.name = "gone.md";

    // With its folder present, relinking asks for a chooser that starts there. With the folder
    // gone there is no place to start, so the second call asks to locate the file by its name
    // instead.
    fixture.actions.relink(document, fixture.root, /*folderExists=*/true);
    fixture.actions.relink(document, fixture.root / "gone", /*folderExists=*/false);
    // A file listed by a watched folder is not relinked, even though the folder is said to exist.
    // Three calls thus leave two requests.
    document.target = LibraryDocument::Target::folderFile(pointer, "x.md");
    fixture.actions.relink(document, fixture.root, true);
    ASSERT_EQ(fixture.requests.size(), 2u);
    EXPECT_EQ(std::get<listrequest::Relink>(fixture.requests[0]).folder, fixture.root);
    EXPECT_EQ(std::get<listrequest::Locate>(fixture.requests[1]).name, "gone.md");
}

TEST(LibraryDocumentActions, EditVariantsOpenForEditingAndSetFocusOrDesk)
{
    ActionsFixture fixture;
    // The store has no such pointer, yet open still selects it: a pointer target is taken as given
    // and not looked up first.
    Uuid pointer = Uuid::random();
    auto menu = fixture.actions.menuActions();
    menu.open(pointer);
    EXPECT_EQ(fixture.selection.get(), pointer);
    menu.editWithFocus(pointer);
    // The fallback is false, so true can only come from a stored value.
    EXPECT_TRUE(fixture.settings.boolValue("editor.focus", false));
    menu.writingDesk(pointer);
    menu.edit(pointer);
    std::string id = pointer.toString();
    EXPECT_EQ(fixture.calls, (std::vector<std::string> { "edit " + id, "desk " + id, "edit " + id, "edit " + id }));
    // Focus stays on for later edits.
    EXPECT_TRUE(fixture.settings.boolValue("editor.focus", false));
}

}
}
