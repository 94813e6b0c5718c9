#include "AppModelTestSupport.h"

#include <ProjectKit/LocalProjectStore.h>

#include <glib.h>
#include <gtest/gtest.h>

#include <future>

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

template<class T>
std::optional<Outcome<T>> finish(Task<T> task, VirtualClock& clock)
{
    auto outcome = std::make_shared<std::optional<Outcome<T>>>();
    startDetached(std::move(task), [outcome](Outcome<T> result) { outcome->emplace(std::move(result)); });
    clock.runUntil([&] { return outcome->has_value(); }, 60s);
    return *outcome;
}

std::vector<std::string> namesOf(const std::vector<LibraryDocument>& documents)
{
    std::vector<std::string> names;
    for (const auto& document : documents)
        names.push_back(document.path.value_or(document.name));
    return names;
}

class BacklinkIndexTest : public ::testing::Test {
protected:
    BacklinkIndexTest()
    {
        fs::create_directories(root);
        store->addRoot(root);
    }

    // Writes a library document and registers it under the library's folder.
    LibraryDocument add(const std::string& relative, std::string_view content)
    {
        auto path = write(relative, content);
        LibraryDocument document;
        document.target = LibraryDocument::Target::pointer(store->pointerID(path));
        document.name = path.filename().string();
        document.path = path.string();
        return document;
    }

