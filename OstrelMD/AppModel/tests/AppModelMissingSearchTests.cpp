/*
 * Checks the search for documents whose file has vanished, both the automatic one that fills
 * `suggestions` and the one a caller starts with findMatches(). For the automatic search a test
 * lets the first pass finish, removes files, calls reconcile() and waits for the second pass and
 * then for the suggestions. For the other it starts the task detached and turns the loop until the
 * outcome arrives. In both, a document is found again by a copy elsewhere that has the same text.
 */
#include "LibrarySyncTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ostrel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using MissingSearchTest = testing::LibrarySyncTest;

// A folder of many documents vanishes: every one gets its search, a few at a time.
TEST_F(MissingSearchTest, ManyMissingDocumentsAllGetTheirSuggestions)
{
    // More than the searches that may walk at once.
    constexpr int kDocuments = 5;
    // Each note has a text of its own, such as "note 3", so a copy can be matched to one document
    // and not to its neighbours.
    std::vector<Uuid> documents;
    for (int i = 0; i < kDocuments; ++i) {
        auto name = "many/n" + std::to_string(i) + ".md";
        auto text = "note " + std::to_string(i);
        documents.push_back(store->pointerID(services.folder.write("docs/" + name, text)));
        store->markRead(documents.back(), testing::bytesOf(text));
    }
    auto& model = startModel();
    // The files must still be there during the first pass; removing them afterwards makes the
    // second pass the one that finds them missing.
    expectPasses(1);
    fs::remove_all(docs / "many");
    // The copies the search can find, inside the granted folder.
    for (int i = 0; i < kDocuments; ++i)
        services.folder.write("docs/found/n" + std::to_string(i) + ".md", "note " + std::to_string(i));
    model.reconcile(std::nullopt);
    expectPasses(2);
    // Suggestions arrive after the pass, one document at a time, so the wait covers all five and
    // not just the first.
    ASSERT_TRUE(MainLoop::runUntil([&] {
        return std::all_of(documents.begin(), documents.end(),
            [&](const Uuid& id) { return model.suggestions.get().contains(id); });
    }));
    for (int i = 0; i < kDocuments; ++i) {
        EXPECT_EQ(stateOf(documents[i]), PointerState::missing);
        ASSERT_FALSE(model.suggestions.get().at(documents[i]).empty());
        // Document 3 must be offered found/n3.md first; a mix-up between searches that run side by
        // side would show here.
        EXPECT_EQ(model.suggestions.get().at(documents[i]).front().path,
            (docs / ("found/n" + std::to_string(i) + ".md")).string());
    }
}

// The document `a` is not missing here: findMatches() works for it all the same, returns its
// matches to the caller and leaves `suggestions` empty.
TEST_F(MissingSearchTest, InteractiveSearchFindsWithoutWritingSuggestions)
{
    auto& model = startModel();
    expectPasses(1);
    // The copy has another name than the original, so it is its text that gives it away.
    services.folder.write("elsewhere/copy.md", "alpha");
    auto report = std::make_shared<SearchProgressReport>();
    std::optional<Outcome<std::vector<SearchMatch>>> result;
    startDetached(model.findMatches(a, { services.folder / "elsewhere" }, report),
        [&](Outcome<std::vector<SearchMatch>> outcome) { result.emplace(std::move(outcome)); });
    ASSERT_TRUE(MainLoop::runUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->hasValue());
    ASSERT_EQ(result->value().size(), 1u);
    EXPECT_EQ(result->value().front().path, (services.folder / "elsewhere/copy.md").string());
    // The report is shared with the search, which counts the files it has looked at while it
    // walks.
    EXPECT_GT(report->value().checked, 0);
    EXPECT_TRUE(model.suggestions.get().empty());
}

// A copy that is already another document's is never offered: relinking to it would make the
// two documents one. Neither the automatic search nor the one the Locate sheet runs offers it.
TEST_F(MissingSearchTest, SearchesLeaveOutFilesOtherDocumentsHave)
{
    // Both copies have the same name and text. They differ in one thing: the first is registered
    // as another document, so it must be left out.
    auto owned = services.folder.write("docs/owned/a.md", "alpha");
    auto free = services.folder.write("docs/free/a.md", "alpha");
    auto owner = store->pointerID(owned);
    store->markRead(owner, testing::bytesOf("alpha"));
    auto& model = startModel();
    expectPasses(1);
    fs::remove(docs / "a.md");
    model.reconcile(std::nullopt);
    expectPasses(2);
    ASSERT_TRUE(MainLoop::runUntil([&] { return model.suggestions.get().contains(a); }));
    std::vector<std::string> suggested;
    for (const auto& match : model.suggestions.get().at(a))
        suggested.push_back(match.path);
    // Comparing the whole list catches both faults at once, an owned file that is offered and a
    // free one that is lost.
    EXPECT_EQ(suggested, std::vector<std::string> { free.string() });

    std::optional<Outcome<std::vector<SearchMatch>>> result;
    // Searches the whole folder, including the owned copy, so leaving that out is the work of the
    // filter and not of where the search looked.
    startDetached(model.findMatches(a, { docs }, nullptr),
        [&](Outcome<std::vector<SearchMatch>> outcome) { result.emplace(std::move(outcome)); });
    ASSERT_TRUE(MainLoop::runUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->hasValue());
    std::vector<std::string> found;
    for (const auto& match : result->value())
        found.push_back(match.path);
    EXPECT_EQ(found, std::vector<std::string> { free.string() });
}

TEST_F(MissingSearchTest, InteractiveSearchWithoutTargetReturnsAtOnce)
{
    auto& model = startModel();
    std::optional<Outcome<std::vector<SearchMatch>>> result;
    // A random identifier belongs to no document. A detached task runs at once up to its first
    // suspension, so the result is there before the loop turns.
    startDetached(model.findMatches(Uuid::random(), { services.folder.path() }, nullptr),
        [&](Outcome<std::vector<SearchMatch>> outcome) { result.emplace(std::move(outcome)); });
    // Nothing to search for: the answer comes without a walk.
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->hasValue());
    EXPECT_TRUE(result->value().empty());
}

TEST_F(MissingSearchTest, StoppingTheCallerStopsTheWalk)
{
    // Fifty folders give the walk enough to do that it has not ended when the stop comes.
    for (int i = 0; i < 50; ++i)
        services.folder.write("big/f" + std::to_string(i) + "/x.md", "x");
    auto& model = startModel();
    std::optional<Outcome<std::vector<SearchMatch>>> result;
    auto stop = startDetached(model.findMatches(a, { services.folder / "big" }, nullptr),
        [&](Outcome<std::vector<SearchMatch>> outcome) { result.emplace(std::move(outcome)); });
    // Requested before the loop turns. The outcome must still be delivered, as cancelled and not
    // as a shorter list of matches.
    stop.request_stop();
    ASSERT_TRUE(MainLoop::runUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->isCancelled());
}

}
}
