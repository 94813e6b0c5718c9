/*
 * Drives reader windows over the real model, an in-memory library and a history store, and checks
 * what each window selects, publishes, stores and asks. Tests change a window's observable values
 * or call the commands it publishes in focusedValues, then read the values that follow from them.
 * Windows made by one fixture share the model, the settings and the restoration records, so the
 * tests can also check what one window leaves for another, such as the saved scene or the answer
 * to the default-app question.
 */
#include "../../AppModel/tests/AppModelTestSupport.h"

#include <Shell/ReaderWindowController.h>

#include <Focus/FocusedAction.h>
#include "NoLaunchSheets.h"

#include <HistoryKit/HistoryStore.h>
#include <PlatformKit/Logger.h>
#include <ProjectKit/LocalProjectStore.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace ostrel {
namespace {

using namespace testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Mode = WindowState::Mode;
using Sidebar = ReaderSceneState::Sidebar;

// A real library store with a few files, the real model over it, and windows made the way the
// application makes them.
struct ControllerFixture : ::testing::Test {
    // The files are written before the root is added and before their pointers are asked for, so
    // the store finds them on disk.
    ControllerFixture()
    {
        fs::create_directories(root);
        // Each stream is a temporary that closes at the end of its statement, so the text has
        // reached the file before the store looks at it.
        for (const char* name : { "a.md", "b.md", "c.md" })
            std::ofstream(root / name) << "# " << name << "\n";
        store = LocalProjectStore::open(/*inMemory=*/true);
        store->addRoot(root);
        a = store->pointerID(root / "a.md");
        b = store->pointerID(root / "b.md");
        c = store->pointerID(root / "c.md");
        history = std::make_shared<HistoryStore>(services.folder / "history");
        AppModel::Injected injected;
        // The fixture keeps its own shared pointers to the store and the history, so tests look at
        // the same objects the model works on.
        injected.store = store;
        injected.history = history;
        model = std::make_unique<AppModel>(services.services(), std::move(injected));
        project = *model->createProject("Notes", nullptr);
    }

    // The model goes first, and what it left on the main loop then runs while the services, store
    // and history it may need still exist.
    ~ControllerFixture() override
    {
        model.reset();
        MainLoop::runPending();
    }

    // The ports read the fixture's fields when they are called, not when the window is made. A
    // test can therefore change isDefault, handler or makeDefaultWorks later, and the window sees
    // the new value the next time it asks.
    std::unique_ptr<ReaderWindowController> makeWindow(std::optional<Uuid> documentID = std::nullopt,
        std::optional<WindowRestoration::Record> restored = std::nullopt)
    {
        ReaderWindowPorts ports { *model, [this](std::optional<Uuid> id) { opened.push_back(id); },
            [this] { return isDefault; }, [this] { return handler; },
            [this] {
                // Counted before the answer is given, so a request that fails is counted as well.
                ++makeDefaultRequests;
                return makeDefaultWorks;
            },
            &restoration };
        return std::make_unique<ReaderWindowController>(environment, std::move(ports), documentID, std::move(restored));
    }