    fs::path write(const std::string& relative, std::string_view content)
    {
        auto path = root / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    AppModel& makeModel()
    {
        AppModel::Injected injected;
        injected.store = store;
        model = std::make_unique<AppModel>(services.services(), std::move(injected));
        return *model;
    }

    std::optional<std::vector<LibraryDocument>> backlinks(const std::string& relative,
        const std::vector<LibraryDocument>& candidates)
    {
        auto outcome = finish(model->backlinkIndex().backlinks(root / relative, candidates, *model), services.clock);
        if (!outcome)
            ADD_FAILURE() << "the backlinks never came";
        return outcome ? outcome->value() : std::nullopt;
    }

    // Paths relative to the library folder, as the backlinks of `relative` give them.
    std::vector<std::string> linking(const std::string& relative, const std::vector<LibraryDocument>& candidates)
    {
        std::vector<std::string> result;
        for (const auto& name : namesOf(backlinks(relative, candidates).value_or(std::vector<LibraryDocument> {})))
            result.push_back(fs::path(name).lexically_relative(root).string());
        return result;
    }

    testing::ModelServices services;
    fs::path root = services.folder / "library";
    std::shared_ptr<LocalProjectStore> store = LocalProjectStore::open(/*inMemory=*/true);
    std::unique_ptr<AppModel> model;
};

TEST_F(BacklinkIndexTest, FindsTheDocumentsLinkingToADocument)
{
    std::vector<LibraryDocument> corpus {
        add("a.md", "[b](b.md) [b again](b.md#part) [query](b.md?x=1) [c](sub/c.md) [out](../outside.md) "
                    "[web](https://example.com/b.md) [mail](mailto:b@example.com) [abs](/b.md) [frag](#part) "
                    "[self](a.md) [self too](./a.md#top)\n"),
        add("b.md", "no links\n"),
        add("sub/c.md", "[up](../b.md) [around](./../sub/./d.md)\n"),
        add("sub/d.md", "[folder](../sub/)\n"),
        add("my notes.md", "notes\n"),
        add("e.md", "[spaced](my%20notes.md) [pointed](<my notes.md>)\n"),
        add("Notes.md", "upper\n"),
        add("notes.md", "lower\n"),
        add("g.md", "[upper](Notes.md)\n"),
        add("ref.md", "See [the note][n].\n\n[n]: b.md\n"),
        add("café.md", "accent\n"),
        add("h.md", "[accent](caf%C3%A9.md)\n"),
    };
    makeModel();

    struct Case {
        const char* target;
        std::vector<std::string> linking;
    };
    const Case cases[] = {
        { "b.md", { "a.md", "sub/c.md", "ref.md" } },
        { "sub/c.md", { "a.md" } },
        { "sub/d.md", { "sub/c.md" } },
        { "my notes.md", { "e.md" } },
        { "café.md", { "h.md" } },
        // A document never links to itself.
        { "a.md", {} },
        // Letter case matters on this disk.
        { "Notes.md", { "g.md" } },
        { "notes.md", {} },
        // A link to a folder is no link to the files in it.
        { "sub", { "sub/d.md" } },
        // Outside the library: still found from the documents that link there.
        { "../outside.md", { "a.md" } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.target);
        EXPECT_EQ(linking(testCase.target, corpus), testCase.linking);
    }
    // Every case after the first found the files unchanged.
    EXPECT_EQ(model->backlinkIndex().cache().size(), corpus.size());
}

TEST_F(BacklinkIndexTest, EqualNamesKeepTheCandidatesOrderAndGitHubDocumentsNeverLink)
{
    auto first = add("one/x.md", "[t](../t.md)\n");
    auto second = add("two/x.md", "[t](../t.md)\n");
    auto alpha = add("Alpha.md", "[t](t.md)\n");
    add("t.md", "target\n");
    LibraryDocument remote;
    remote.target = LibraryDocument::Target::pointer(Uuid::random());
    remote.name = "a.md";
    remote.remote = true;
    makeModel();

    EXPECT_EQ(linking("t.md", { second, remote, first, alpha }),
        (std::vector<std::string> { "Alpha.md", "two/x.md", "one/x.md" }));
    EXPECT_EQ(linking("t.md", { first, second }), (std::vector<std::string> { "one/x.md", "two/x.md" }));
}

TEST_F(BacklinkIndexTest, PublishesTagsOfDocumentsAndOfWatchedFolderFiles)
{
    auto tagged = add("tagged.md", "---\ntags: [Idea, plan]\n---\n");
    auto plain = add("plain.md", "no tags\n");
    // A watched folder's file, known only through the folder; and one with a pointer of its own.
    auto folder = root / "watched";
    write("watched/inner.md", "---\ntags: inner\n---\n");
    write("watched/own.md", "---\ntags: own\n---\n");
    auto project = store->createProject("P");
    store->addWatchedFolder(folder, project, std::nullopt);
    auto folderPointer = store->watchedFolderPointers().at(0);
    auto ownPointer = store->pointerID(folder / "own.md");
    auto& appModel = makeModel();

    std::vector<LibraryDocument> documents { tagged, plain,
        LibraryDocument { LibraryDocument::Target::folderFile(folderPointer, "inner.md"), "inner.md", "", "",
            (folder / "inner.md").string(), std::nullopt, std::nullopt, false },
        LibraryDocument { LibraryDocument::Target::folderFile(folderPointer, "own.md"), "own.md", "", "",
            (folder / "own.md").string(), std::nullopt, std::nullopt, false } };
    const auto revision = appModel.labelsRevision;
    auto sources = finish(appModel.backlinkIndex().update(documents, appModel), services.clock);
    ASSERT_TRUE(sources && sources->hasValue());
    ASSERT_TRUE(sources->value());
    EXPECT_EQ(sources->value()->size(), 4u);
    EXPECT_EQ(sources->value()->at(2).url, folder / "inner.md");

    const std::unordered_map<Uuid, std::vector<std::string>> expected {
        { tagged.target.id, { "Idea", "plan" } },
        { ownPointer, { "own" } },
    };
    EXPECT_EQ(appModel.fileTags.get(), expected);
    EXPECT_EQ(appModel.labelsRevision, revision + 1);

    // Tags taken out of a file go from the model; an unchanged result writes nothing.
    write("tagged.md", "no more tags\n");
    timespec later[2] = { { 1'800'000'000, 0 }, { 1'800'000'000, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, (root / "tagged.md").c_str(), later, 0), 0);
    ASSERT_TRUE(finish(appModel.backlinkIndex().update(documents, appModel), services.clock));
    EXPECT_EQ(appModel.fileTags.get(), (std::unordered_map<Uuid, std::vector<std::string>> { { ownPointer, { "own" } } }));
    EXPECT_EQ(appModel.labelsRevision, revision + 2);
    ASSERT_TRUE(finish(appModel.backlinkIndex().update(documents, appModel), services.clock));
    EXPECT_EQ(appModel.labelsRevision, revision + 2);
}

TEST_F(BacklinkIndexTest, FifoInTheLibraryDoesNotHoldUpThePass)
{
    auto linking = add("a.md", "[b](b.md)\n");
    add("b.md", "b\n");
    auto fifoPath = root / "pipe.md";
    ASSERT_EQ(::mkfifo(fifoPath.c_str(), 0600), 0);
    LibraryDocument fifo { LibraryDocument::Target::pointer(store->pointerID(fifoPath)), "pipe.md", "", "",
        fifoPath.string(), std::nullopt, std::nullopt, false };
    makeModel();

    EXPECT_EQ(this->linking("b.md", { fifo, linking }), std::vector<std::string> { "a.md" });
    EXPECT_TRUE(model->backlinkIndex().cache().contains(fifoPath.string()));
}

TEST_F(BacklinkIndexTest, PassesRunOneAfterTheOther)
{
    std::vector<LibraryDocument> documents { add("a.md", "[b](b.md)\n"), add("b.md", "b\n") };
    auto& appModel = makeModel();
    auto& index = appModel.backlinkIndex();

    auto first = std::make_shared<std::optional<Outcome<std::optional<std::vector<BacklinkIndex::Source>>>>>();
    auto second = std::make_shared<std::optional<Outcome<std::optional<std::vector<BacklinkIndex::Source>>>>>();
    startDetached(index.update(documents, appModel), [first](auto result) { first->emplace(std::move(result)); });
    startDetached(index.update(documents, appModel), [second](auto result) { second->emplace(std::move(result)); });
    bool overlapped = false;
    std::int64_t passesSeen = 0;
    services.clock.runUntil([&] {
        // A second pass starts only once the first has merged what it read.
        if (index.passCount() == 2 && passesSeen < 2 && index.cache().size() != documents.size())
            overlapped = true;
        passesSeen = index.passCount();
        return first->has_value() && second->has_value();
    }, 60s);
    ASSERT_TRUE(first->has_value() && second->has_value());
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(index.passCount(), 2);
    EXPECT_FALSE(index.isScanning());
    EXPECT_EQ(first->value().value()->size(), 2u);
    EXPECT_EQ(second->value().value()->size(), 2u);
}

TEST_F(BacklinkIndexTest, CancelledCallerGetsNothingButThePassIsKept)
{
    std::vector<LibraryDocument> documents { add("a.md", "[b](b.md)\n"), add("b.md", "---\ntags: kept\n---\n") };
    auto& appModel = makeModel();
    // The pool's one worker waits, so the pass is still running when the caller stops.
    std::promise<void> release;
    services.pool.submit([held = release.get_future().share()](std::stop_token) { held.wait(); });

    auto outcome = std::make_shared<std::optional<Outcome<std::optional<std::vector<LibraryDocument>>>>>();
    auto stop = startDetached(appModel.backlinkIndex().backlinks(root / "b.md", documents, appModel),
        [outcome](auto result) { outcome->emplace(std::move(result)); });
    ASSERT_TRUE(services.clock.runUntil([&] { return appModel.backlinkIndex().isScanning(); }, 60s));
    stop.request_stop();
    release.set_value();
    ASSERT_TRUE(services.clock.runUntil([&] { return outcome->has_value(); }, 60s));
    // A stopped task ends with Cancelled, or with nothing.
    if (outcome->value().hasValue())
        EXPECT_FALSE(outcome->value().value());
    else
        EXPECT_THROW(std::rethrow_exception(outcome->value().error()), Cancelled);
    EXPECT_EQ(appModel.backlinkIndex().cache().size(), 2u);
    EXPECT_EQ(appModel.fileTags.get().at(documents[1].target.id), std::vector<std::string> { "kept" });
}

TEST_F(BacklinkIndexTest, ModelGoneDuringAPassIsLeftAlone)
{
    std::vector<LibraryDocument> documents { add("a.md", "[b](b.md)\n") };
    auto& appModel = makeModel();
    // The pool's one worker waits, so the pass is still running when the model goes.
    std::promise<void> release;
    services.pool.submit([held = release.get_future().share()](std::stop_token) { held.wait(); });
    auto outcome = std::make_shared<std::optional<Outcome<std::optional<std::vector<BacklinkIndex::Source>>>>>();
    startDetached(appModel.backlinkIndex().update(documents, appModel),
        [outcome](auto result) { outcome->emplace(std::move(result)); });
    ASSERT_TRUE(services.clock.runUntil([&] { return appModel.backlinkIndex().isScanning(); }, 60s));
    model.reset();
    release.set_value();
    ASSERT_TRUE(services.clock.runUntil([&] { return outcome->has_value(); }, 60s));
    EXPECT_FALSE(outcome->value().value());
}

TEST_F(BacklinkIndexTest, DocumentsOutsideTheScanLocationsAreResolvedOneByOne)
{
    std::vector<LibraryDocument> documents { add("a.md", "[b](b.md)\n"), add("b.md", "b\n") };
    // A root not marked as a folder is not scanned as one: each document is resolved alone.
    store->database().execute("UPDATE main.RootRecord SET isFolder = 0");
    auto scanned = finish(store->scanLocations(), services.clock);
    ASSERT_TRUE(scanned && scanned->hasValue());
    ASSERT_TRUE(scanned->value().empty());
    makeModel();
    EXPECT_EQ(linking("b.md", documents), std::vector<std::string> { "a.md" });
    EXPECT_EQ(linking("b.md", documents), std::vector<std::string> { "a.md" });
}

TEST_F(BacklinkIndexTest, FilesAddedToTheLibraryShowTheirTagsAtOnce)
{
    auto project = store->createProject("P");
    makeModel();
    auto path = write("added.md", "---\ntags: added\n---\n");
    ASSERT_EQ(model->addFiles({ AppModel::FileEntry { path, std::nullopt } }, project, std::nullopt, nullptr), 1);
    auto added = store->pointerID(path);
    ASSERT_TRUE(services.clock.runUntil([&] { return model->fileTags.get().contains(added); }, 60s));
    EXPECT_EQ(model->fileTags.get().at(added), std::vector<std::string> { "added" });
}

TEST_F(BacklinkIndexTest, StartUpIndexesTagsAfterFiveSeconds)
{
    add("tagged.md", "---\ntags: startup\n---\n");
    auto folder = root / "watched";
    write("watched/own.md", "---\ntags: own\n---\n");
    auto project = store->createProject("P");
    store->addWatchedFolder(folder, project, std::nullopt);
    auto ownPointer = store->pointerID(folder / "own.md");
    auto tagged = store->pointerID(root / "tagged.md");
    // A model that opens its own store indexes tags at start-up.
    AppModel::Injected injected;
    injected.makeStore = [this] { return store; };
    AppModel appModel(services.services(), std::move(injected));
    appModel.listings.set({ { store->watchedFolderPointers().at(0), { "own.md" } } });

    services.clock.advance(4900ms);
    while (g_main_context_iteration(nullptr, FALSE)) { }
    EXPECT_TRUE(appModel.fileTags.get().empty());
    ASSERT_TRUE(services.clock.runUntil([&] { return appModel.fileTags.get().size() == 2; }, 60s));
    EXPECT_EQ(appModel.fileTags.get().at(tagged), std::vector<std::string> { "startup" });
    EXPECT_EQ(appModel.fileTags.get().at(ownPointer), std::vector<std::string> { "own" });
}

}
}
