#include "../../AppModel/tests/AppModelTestSupport.h"
#include "DocumentViewTestSupport.h"

#include <DocumentView/AppModelDocumentLibrary.h>
#include <FileCommands/FileCommands.h>
#include <FileCommands/StoreFileCommandLibrary.h>
#include <PlatformKit/UndoManager.h>

namespace ostrel {
namespace {

using namespace testing;
using Mode = WindowState::Mode;
using SaveKind = SaveState::Kind;

// The pane over the real application model, store and file commands, as the application composes
// them, with a document open in Split and edits that autosave does not write.
class FollowMoveTest : public ::testing::Test {
protected:
    FollowMoveTest()
    {
        fs::create_directories(root / "notes");
        fs::create_directories(root / "archive");
        std::ofstream(root / "notes" / "draft.md") << "# Draft\n";
        services.settings.setBool(DocumentDetail::autosaveKey, false);
        // The library watches the folder, so that it follows a move made there by another program.
        store->addRoot(root);
        store->addWatchedFolder(root, store->createProject("Notes"), std::nullopt);
        pointer = store->pointerID(root / "notes" / "draft.md");
        AppModel::Injected injected;
        injected.store = store;
        model = std::make_unique<AppModel>(services.services(), std::move(injected));
        EXPECT_TRUE(services.clock.runUntil([&] { return model->listings.get().size() == 1; }, 5s));
        AppModelDocumentLibrary::Hooks hooks;
        hooks.reconcile = [this](const std::set<Uuid>& pointers) { model->reconcile(pointers); };
        library = std::make_unique<AppModelDocumentLibrary>(*model, std::move(hooks));
        fileLibrary = std::make_unique<StoreFileCommandLibrary>(*store, model->history(), services.clock,
            StoreFileCommandLibrary::Hooks {
                [this](std::optional<std::set<Uuid>> pointers) { model->refreshAfterFileCommand(std::move(pointers)); },
                [this] { model->rescanFolders(); },
                [this] {
                    model->stopWatchingFolders();
                    model->watchFolders();
                } });
        commands = std::make_unique<FileCommands>(*fileLibrary, services.pool);

        DocumentDetail::Environment environment;
        environment.library = library.get();
        environment.session = &session;
        environment.settings = &services.settings;
        environment.clock = &services.clock;
        environment.pool = &services.pool;
        environment.openEditor = [this](FileLocation location, EditorFont font, double size, bool autosave, SharedText shown) {
            EditorSession::Environment editing;
            editing.clock = &services.clock;
            editing.pool = &services.pool;
            editing.scopes = &scopes;
            editing.makeSourceEditor = [this](const std::string& text, EditorFont, double) {
                auto made = std::make_unique<FakeSourceEditor>(text);
                editors.push_back(made.get());
                return made;
            };
            return EditorSession::open(std::move(location), font, size, autosave, std::move(editing), shown.shared());
        };
        pane = std::make_unique<DocumentDetail>(std::move(environment));
        pane->select(pointer);
        EXPECT_TRUE(services.clock.runUntil([&] { return pane->state.get().isLoaded(); }, 0s));
        pane->mode.set(Mode::split);
        EXPECT_TRUE(services.clock.runUntil([&] { return pane->editor.get() != nullptr; }, 0s));
        editors.back()->edit("# Draft\nmine\n");
    }
    ~FollowMoveTest() override
    {
        pane.reset();
        commands.reset();
        MainLoop::runPending();
    }

    template<class T>
    void run(Task<T> task)
    {
        std::optional<Outcome<T>> outcome;
        startDetached(std::move(task), [&](Outcome<T> result) { outcome.emplace(std::move(result)); });
        ASSERT_TRUE(services.clock.runUntil([&] { return outcome.has_value(); }, 0s));
        outcome->value();
    }
    EditorSession& editor() { return *pane->editor.get(); }
    // Lets `span` of time pass in short steps, the main loop and the workers running between them.
    void pass(Duration span)
    {
        for (auto left = span; left > Duration::zero(); left -= 50ms) {
            services.clock.runUntil([] { return false; }, 0s, 5ms);
            services.clock.advance(std::min<Duration>(left, 50ms));
        }
    }
    // Waits until the pane and its editor are at `url`, then lets the file watchers, the folder
    // scans and the reconcile passes have their say.
    void expectFollowed(const fs::path& url)
    {
        EXPECT_TRUE(services.clock.runUntil([&] {
            const auto* location = pane->state.get().loadedLocation();
            return location && location->url == url && pane->editor.get() && editor().url() == url;
        }, 10s)) << "still at " << editor().url();
        pass(3s);
        const auto* location = pane->state.get().loadedLocation();
        ASSERT_TRUE(location);
        EXPECT_EQ(location->url, url);
        EXPECT_EQ(location->displayName, url.filename().string());
        ASSERT_TRUE(pane->editor.get());
        EXPECT_EQ(editor().url(), url);
        EXPECT_EQ(editor().state().get(), SaveState::edited());
        const auto* banner = session.currentBanner();
        EXPECT_FALSE(banner && banner->kind == Banner::Kind::conflict);
    }
    // The library lists the pointer at `url` (it followed a move made by another program).
    void expectLibraryFollows(const fs::path& url)
    {
        EXPECT_TRUE(services.clock.runUntil([&] {
            auto found = model->paths.get().find(pointer);
            return found != model->paths.get().end() && found->second == url.string();
        }, 30s));
    }
    // The next save writes the edits at `url` and nothing anywhere else.
    void expectSavedAt(const fs::path& url, const std::string& text)
    {
        editors.back()->edit(text);
        run(editor().save(/*isExplicit=*/true));
        EXPECT_EQ(editor().state().get(), SaveState::saved());
        EXPECT_EQ(fileBytes(url), text);
        for (const auto& other : { root / "notes" / "draft.md", root / "notes" / "final.md", root / "archive" / "draft.md",
                 root / "drafts" / "draft.md" }) {
            if (other != url) {
                EXPECT_FALSE(fs::exists(other)) << other;
            }
        }
    }