    // Declared first because the library folder, the window environment and the restoration below
    // are all built from it.
    ModelServices services;
    fs::path root = services.folder / "library";
    std::shared_ptr<LocalProjectStore> store;
    std::shared_ptr<HistoryStore> history;
    std::unique_ptr<AppModel> model;
    Uuid a, b, c, project;
    LaunchFlags flags;
    NoLaunchSheets sheets;
    // Built from the flags and sheets declared just above, so they have to stay in front of it.
    ReaderWindowEnvironment environment { services.clock, flags, sheets, [] { return false; }, [] { } };
    WindowRestoration restoration { services.settings };
    std::vector<std::optional<Uuid>> opened;
    bool isDefault = true;
    std::optional<std::string> handler;
    bool makeDefaultWorks = true;
    int makeDefaultRequests = 0;
};

// Gives one window values that differ from the defaults and has the user close another. Only the
// first may leave a record, and a window made from that record must show the same values.
TEST_F(ControllerFixture, AWindowComesBackWithItsSelectionAndValuesUnlessTheUserClosedIt)
{
    // The ids are kept outside the block because the windows they belong to are gone when the
    // records are read.
    Uuid kept, closed;
    {
        auto window = makeWindow(a);
        window->appeared();
        window->setColumnVisibility(ReaderWindowController::ColumnVisibility::detailOnly);
        window->outlineShown().set(false);
        window->mode().set(Mode::split);
        window->documentID().set(b);
        kept = window->restorationID();
        auto other = makeWindow(c);
        other->appeared();
        closed = other->restorationID();
        // This call is what takes the record away. Being destroyed is not enough, as the first
        // window shows.
        other->closedByUser();
        // Quitting destroys the first window without closing it.
    }
    // A second object over the same settings stands for the next launch, so what it returns must
    // have been stored and not merely remembered.
    WindowRestoration later(services.settings);
    auto records = later.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].window, kept);
    EXPECT_EQ(records[0].selection, b);
    EXPECT_EQ(records[0].scene, (ReaderSceneState { Sidebar::hidden, false, Mode::split }));

    // No document is passed, so the selection checked below can only come from the record.
    auto restored = makeWindow(std::nullopt, records[0]);
    restored->appeared();
    EXPECT_EQ(restored->documentID().get(), b);
    EXPECT_EQ(restored->columnVisibility().get(), ReaderWindowController::ColumnVisibility::detailOnly);
    EXPECT_FALSE(restored->outlineShown().get());
    EXPECT_EQ(restored->mode().get(), Mode::split);
    EXPECT_EQ(restored->history().back.size(), 0u) << "a restored window starts with an empty history";

    // Made without a record, this window must not pick up the values another window stored.
    auto fresh = makeWindow();
    EXPECT_EQ(fresh->sceneState(), ReaderSceneState {}) << "a new window starts shown, outline wanted, read";
    EXPECT_EQ(fresh->documentID().get(), std::nullopt);
}

// An unreadable window id drops its whole record, while an unreadable value costs only that value:
// of the two ids listed, one record remains, with no selection and the default scene.
TEST_F(ControllerFixture, StoredValuesThatCannotBeReadFallToTheirDefaults)
{
    auto window = Uuid::random();
    services.settings.setStringList(WindowRestoration::windowsKey, { "not-an-id", window.toString() });
    auto prefix = "windows." + window.toString() + ".";
    services.settings.setString(prefix + "selection", "garbage");
    services.settings.setString(prefix + std::string(ReaderSceneState::sidebarKey), "sideways");
    services.settings.setString(prefix + std::string(ReaderSceneState::modeKey), "READ");
    auto records = restoration.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].selection, std::nullopt);
    EXPECT_EQ(records[0].scene, ReaderSceneState {});
}

// Saves two windows more than the limit. The two oldest, at index 0 and 1, make room, so the list
// now starts with index 2.
TEST_F(ControllerFixture, OnlyTheNewestWindowsAreKeptForRestoring)
{
    std::vector<Uuid> windows;
    for (std::size_t index = 0; index < WindowRestoration::maximumWindows + 2; ++index) {
        windows.push_back(Uuid::random());
        restoration.save({ windows.back(), a, {} });
    }
    auto records = restoration.records();
    ASSERT_EQ(records.size(), WindowRestoration::maximumWindows);
    EXPECT_EQ(records.front().window, windows[2]);
    // Dropping a record also removes its stored values, so old windows leave no keys behind in the
    // settings.
    EXPECT_FALSE(services.settings.contains("windows." + windows[0].toString() + ".selection"));
}

// Hiding or showing the column writes the stored value. In the compact layout, choosing a document
// moves to the detail column, while a window opened on Home starts with the sidebar.
TEST_F(ControllerFixture, TheSidebarsVisibilityFollowsTheStoredValueAndTheCompactColumnTheSelection)
{
    using Visibility = ReaderWindowController::ColumnVisibility;
    using Column = ReaderWindowController::Column;
    auto home = makeWindow();
    home->appeared();
    EXPECT_EQ(home->columnVisibility().get(), Visibility::all);
    EXPECT_EQ(home->compactColumn().get(), Column::sidebar);
    home->setColumnVisibility(Visibility::detailOnly);
    EXPECT_EQ(home->storedSidebar().get(), Sidebar::hidden);
    home->setColumnVisibility(Visibility::all);
    EXPECT_EQ(home->storedSidebar().get(), Sidebar::shown);
    home->documentID().set(a);
    EXPECT_EQ(home->compactColumn().get(), Column::detail);
    home->documentID().set(std::nullopt);
    EXPECT_EQ(home->compactColumn().get(), Column::detail) << "going back to Home leaves the compact column";

    auto document = makeWindow(a);
    document->appeared();
    EXPECT_EQ(document->compactColumn().get(), Column::detail);
}

