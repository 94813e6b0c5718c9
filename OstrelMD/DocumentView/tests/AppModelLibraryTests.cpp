#include "../../AppModel/tests/AppModelTestSupport.h"
#include "DocumentViewTestSupport.h"

#include <DocumentView/AppModelDocumentLibrary.h>

namespace ostrel {
namespace {

using namespace testing;

// The application model over a store on disk, with one document, a.md, in a granted folder.
struct OneDocumentModel {
    explicit OneDocumentModel(const std::vector<std::string>& folders = {})
    {
        fs::create_directories(root);
        for (const auto& folder : folders)
            fs::create_directories(root / folder);
        std::ofstream(root / "a.md") << "# A\n";
        store->addRoot(root);
        pointer = store->pointerID(root / "a.md");
        AppModel::Injected injected;
        injected.store = store;
        model = std::make_unique<AppModel>(services.services(), std::move(injected));
    }

    // The document pane over the model's library, as the window makes it.
    std::unique_ptr<DocumentDetail> paneOver(AppModelDocumentLibrary& library, ReaderSession& session)
    {
        DocumentDetail::Environment environment;
        environment.library = &library;
        environment.session = &session;
        environment.settings = &services.settings;
        environment.clock = &services.clock;
        environment.pool = &services.pool;
        return std::make_unique<DocumentDetail>(std::move(environment));
    }

    ModelServices services;
    fs::path root = services.folder / "library";
    std::shared_ptr<LocalProjectStore> store = LocalProjectStore::open(/*inMemory=*/true);
    Uuid pointer;
    std::unique_ptr<AppModel> model;
};

// The pane over the real application model: a shown document is read, current and recent.
TEST(AppModelDocumentLibraryTest, APaneOverTheModelRecordsWhatItShows)
{
    OneDocumentModel fixture;
    auto& services = fixture.services;
    const auto& root = fixture.root;
    const auto pointer = fixture.pointer;
    AppModel& model = *fixture.model;

    std::vector<std::set<Uuid>> reconciled;
    AppModelDocumentLibrary::Hooks hooks;
    hooks.reconcile = [&](const std::set<Uuid>& pointers) { reconciled.push_back(pointers); };
    AppModelDocumentLibrary library(model, std::move(hooks));
    FakeReader reader;
    ReaderSession session(reader);
    auto pane = fixture.paneOver(library, session);

    pane->select(pointer);
    ASSERT_TRUE(services.clock.runUntil([&] { return pane->state.get().isLoaded(); }, 0s));
    EXPECT_EQ(model.states.get().at(pointer), PointerState::current);
    ASSERT_FALSE(model.recents.get().empty());
    EXPECT_EQ(model.recents.get().front().pointerID, pointer);
    EXPECT_EQ(library.path(pointer), (root / "a.md").string());
    // Without the application's desks nothing is handed over.
    std::optional<bool> handedOver;
    startDetached(library.sendToDesk(nullptr), [&](Outcome<bool> outcome) { handedOver = outcome.value(); });
    ASSERT_TRUE(services.clock.runUntil([&] { return handedOver.has_value(); }, 0s));
    EXPECT_FALSE(*handedOver);

    fs::remove(root / "a.md");
    pane->select(std::nullopt);
    pane->select(pointer);
    ASSERT_TRUE(services.clock.runUntil([&] { return pane->state.get().kind == LoadState::Kind::missing; }, 0s));
    EXPECT_EQ(reconciled, (std::vector<std::set<Uuid>> { { pointer } }));
    pane.reset();
    MainLoop::runPending();
}

// A relink from the pane is the model's: the suggestion goes, and the paths every window follows
// hold the new place at once.
TEST(AppModelDocumentLibraryTest, ARelinkFromThePaneRefreshesTheModel)
{
    OneDocumentModel fixture({ "Archive" });
    const auto& root = fixture.root;
    const auto& store = fixture.store;
    const auto pointer = fixture.pointer;
    AppModel& model = *fixture.model;
    fs::rename(root / "a.md", root / "Archive" / "a.md");
    SearchMatch match;
    match.path = (root / "Archive" / "a.md").string();
    model.suggestions.set({ { pointer, { match } } });

    AppModelDocumentLibrary library(model);
    library.relink(pointer, root / "Archive" / "a.md");
    EXPECT_EQ(store->location(pointer).url, root / "Archive" / "a.md");
    EXPECT_FALSE(model.suggestions.get().contains(pointer));
    EXPECT_EQ(library.path(pointer), (root / "Archive" / "a.md").string());
    MainLoop::runPending();
}

// The pane's Relink of a suggestion that is another document's file: the model refuses, the pane
// says why and still shows the missing document, which keeps its place.
TEST(AppModelDocumentLibraryTest, ThePaneSaysWhyARelinkToAnotherDocumentsFileIsRefused)
{
    OneDocumentModel fixture({ "Other" });
    auto& services = fixture.services;
    const auto& root = fixture.root;
    const auto& store = fixture.store;
    AppModel& model = *fixture.model;
    std::ofstream(root / "Other" / "b.md") << "# B\n";
    const auto missing = store->pointerID(root / "Other" / "b.md");
    fs::remove(root / "Other" / "b.md");
    SearchMatch match;
    match.path = (root / "a.md").string();
    model.suggestions.set({ { missing, { match } } });

    AppModelDocumentLibrary library(model);
    FakeReader reader;
    ReaderSession session(reader);
    auto pane = fixture.paneOver(library, session);
    pane->select(missing);
    ASSERT_TRUE(services.clock.runUntil([&] { return pane->state.get().kind == LoadState::Kind::missing; }, 0s));

    pane->relinkToSuggestion(match);
    ASSERT_TRUE(pane->relinkFailure.get().has_value());
    EXPECT_NE(pane->relinkFailure.get()->find("\u201cb.md\u201d was not relinked"), std::string::npos);
    EXPECT_EQ(pane->state.get().kind, LoadState::Kind::missing);
    EXPECT_EQ(store->paths().at(missing), (root / "Other" / "b.md").string());
    EXPECT_EQ(store->paths().at(fixture.pointer), (root / "a.md").string());
    pane.reset();
    MainLoop::runPending();
}

}
}
