/*
 * Drives the backlinks section over a real application model, an in-memory store and Markdown
 * files on disk. A test writes files with add, builds model and section with makeModel, then
 * chooses a pointer and lets the section appear. From there the test's clock decides when the
 * pause ends and the candidates are read; the tests check the names listed and how often that
 * reading took place. Choosing a document is tested by the pointer handed to the callback.
 */
#include "../../AppModel/tests/AppModelTestSupport.h"
#include "ReaderToolsTestSupport.h"

#include <DocumentView/BacklinksModel.h>

#include <AppModel/AppModel.h>
#include <PlatformKit/Logger.h>
#include <ProjectKit/LocalProjectStore.h>

#include <gtest/gtest.h>

#include <fstream>

namespace ostrel {
namespace {

using namespace testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class BacklinksTest : public ::testing::Test {
protected:
    BacklinksTest()
    {
        fs::create_directories(root);
        store->addRoot(root);
    }

    // Writes the file, registers it with the store and lists it as a candidate. The returned copy
    // carries the pointer that tests hand to setPointer.
    LibraryDocument add(const std::string& relative, std::string_view content)
    {
        auto path = root / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        LibraryDocument document;
        document.target = LibraryDocument::Target::pointer(store->pointerID(path));
        document.name = path.filename().string();
        document.path = path.string();
        candidates.push_back(document);
        return document;
    }

    AppModel& makeModel()
    {
        AppModel::Injected injected;
        injected.store = store;
        model = std::make_unique<AppModel>(services.services(), std::move(injected));
        // The callback copies candidates when it is called, so a document added later is seen by
        // the next scan, and candidateReads counts the scans.
        section = std::make_unique<BacklinksModel>(*model, services.clock, [this] {
            ++candidateReads;
            return candidates;
        });
        return *model;
    }

    std::vector<std::string> shownNames() const
    {
        std::vector<std::string> names;
        for (const auto& document : section->documents())
            names.push_back(document.name);
        return names;
    }

    bool waitForAnswer()
    {
        return services.clock.runUntil([&] { return section->isCurrent(); }, 5s);
    }

    ModelServices services;
    fs::path root = services.folder / "library";
    std::shared_ptr<LocalProjectStore> store = LocalProjectStore::open(/*inMemory=*/true);
    std::unique_ptr<AppModel> model;
    std::vector<LibraryDocument> candidates;
    int candidateReads = 0;
    // Declared last and so destroyed first: it was built over the model, the clock and, through
    // its callback, the candidates and their counter.
    std::unique_ptr<BacklinksModel> section;
};

TEST_F(BacklinksTest, ListsTheDocumentsLinkingHereAfterThePause)
{
    auto target = add("target.md", "# Target\n[me](target.md)\n");
    add("b.md", "[t](target.md)\n");
    add("a.md", "See [the target](./target.md).\n");
    add("c.md", "[elsewhere](b.md)\n");
    makeModel();
    section->setPointer(target.target.id);
    section->appear();
    EXPECT_TRUE(section->hasSection());
    // One millisecond short of the 0.4 s pause: no answer yet, and the candidates have not even
    // been read.
    services.clock.advance(399ms);
    MainLoop::runPending();
    EXPECT_FALSE(section->isCurrent());
    EXPECT_EQ(candidateReads, 0);
    ASSERT_TRUE(waitForAnswer());
    // A link from the document to itself is no backlink; the answer is sorted by name.
    EXPECT_EQ(shownNames(), (std::vector<std::string> { "a.md", "b.md" }));
}

TEST_F(BacklinksTest, ADocumentNobodyLinksToAndAnUnknownPointerListNothing)
{
    auto lonely = add("lonely.md", "# Alone\n");
    add("other.md", "nothing\n");
    makeModel();
    // The random pointer was never registered with the store; it still gets a finished answer, an
    // empty one.
    for (const Uuid& pointer : { lonely.target.id, Uuid::random() }) {
        section->setPointer(pointer);
        section->appear();
        ASSERT_TRUE(waitForAnswer());
        EXPECT_TRUE(section->documents().empty());
    }
}

TEST_F(BacklinksTest, QuickSwitchesScanOnceForTheLastDocumentAndWaitAgain)
{
    auto a = add("a.md", "[b](b.md)\n");
    auto b = add("b.md", "[a](a.md)\n");
    makeModel();
    section->appear();
    section->setPointer(a.target.id);
    services.clock.advance(300ms);
    section->setPointer(b.target.id);
    // 600 ms have passed since the first choice but 300 ms since the second, so a read here would
    // mean that switching had not restarted the pause.
    services.clock.advance(300ms);
    MainLoop::runPending();
    EXPECT_EQ(candidateReads, 0);
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(candidateReads, 1);
    EXPECT_EQ(shownNames(), (std::vector<std::string> { "a.md" }));

    // Another document: the old answer is no longer shown; the progress stands in for 0.4 s.
    section->setPointer(a.target.id);
    EXPECT_FALSE(section->isCurrent());
    EXPECT_TRUE(section->documents().empty());
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(shownNames(), (std::vector<std::string> { "b.md" }));
}

TEST_F(BacklinksTest, ComingBackToTheFrontComputesOnceMore)
{
    auto a = add("a.md", "# A\n");
    makeModel();
    section->setPointer(a.target.id);
    section->appear();
    ASSERT_TRUE(waitForAnswer());
    EXPECT_TRUE(section->documents().empty());
    add("new.md", "[a](a.md)\n");
    section->sceneBecameActive();
    EXPECT_EQ(section->refresh(), 1);
    // Waits for the second read and a non-empty list, since the first answer was empty and cannot
    // satisfy this.
    ASSERT_TRUE(services.clock.runUntil([&] { return candidateReads == 2 && !section->documents().empty(); }, 5s));
    EXPECT_EQ(shownNames(), (std::vector<std::string> { "new.md" }));
}

TEST_F(BacklinksTest, AGitHubFileAndNoDocumentHaveNoSection)
{
    makeModel();
    EXPECT_FALSE(section->hasSection());
    RepoFile file;
    file.owner = "octo";
    file.repo = "notes";
    file.ref = "main";
    file.path = "README.md";
    auto pointer = store->registerRemoteFile(file);
    // The file was registered directly with the store, so the model has to reload before it can
    // tell that the pointer is remote.
    model->reloadProjects();
    ASSERT_TRUE(model->remoteFiles.get().contains(pointer));
    section->setPointer(pointer);
    EXPECT_FALSE(section->hasSection());
}

TEST_F(BacklinksTest, ChoosingAWatchedFolderFileRegistersItAndOpensIt)
{
    makeModel();
    auto folder = services.folder / "watched";
    fs::create_directories(folder);
    std::ofstream(folder / "inside.md") << "# Inside\n";
    const Uuid folderPointer = store->pointerID(folder);

    std::vector<Uuid> opened;
    LibraryDocument file;
    file.target = LibraryDocument::Target::folderFile(folderPointer, "inside.md");
    // A folder file has no pointer of its own, just the folder's and a relative path; choose has
    // it registered before calling back, within the call itself.
    section->choose(file, [&](const Uuid& pointer) { opened.push_back(pointer); });
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(store->location(opened[0]).url, folder / "inside.md");

    LibraryDocument plain;
    plain.target = LibraryDocument::Target::pointer(opened[0]);
    section->choose(plain, [&](const Uuid& pointer) { opened.push_back(pointer); });
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], opened[0]);
}

TEST_F(BacklinksTest, AFolderFileThatCannotBeResolvedIsLoggedAndNotOpened)
{
    makeModel();
    // Set up before choose, so that the message is captured; the random folder pointer is unknown
    // to the store, which makes the resolving fail.
    LogCapture log;
    LibraryDocument file;
    file.target = LibraryDocument::Target::folderFile(Uuid::random(), "inside.md");
    int opened = 0;
    section->choose(file, [&](const Uuid&) { ++opened; });
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(log.contains("Library change failed: "));
}

}
}