// The five document commands come and go together with the kind of selection, while the commands
// of the window itself stay.
TEST_F(ControllerFixture, DocumentCommandsArePublishedOnlyWhileADocumentIsSelected)
{
    auto window = makeWindow();
    window->appeared();
    const std::vector<FocusedKey> documentKeys { FocusedKey::reloadDocument, FocusedKey::exportDocument,
        FocusedKey::versionHistory, FocusedKey::nameCurrentVersion, FocusedKey::documentFileCommand };
    // Selects the id, then counts how many of the five keys are present; each contains() adds 0 or
    // 1. A result between 0 and 5 would mean that the commands are not published as one set.
    auto published = [&](const std::optional<Uuid>& selection) {
        window->documentID().set(selection);
        int count = 0;
        for (auto key : documentKeys)
            count += window->focusedValues().contains(key);
        return count;
    };
    EXPECT_EQ(published(std::nullopt), 0) << "Home";
    EXPECT_EQ(published(LibraryScope::homeID()), 0) << "the Home row";
    EXPECT_EQ(published(project), 0) << "a project";
    EXPECT_EQ(published(a), 5) << "a document";
    EXPECT_EQ(published(Uuid::random()), 5) << "an id that names nothing gets the document view";
    // Comes back from a document, which shows that the commands are withdrawn again and not merely
    // missing at the start.
    EXPECT_EQ(published(project), 0);
    // A project is still selected here, so these keys do not depend on a document.
    for (auto key : { FocusedKey::openFile, FocusedKey::newFile, FocusedKey::addFolder, FocusedKey::convertWord,
             FocusedKey::openFromGitHub, FocusedKey::outlineShown, FocusedKey::history })
        EXPECT_TRUE(window->focusedValues().contains(key)) << focusedKeyName(key);
}

// A command reaches the pane as a change of an observable value, so each call has to store
// something new even when the user asks for the same thing twice.
TEST_F(ControllerFixture, EveryCommandStoresAFreshToken)
{
    auto window = makeWindow(a);
    window->appeared();
    const auto& values = window->focusedValues();
    (*values.get<FocusedCallback>(FocusedKey::reloadDocument))();
    (*values.get<FocusedCallback>(FocusedKey::reloadDocument))();
    // The token rises by one with each call, so two calls take a new window from 0 to 2.
    EXPECT_EQ(window->reloadToken().get(), 2);

    std::vector<ExportCommand> exports;
    // The observer dereferences what it gets, so it expects a command, not an empty value, with
    // each change.
    auto watch = window->exportCommand().observe([&](const std::optional<ExportCommand>& command) { exports.push_back(*command); });
    const auto& exportAction = *values.get<std::function<void(std::optional<ExportFormat>)>>(FocusedKey::exportDocument);
    exportAction(ExportFormat::pdf);
    exportAction(ExportFormat::pdf);
    // An export without a format is a valid command too, and it arrives with the format still
    // empty.
    exportAction(std::nullopt);
    ASSERT_EQ(exports.size(), 3u) << "two exports as PDF in a row both reach the pane";
    EXPECT_NE(exports[0].id, exports[1].id);
    EXPECT_EQ(exports[1].format, ExportFormat::pdf);
    EXPECT_EQ(exports[2].format, std::nullopt);

    int histories = 0, names = 0;
    auto historyWatch = window->historyCommand().observe([&](const std::optional<Uuid>&) { ++histories; });
    auto nameWatch = window->nameVersionCommand().observe([&](const std::optional<Uuid>&) { ++names; });
    // Each command runs twice, and both observers must count 2. A repeated value that did not
    // count as a change would leave them at 1.
    for (int round = 0; round < 2; ++round) {
        (*values.get<FocusedCallback>(FocusedKey::versionHistory))();
        (*values.get<FocusedCallback>(FocusedKey::nameCurrentVersion))();
    }
    EXPECT_EQ(histories, 2);
    EXPECT_EQ(names, 2);

    window->documentID().set(std::nullopt);
    // Called directly, because without a document the published command is gone.
    window->reload();
    EXPECT_EQ(window->reloadToken().get(), 2) << "without a document the command does nothing";
}

