#include <DocumentView/DocumentDetail.h>
#include <DocumentView/DocumentLibrary.h>
#include <DocumentView/DocumentReader.h>
#include <DocumentView/ReaderSession.h>

#include <PlatformKit/MainLoop.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKit/WorkerPool.h>
#include <ProjectKit/LocalProjectStore.h>

#include "BenchScratch.h"

#include <benchmark/benchmark.h>

#include <fstream>

// Selection to the loaded state of the document pane for a 5 MB document: locating it in the
// library, reading and decoding it under its scope and the bookkeeping of a read (goal: under
// 50 ms; the rendering is the reader's and is not part of it). Two documents take turns, so every
// selection is a new document.

using namespace ostrel;

namespace {

namespace fs = std::filesystem;

class BenchLibrary final : public DocumentLibrary {
public:
    explicit BenchLibrary(ProjectStore& store)
        : m_store(store)
    {
    }
    ProjectStore& store() override { return m_store; }
    std::optional<PointerState> state(const Uuid&) override { return PointerState::current; }
    std::optional<std::string> path(const Uuid&) override { return std::nullopt; }
    std::vector<SearchMatch> suggestions(const Uuid&) override { return {}; }
    void recordRead(const Uuid& pointer, std::span<const std::uint8_t> content) override
    {
        m_store.markRead(pointer, content);
    }
    void noteOpened(const Uuid& pointer) override { m_store.noteOpened(pointer, std::chrono::time_point_cast<LibraryDate::duration>(LibraryDate::clock::now())); }
    void reconcile(const std::set<Uuid>&) override { }
    void recordOpened(const Uuid&, std::string, const fs::path&) override { }
    void finishSession(const Uuid&) override { }
    void finishAllSessions() override { }
    Task<Fetched<std::string>> fetchRemote(RepoFile) override { co_return Fetched<std::string> {}; }
    Task<std::optional<AssetData>> remoteImage(std::string, RepoFile) override { co_return std::nullopt; }
    FileLocation remoteLocation(const RepoFile& file, const Uuid& pointer) override
    {
        return FileLocation::forRemote(file, pointer, "github.com");
    }
    void recordRemoteRead(const Uuid&, std::span<const std::uint8_t>, const std::optional<std::string>&) override { }
    void setRemoteState(PointerState, const Uuid&) override { }
    void removeFromLibrary(const std::set<Uuid>&) override { }
    void relink(const Uuid&, const fs::path&) override { }
    Task<bool> sendToDesk(std::shared_ptr<EditorSession>) override { co_return false; }
    std::optional<Uuid> deskRequest() override { return std::nullopt; }
    void setDeskRequest(std::optional<Uuid>) override { }
    std::optional<Uuid> openGitHubFile(const RepoFile&) override { return std::nullopt; }
    void recordSave(const Uuid&, std::string, const fs::path&, bool) override { }
    std::vector<ProjectSummary> projects() override { return {}; }
    void addToProject(const Uuid&, const Uuid&) override { }
    std::optional<Uuid> createProject(const std::string&) override { return std::nullopt; }
    void addFile(const fs::path&, const Uuid&) override { }

private:
    ProjectStore& m_store;
};

class NoReader final : public DocumentReader {
public:
    Task<std::optional<LineDiffResult>> present(ReaderDocument, std::optional<ReaderAnchor>) override { co_return std::nullopt; }
    Task<int> markChanges(std::vector<std::pair<int, int>>) override { co_return 0; }
    Task<void> clearChanges() override { co_return; }
    void setLocalImageAccess(LocalImageAccess) override { }
    void setDocumentImageLoader(ImageLoader) override { }
};

std::string fiveMegabytes()
{
    std::string text;
    int section = 0;
    while (text.size() < 5 * 1024 * 1024) {
        text += "## Section " + std::to_string(++section) + "\n\n";
        text += "Some *emphasis*, a [link](https://example.org) and `code` in a paragraph of ordinary length.\n\n";
    }
    return text;
}

void SelectionToLoaded5MB(benchmark::State& state)
{
    auto folder = bench::scratchFolder("pane");
    std::ofstream(folder / "a.md") << fiveMegabytes();
    std::ofstream(folder / "b.md") << fiveMegabytes() << "\nb\n";
    auto store = LocalProjectStore::open(/*inMemory=*/true);
    store->addRoot(folder);
    const Uuid documents[] = { store->pointerID(folder / "a.md"), store->pointerID(folder / "b.md") };

    VirtualClock clock;
    Settings settings(clock, folder / "settings.ini");
    WorkerPool pool(2);
    BenchLibrary library(*store);
    NoReader reader;
    ReaderSession session(reader);
    DocumentDetail::Environment environment;
    environment.library = &library;
    environment.session = &session;
    environment.settings = &settings;
    environment.clock = &clock;
    environment.pool = &pool;
    DocumentDetail pane(std::move(environment));

    int turn = 0;
    for (auto _ : state) {
        const auto& pointer = documents[turn++ % 2];
        pane.select(pointer);
        MainLoop::runUntil([&] { return pane.state.get().isLoaded() && pane.state.get().location.pointerID == pointer; },
            100000000, std::chrono::seconds(60));
    }
}
BENCHMARK(SelectionToLoaded5MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}
