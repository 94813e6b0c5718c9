#include "../../AppModel/tests/AppModelTestSupport.h"
#include "DocumentViewTestSupport.h"

#include <DocumentView/AppModelDocumentLibrary.h>

namespace ostrel {
namespace {

using namespace testing;

// The pane over the real application model: a shown document is read, current and recent.
TEST(AppModelDocumentLibraryTest, APaneOverTheModelRecordsWhatItShows)
{
    ModelServices services;
    auto root = services.folder / "library";
    fs::create_directories(root);
    std::ofstream(root / "a.md") << "# A\n";
    std::shared_ptr<LocalProjectStore> store = LocalProjectStore::open(/*inMemory=*/true);
    store->addRoot(root);
    auto pointer = store->pointerID(root / "a.md");
    AppModel::Injected injected;
    injected.store = store;
    AppModel model(services.services(), std::move(injected));

    std::vector<std::set<Uuid>> reconciled;
    AppModelDocumentLibrary::Hooks hooks;
    hooks.reconcile = [&](const std::set<Uuid>& pointers) { reconciled.push_back(pointers); };
    AppModelDocumentLibrary library(model, std::move(hooks));
    FakeReader reader;
    ReaderSession session(reader);
    DocumentDetail::Environment environment;
    environment.library = &library;
    environment.session = &session;
    environment.settings = &services.settings;
    environment.clock = &services.clock;
    environment.pool = &services.pool;
    auto pane = std::make_unique<DocumentDetail>(std::move(environment));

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
    ModelServices services;
    auto root = services.folder / "library";
    fs::create_directories(root / "Archive");
    std::ofstream(root / "a.md") << "# A\n";
    std::shared_ptr<LocalProjectStore> store = LocalProjectStore::open(/*inMemory=*/true);
    store->addRoot(root);
    auto pointer = store->pointerID(root / "a.md");
    AppModel::Injected injected;
    injected.store = store;
    AppModel model(services.services(), std::move(injected));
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

}
}