// A rename request carries the pointer, name and folder of the selected file, and exists only when
// the model knows a local path for the selection.
TEST_F(ControllerFixture, FileCommandsActOnTheSelectedLocalFileOnly)
{
    auto window = makeWindow();
    window->appeared();
    // Clears the last request first, so what is returned comes from this call alone. The result is
    // empty both when the command is not published and when it is published but makes no request.
    auto request = [&](const std::optional<Uuid>& selection) {
        window->fileRequest().set(std::nullopt);
        window->documentID().set(selection);
        if (const auto* action = window->focusedValues().get<std::function<void(FileCommandRequest::Kind)>>(FocusedKey::documentFileCommand))
            (*action)(FileCommandRequest::Kind::rename());
        return window->fileRequest().get();
    };

    auto renamed = request(a);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->kind, FileCommandRequest::Kind::rename());
    EXPECT_EQ(renamed->pointer, a);
    EXPECT_EQ(renamed->name, "a.md");
    EXPECT_EQ(renamed->folder, root);
    // The first request was copied out, so it can be compared with a second one made for the same
    // file.
    EXPECT_NE(request(a)->id, renamed->id) << "every request is new";

    EXPECT_EQ(request(Uuid::random()), std::nullopt) << "a document whose path the model does not know";

    RepoFile remote;
    remote.owner = "octo";
    remote.repo = "notes";
    remote.path = "plan.md";
    auto github = model->openGitHubFile(remote);
    ASSERT_TRUE(github);
    EXPECT_EQ(request(*github), std::nullopt) << "GitHub documents have no file commands";
    // The document is still selected here, so the missing request comes from the kind of file and
    // not from a missing selection.
    EXPECT_TRUE(window->focusedValues().contains(FocusedKey::reloadDocument)) << "but reload still acts";
}

// The session can be handed over before any document is chosen. The window holds on to it and
// publishes it once one is selected, then withdraws it on a project.
TEST_F(ControllerFixture, TheReaderSessionIsPublishedOnlyWithADocument)
{
    auto window = makeWindow();
    int steps = 0;
    window->setReaderFind(ReaderFind { std::string("session"), nullptr, [&] { ++steps; }, nullptr, nullptr, nullptr });
    EXPECT_FALSE(window->focusedValues().contains(FocusedKey::readerSession));
    window->documentID().set(a);
    const auto* find = window->focusedValues().get<ReaderFind>(FocusedKey::readerSession);
    ASSERT_TRUE(find);
    // Calls through the published value, so the counter shows that it is the same session that was
    // handed in.
    find->findNext();
    EXPECT_EQ(steps, 1);
    window->documentID().set(project);
    EXPECT_FALSE(window->focusedValues().contains(FocusedKey::readerSession));
}