    // After a command moved the file to `moved`: the editor follows it there and saves there
    // (`whileMoved` checks more at that point); the command undone, it follows the file back to where
    // it was and saves there.
    void expectFollowedThereAndBack(const fs::path& moved, const std::string& savedThere, const std::string& savedBack,
        const std::function<void()>& whileMoved = {})
    {
        expectFollowed(moved);
        expectSavedAt(moved, savedThere);
        if (whileMoved)
            whileMoved();
        editors.back()->edit("# Draft\nmine, before the undo\n");
        undo.undo();
        expectFollowed(root / "notes" / "draft.md");
        expectSavedAt(root / "notes" / "draft.md", savedBack);
    }

    ModelServices services;
    fs::path root = services.folder / "library";
    std::shared_ptr<LocalProjectStore> store = LocalProjectStore::openCreatingDirectory(services.folder / "store");
    Uuid pointer;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<AppModelDocumentLibrary> library;
    std::unique_ptr<StoreFileCommandLibrary> fileLibrary;
    std::unique_ptr<FileCommands> commands;
    ScopeManager scopes { 8, [](const fs::path&) { return true; }, [](const fs::path&) { } };
    FakeReader reader;
    ReaderSession session { reader };
    std::vector<FakeSourceEditor*> editors;
    std::unique_ptr<DocumentDetail> pane;
    UndoManager undo;
};

TEST_F(FollowMoveTest, RenameAndItsUndoTakeTheEditorAlong)
{
    run(commands->renameFile(pointer, "final", &undo));
    expectFollowedThereAndBack(root / "notes" / "final.md", "# Draft\nmine, renamed\n", "# Draft\nmine, named back\n",
        [&] { EXPECT_EQ(scopes.heldCount(), 1); });
}

TEST_F(FollowMoveTest, MoveToAndItsUndoTakeTheEditorAlong)
{
    run(commands->moveFile(pointer, root / "archive", /*keepBoth=*/false, &undo));
    expectFollowedThereAndBack(root / "archive" / "draft.md", "# Draft\nmine, archived\n", "# Draft\nmine, back\n");
}

TEST_F(FollowMoveTest, RenamingTheFolderTakesTheEditorAlong)
{
    run(commands->renameFolder(root / "notes", "drafts", &undo));
    expectFollowedThereAndBack(root / "drafts" / "draft.md", "# Draft\nmine, in drafts\n", "# Draft\nmine, in notes again\n");
}

TEST_F(FollowMoveTest, TheEditorFollowsIntoTheTrashAndBackOnUndo)
{
    run(commands->trashFile(pointer, &undo));
    const auto trashed = services.folder / "data" / "Trash" / "files" / "draft.md";
    expectFollowed(trashed);
    ASSERT_TRUE(session.currentBanner());
    EXPECT_EQ(session.currentBanner()->kind, Banner::Kind::inTrash);
    EXPECT_EQ(fileBytes(trashed), "# Draft\n");
    // Saving there is refused, and the pane says why again once its banner was dismissed.
    pane->dismissBanner();
    run(editor().save(/*isExplicit=*/true));
    EXPECT_EQ(editor().state().get(), SaveState::failed());
    ASSERT_TRUE(session.currentBanner());
    EXPECT_EQ(session.currentBanner()->kind, Banner::Kind::inTrash);
    EXPECT_EQ(fileBytes(trashed), "# Draft\n");

    undo.undo();
    expectFollowed(root / "notes" / "draft.md");
    EXPECT_FALSE(session.currentBanner());
    expectSavedAt(root / "notes" / "draft.md", "# Draft\nmine, out of the Trash\n");
    EXPECT_FALSE(fs::exists(trashed));
}

// The Trash banner's Relink… to a file outside the Trash: the banner goes with the new file, not
// once the library's state of the pointer caught up.
TEST_F(FollowMoveTest, ARelinkOutOfTheTrashTakesTheTrashBannerAway)
{
    run(commands->trashFile(pointer, &undo));
    const auto trashed = services.folder / "data" / "Trash" / "files" / "draft.md";
    expectFollowed(trashed);
    EXPECT_TRUE(services.clock.runUntil([&] {
        auto found = model->states.get().find(pointer);
        return found != model->states.get().end() && found->second == PointerState::inTrash;
    }, 10s));
    ASSERT_TRUE(session.currentBanner());
    ASSERT_EQ(session.currentBanner()->kind, Banner::Kind::inTrash);

    const auto outside = root / "archive" / "kept.md";
    std::ofstream(outside) << "# Draft\n";
    pane->picked({ DocumentDetail::PickRequest::Kind::relink, {}, pointer }, { outside });
    // Watched from the moment the window shows the new file.
    bool trashBannerShown = false;
    auto shown = session.banner().observe([&](const std::optional<Banner>& banner) {
        const auto* location = pane->state.get().loadedLocation();
        if (location && location->url == outside && banner && banner->kind == Banner::Kind::inTrash)
            trashBannerShown = true;
    });
    EXPECT_TRUE(services.clock.runUntil([&] {
        const auto* location = pane->state.get().loadedLocation();
        return location && location->url == outside;
    }, 10s));
    const auto* banner = session.currentBanner();
    EXPECT_FALSE(banner && banner->kind == Banner::Kind::inTrash);
    expectFollowed(outside);
    banner = session.currentBanner();
    EXPECT_FALSE(banner && banner->kind == Banner::Kind::inTrash);
    EXPECT_FALSE(trashBannerShown);
    EXPECT_FALSE(fs::exists(root / "notes" / "draft.md"));
}

TEST_F(FollowMoveTest, AMoveMadeElsewhereIsFollowedOnceTheLibraryFollowsIt)
{
    fs::rename(root / "notes" / "draft.md", root / "archive" / "draft.md");
    expectLibraryFollows(root / "archive" / "draft.md");
    expectFollowed(root / "archive" / "draft.md");
    expectSavedAt(root / "archive" / "draft.md", "# Draft\nmine, moved in a shell\n");
}

// A save writes the file anew, with a new identity; the library finds it by that one when it is
// moved in a shell or moved to the Trash afterwards.
TEST_F(FollowMoveTest, ASavedDocumentIsFollowedWhenItMovesLater)
{
    expectSavedAt(root / "notes" / "draft.md", "# Draft\nmine, saved\n");
    editors.back()->edit("# Draft\nmine, saved, and more\n");
    fs::rename(root / "notes" / "draft.md", root / "archive" / "draft.md");
    expectLibraryFollows(root / "archive" / "draft.md");
    expectFollowed(root / "archive" / "draft.md");

    run(commands->trashFile(pointer, &undo));
    const auto trashed = services.folder / "data" / "Trash" / "files" / "draft.md";
    expectFollowed(trashed);
    EXPECT_EQ(fileBytes(trashed), "# Draft\nmine, saved\n");
    undo.undo();
    expectFollowed(root / "archive" / "draft.md");
    expectSavedAt(root / "archive" / "draft.md", "# Draft\nmine, back\n");
}

}
}
namespace ostrel {
namespace {

// Gone from where it was and then written back as it was (the undo of a move to the Trash that
// the library did not follow): the conflict that its absence raised is over, the typing still
// unsaved.
TEST_F(FollowMoveTest, AFileThatComesBackAsItWasEndsTheConflict)
{
    const auto file = root / "notes" / "draft.md";
    fs::remove(file);
    EXPECT_TRUE(services.clock.runUntil([&] { return editor().state().get().kind == SaveKind::conflict; }, 5s));
    std::ofstream(file) << "# Draft\n";
    EXPECT_TRUE(services.clock.runUntil([&] { return editor().state().get().kind != SaveKind::conflict; }, 5s));
    pass(3s);
    EXPECT_EQ(editor().state().get(), SaveState::edited());
    EXPECT_EQ(editor().url(), file);
    expectSavedAt(file, "# Draft\nmine, back again\n");
}

// Moved by another program to where the library does not find it, and relinked by the person
// (the Locate sheet), then saved: a Move to Trash and its undo take the editor along.
TEST_F(FollowMoveTest, AfterARelinkTheTrashAndItsUndoTakeTheEditorAlong)
{
    const auto file = root / "notes" / "draft.md";
    const auto moved = root / "archive" / "draft.md";
    fs::copy_file(file, moved);
    fs::remove(file);
    EXPECT_TRUE(services.clock.runUntil([&] { return editor().state().get().kind == SaveKind::conflict; }, 5s));
    pass(3s);
    model->relink(pointer, moved, std::nullopt);
    expectFollowed(moved);
    // Saved there (written anew), then edited again.
    expectSavedAt(moved, "# Draft\nmine, relinked\n");
    editors.back()->edit("# Draft\nmine, relinked, and more\n");
    run(commands->trashFile(pointer, &undo));
    const auto trashed = services.folder / "data" / "Trash" / "files" / "draft.md";
    expectFollowed(trashed);
    undo.undo();
    expectFollowed(moved);
    EXPECT_FALSE(session.currentBanner());
    expectSavedAt(moved, "# Draft\nmine, out of the Trash\n");
}

}
}