// Separates the wanted value, which belongs to the window, from what is shown, which also needs a
// document. The second half covers a window too narrow for the column, where the same command
// works the outline over the document.
TEST_F(ControllerFixture, TheOutlineIsWantedPerWindowButShownOnlyWithADocument)
{
    auto window = makeWindow();
    window->appeared();
    EXPECT_FALSE(window->inspectorShown());
    const auto* binding = window->focusedValues().get<FocusedBinding<bool>>(FocusedKey::outlineShown);
    ASSERT_TRUE(binding);
    // Off and on again leaves the outline wanted, which is why it appears as soon as a document is
    // selected below.
    binding->set(false);
    binding->set(true);
    EXPECT_FALSE(window->inspectorShown()) << "toggling without a document changes only the wanted value";
    window->documentID().set(a);
    EXPECT_TRUE(window->inspectorShown());
    window->outlineShown().set(false);
    EXPECT_FALSE(window->inspectorShown());

    // Where the column has no room, the command stands for the outline over the document: it
    // opens and closes that one and leaves the column's wanted value as it was.
    window->window().outlineFits().set(false);
    // The binding now reads the state of the outline over the document, which has not been opened
    // yet.
    EXPECT_FALSE(binding->get());
    binding->set(true);
    EXPECT_TRUE(binding->get());
    EXPECT_TRUE(window->window().outlineOver().get());
    EXPECT_FALSE(window->outlineShown().get());
    // Closed from the window's side and not through the command, yet the binding has to follow.
    window->window().closeOutlineOver();
    EXPECT_FALSE(binding->get());
    // Opened once more so that the change of width below has an outline to take away.
    binding->set(true);
    // Wide enough again, the column stands for it, and the one over the document goes.
    window->window().outlineFits().set(true);
    EXPECT_FALSE(window->window().outlineOver().get());
    // Back to the column's own wanted value, which has been false since it was switched off above;
    // the narrow phase did not touch it.
    EXPECT_FALSE(binding->get());
    binding->set(true);
    EXPECT_TRUE(window->inspectorShown());
}

// The two flags of HistorySteps say whether Back and Forward lead anywhere. Going a, b, Back gives
// { false, true }, and Forward returns to b.
TEST_F(ControllerFixture, BackAndForwardFollowTheSelections)
{
    auto window = makeWindow(a);
    window->appeared();
    auto steps = [&] { return window->steps().get(); };
    EXPECT_EQ(steps(), (HistorySteps { false, false }));
    window->documentID().set(b);
    EXPECT_EQ(steps(), (HistorySteps { true, false }));
    window->stepHistory(NavigationStep::back);
    EXPECT_EQ(window->documentID().get(), a);
    EXPECT_EQ(steps(), (HistorySteps { false, true }));
    // Fetched after the step, so its flags describe the present state; both ways of stepping act
    // on the same history.
    const auto* command = window->focusedValues().get<HistoryCommand>(FocusedKey::history);
    ASSERT_TRUE(command);
    EXPECT_FALSE(command->canGoBack);
    EXPECT_TRUE(command->canGoForward);
    command->step(NavigationStep::forward);
    EXPECT_EQ(window->documentID().get(), b);
    // Back to a leaves b on the Forward side, so the visit to c has something to clear.
    window->stepHistory(NavigationStep::back);
    window->documentID().set(c);
    EXPECT_EQ(steps(), (HistorySteps { true, false })) << "a new selection clears Forward";
}

// The window starts with no selection at all, but the history records that as the Home id, so Back
// selects the Home row and not an empty value.
TEST_F(ControllerFixture, AWindowOpenedOnHomeGoesBackToHome)
{
    auto window = makeWindow();
    window->appeared();
    window->documentID().set(a);
    window->stepHistory(NavigationStep::back);
    EXPECT_EQ(window->documentID().get(), LibraryScope::homeID());
    EXPECT_EQ(window->scope(), LibraryScope::home());
    EXPECT_EQ(window->reveal().get(), a) << "the list shows where the user came from";
}

// The visits are project, a, b. The first Back lands on a, a document, and reveals nothing; the
// second lands on the project's list and reveals a, the document just left.
TEST_F(ControllerFixture, StepsRevealTheDocumentLeftOnlyWhenLandingOnAList)
{
    auto window = makeWindow(project);
    window->appeared();
    window->documentID().set(a);
    window->documentID().set(b);
    window->stepHistory(NavigationStep::back);
    EXPECT_EQ(window->reveal().get(), std::nullopt) << "back onto a document";
    window->stepHistory(NavigationStep::back);
    EXPECT_EQ(window->documentID().get(), project);
    EXPECT_EQ(window->reveal().get(), a);
    window->documentID().set(c);
    EXPECT_EQ(window->reveal().get(), std::nullopt) << "a new visit clears it";
}

// The random id belongs to nothing in the library. Back drops such an entry and looks further, and
// the dropped entry does not turn up under Forward either.
TEST_F(ControllerFixture, BackSkipsEntriesThatNoLongerNameAnything)
{
    auto gone = Uuid::random();
    auto window = makeWindow(gone);
    window->appeared();
    window->documentID().set(a);
    window->stepHistory(NavigationStep::back);
    EXPECT_EQ(window->documentID().get(), a) << "the only entry was gone: Back does nothing";
    EXPECT_EQ(window->steps().get(), (HistorySteps { false, false }));

    // The Back list is now a, b, gone with c shown, so the step drops the last entry and lands on
    // b.
    window->documentID().set(b);
    window->documentID().set(gone);
    window->documentID().set(c);
    window->stepHistory(NavigationStep::back);
    EXPECT_EQ(window->documentID().get(), b) << "the removed entry is skipped";
}

// The visits are a, gone, a. Once the dead entry is dropped, the next one is the document already
// on screen; stepping to it would change nothing, so it is passed over and no step remains.
TEST_F(ControllerFixture, BackPassesOverTheDocumentAlreadyShown)
{
    auto gone = Uuid::random();
    auto window = makeWindow(a);
    window->appeared();
    window->documentID().set(gone);
    window->documentID().set(a);
    window->stepHistory(NavigationStep::back);
    EXPECT_EQ(window->documentID().get(), a);
    EXPECT_EQ(window->steps().get(), (HistorySteps { false, false })) << "no step lands on the shown document";
}

// Works on the history value alone, without a window. Visiting 150 ids goes past the limit, so the
// oldest entries are dropped.
TEST_F(ControllerFixture, EachHistoryListKeepsTheNewestHundred)
{
    NavigationHistory history;
    for (int index = 0; index < 150; ++index)
        history.visit(Uuid::random());
    EXPECT_EQ(history.back.size(), NavigationHistory::limit);
    // A visit to the current entry returns false and adds no step, while an empty selection counts
    // as a move to Home.
    EXPECT_FALSE(history.visit(history.current));
    EXPECT_TRUE(history.visit(std::nullopt));
    EXPECT_EQ(history.current, LibraryScope::homeID());
}

// The size stops at its upper bound: from 27, two steps end at 28.
TEST_F(ControllerFixture, LargerRaisesTheFontSizeUpTo28)
{
    auto window = makeWindow();
    window->largerText();
    // Nothing was stored before, so the step starts from the window's default size. The 0 here is
    // only what the reading would give if the step had stored nothing.
    EXPECT_EQ(services.settings.doubleValue(ReaderWindowController::fontSizeKey, 0), 17);
    services.settings.setDouble(ReaderWindowController::fontSizeKey, 27);
    window->largerText();
    window->largerText();
    EXPECT_EQ(services.settings.doubleValue(ReaderWindowController::fontSizeKey, 0), 28);
}

// The banner needs two things: another app opens Markdown files, and the question has not been
// answered. The answer is a shared setting, while whether the app is the default is something each
// window finds out when it refreshes.
TEST_F(ControllerFixture, TheDefaultAppBannerAsksOnceForEveryWindow)
{
    struct Case {
        std::optional<std::string> handler;
        const char* text;
    };
    // No known handler gives the general sentence. A handler's name is used as it stands, except
    // that an ending of ".app" is cut off.
    const Case cases[] = {
        { std::nullopt, "Ostrel MD is not the app that opens Markdown files." },
        { "Text Editor", "Markdown files open in Text Editor." },
        { "Typora.app", "Markdown files open in Typora." },
    };
    for (const auto& entry : cases)
        EXPECT_EQ(defaultAppBannerText(entry.handler), entry.text);

    auto first = makeWindow();
    EXPECT_EQ(first->defaultAppBanner(), std::nullopt) << "hidden until the first refresh";
    // The first window already exists, but it asks through its ports when it appears, so it gets
    // these new values.
    isDefault = false;
    handler = "Text Editor";
    first->appeared();
    auto second = makeWindow();
    second->appeared();
    ASSERT_TRUE(first->defaultAppBanner());
    EXPECT_EQ(first->defaultAppBanner()->text, "Markdown files open in Text Editor.");
    first->notNow();
    EXPECT_EQ(first->defaultAppBanner(), std::nullopt);
    EXPECT_EQ(second->defaultAppBanner(), std::nullopt) << "Not Now answers for every window";
    EXPECT_EQ(makeWindow()->defaultAppBanner(), std::nullopt);

    // Takes the stored answer away so that the question is open again for the next step.
    services.settings.remove(ReaderWindowController::defaultAppAskedKey);
    makeDefaultWorks = false;
    second->makeDefault();
    EXPECT_EQ(makeDefaultRequests, 1);
    EXPECT_FALSE(second->isDefaultApp().get()) << "a failed request leaves the answer it gave";
    EXPECT_EQ(second->defaultAppBanner(), std::nullopt) << "and the question is not asked again";

    // Open again as well, so the banner can stay hidden only because the refreshed answer says the
    // app is the default.
    services.settings.remove(ReaderWindowController::defaultAppAskedKey);
    isDefault = true;
    second->setScenePhase(ReaderWindowController::ScenePhase::active);
    EXPECT_EQ(second->defaultAppBanner(), std::nullopt) << "becoming active refreshes the answer";
}

// Opening a new file gives it a pointer, selects it, switches to edit mode and records its first
// version under the source created.
TEST_F(ControllerFixture, ANewFileJoinsTheLibraryWithOneCreatedVersionAndOpensForEditing)
{
    auto window = makeWindow();
    window->appeared();
    auto url = root / "Untitled.md";
    std::ofstream(url) << "\n";
    window->openNewFile(url);
    auto pointer = window->documentID().get();
    ASSERT_TRUE(pointer);
    EXPECT_EQ(store->pointerID(url), *pointer);
    EXPECT_EQ(window->mode().get(), Mode::edit);
    EXPECT_EQ(window->selectedDocument(), pointer);
    // The version may be written after openNewFile has returned, so the test waits for it to
    // appear before counting.
    ASSERT_TRUE(services.clock.runUntil([&] { return !history->versions(*pointer).empty(); }, 0s));
    auto versions = history->versions(*pointer);
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0].source, VersionSource::created);
    EXPECT_EQ(versions[0].fileName, "Untitled.md");
    // The version must hold the file's content as it was on disk, here a single line break.
    EXPECT_EQ(history->data(versions[0]), "\n");
}

// The relative path is refused. The window starts on a, so the checks can tell that neither the
// selection nor the mode was changed on the way to the failure.
TEST_F(ControllerFixture, ANewFileTheStoreRefusesIsLoggedAndShowsNothing)
{
    auto window = makeWindow(a);
    window->appeared();
    LogCapture log;
    window->openNewFile("relative/Untitled.md");
    EXPECT_TRUE(log.contains("Could not open the new file: ")) << ::testing::PrintToString(log.messages());
    EXPECT_EQ(window->documentID().get(), a);
    EXPECT_EQ(window->mode().get(), Mode::read);
}

// Only the change to active makes the model look again. Setting the same phase twice leaves its
// time stamp as it was.
TEST_F(ControllerFixture, ComingToTheFrontHasTheModelLookForMissingFilesAgain)
{
    auto window = makeWindow();
    window->appeared();
    window->setScenePhase(ReaderWindowController::ScenePhase::active);
    auto before = model->missingFollowedAt;
    window->setScenePhase(ReaderWindowController::ScenePhase::active);
    EXPECT_EQ(model->missingFollowedAt, before) << "staying active asks nothing";
    window->setScenePhase(ReaderWindowController::ScenePhase::inactive);
    // The clock is virtual and has to be moved by hand. Without this, a new look would leave the
    // same time as before.
    services.clock.advance(601s);
    window->setScenePhase(ReaderWindowController::ScenePhase::active);
    EXPECT_NE(model->missingFollowedAt, before);
}

// show() sets the document and the mode together, while showDocument() changes only the document,
// so edit mode carries over from a to b.
TEST_F(ControllerFixture, ShowSelectsAPointerInAModeThatStaysForTheNextDocument)
{
    auto window = makeWindow(project);
    window->appeared();
    window->show(a, Mode::edit);
    EXPECT_EQ(window->documentID().get(), a);
    EXPECT_EQ(window->mode().get(), Mode::edit);
    window->showDocument(b);
    EXPECT_EQ(window->mode().get(), Mode::edit);
}

}
}
