/*
 * Times the queries and writes of a library store, and a folder walk next to the find tool. The
 * store benchmarks share one Library, which the first call to library() builds and which then
 * lasts until the process ends. Documents that one benchmark registers or relinks are therefore
 * still there for those that run after it. The two folder walks share a separate tree, also built
 * once.
 */
#include <ProjectKit/FolderListing.h>
#include <ProjectKit/LocalProjectStore.h>
#include <ProjectKit/PathRules.h>
#include <ProjectKit/Reconciler.h>

#include <PlatformKit/MainLoop.h>
#include <PlatformKit/Task.h>

#include "BenchCommand.h"
#include "BenchScratch.h"
#include "LibraryFill.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The library store at the size of a large library (50,000 documents under 500 granted folders,
// 5,000 project nodes), and folder listing against find(1).

using namespace ostrel;
using ostrel::bench::runCommand;

extern char** environ;

namespace {

constexpr int kPointers = 50000;
constexpr int kGrants = 500;
constexpr int kNodes = 5000;
// Sets the number of groups, 5,000 / 100 = 50. As the groups are nodes themselves, 4,950 files
// remain, 99 in each.
constexpr int kLevelSize = 100;

using ostrel::bench::scratchFolder;

// The store is given plain pointers to the bookmarks and the pool, so both are declared before it:
// they exist when the constructor makes the store and would be destroyed after it.
struct Library {
    std::filesystem::path directory = scratchFolder("library");
    std::filesystem::path files = scratchFolder("files");
    std::unique_ptr<BookmarkService> bookmarks = BookmarkService::makePathBookmarks();
    WorkerPool pool { 2 };
    std::unique_ptr<LocalProjectStore> store;
    Uuid project;
    std::optional<Uuid> levelParent;
    int registered = 0;

    Library()
    {
        store = std::make_unique<LocalProjectStore>(directory, LocalProjectStore::Options { bookmarks.get(), &pool });
        populate();
    }

    void populate()
    {
        auto filled = bench::fillLibrary(*store, *bookmarks, files,
            bench::LibraryShape { .pointers = kPointers, .grants = kGrants, .nodes = kNodes, .groups = kNodes / kLevelSize });
        project = filled.project;
        // The first group serves as the level to list, so the shape must have at least one.
        levelParent = filled.groups.front();
    }
};

// Built on the first call and never deleted, so no destructor runs at exit. The benchmarks call
// this before their loops, which keeps the long filling out of the timing, and repeated calls of a
// benchmark function do not fill it again.
Library& library()
{
    static Library* shared = new Library();
    return *shared;
}

// Turns a task into a plain call: the callback stores the outcome, and the main loop runs until it
// is there. The callback writes to a local variable by reference, so this function must not return
// earlier.
template<class T>
T await(Task<T> task)
{
    std::optional<Outcome<T>> outcome;
    startDetached(std::move(task), [&](Outcome<T> result) { outcome.emplace(std::move(result)); });
    MainLoop::runUntil([&] { return outcome.has_value(); });
    return std::move(*outcome).value();
}

void BM_States(benchmark::State& state)
{
    auto& store = *library().store;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.states());
}
BENCHMARK(BM_States)->Unit(benchmark::kMillisecond);

void BM_Paths(benchmark::State& state)
{
    auto& store = *library().store;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.paths());
}
BENCHMARK(BM_Paths)->Unit(benchmark::kMillisecond);

// Read twice at every start, in a library of local files that holds none.
void BM_RemoteFiles(benchmark::State& state)
{
    auto& store = *library().store;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.remoteFiles());
}
BENCHMARK(BM_RemoteFiles)->Unit(benchmark::kMillisecond);

void BM_FolderGrants(benchmark::State& state)
{
    auto& store = *library().store;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.folderGrants());
}
BENCHMARK(BM_FolderGrants)->Unit(benchmark::kMillisecond);

void BM_Recents(benchmark::State& state)
{
    auto& store = *library().store;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.recents());
}
BENCHMARK(BM_Recents)->Unit(benchmark::kMillisecond);

void BM_ChildrenOfALevel(benchmark::State& state)
{
    auto& shared = library();
    for (auto _ : state)
        benchmark::DoNotOptimize(shared.store->children(shared.levelParent, shared.project));
}
BENCHMARK(BM_ChildrenOfALevel)->Unit(benchmark::kMillisecond);

void BM_RegisterADocument(benchmark::State& state)
{
    auto& shared = library();
    for (auto _ : state) {
        state.PauseTiming();
        // The running number lives in the shared library, not in this function, because the
        // function may be called several times. A local counter would start again at new0.md and
        // ask for files that are already registered.
        auto file = shared.files / ("folder" + std::to_string(shared.registered % kGrants)) / ("new" + std::to_string(shared.registered) + ".md");
        std::ofstream(file) << "x";
        ++shared.registered;
        state.ResumeTiming();
        benchmark::DoNotOptimize(shared.store->pointerID(file));
    }
}
BENCHMARK(BM_RegisterADocument)->Unit(benchmark::kMillisecond);

// Requirements that write both stores: each is one commit over both files.
void BM_RelinkADocument(benchmark::State& state)
{
    auto& shared = library();
    // Both files lie beside the folderN folders and not in one of them, so no granted folder
    // contains them.
    std::filesystem::path places[] = { shared.files / "outside-a.md", shared.files / "outside-b.md" };
    for (const auto& place : places)
        std::ofstream(place) << "x";
    auto pointer = shared.store->pointerID(places[0]);
    // The pointer starts at places[0], so next runs 1, 0, 1 and each relink in the loop leads to
    // the other file.
    int next = 1;
    for (auto _ : state) {
        shared.store->relink(pointer, places[next]);
        next = 1 - next;
    }
}
BENCHMARK(BM_RelinkADocument)->Unit(benchmark::kMillisecond);

// The document the read-mark benchmarks mark, registered in the first granted folder.
Uuid readDocument(Library& shared)
{
    auto file = shared.files / "folder0" / "read.md";
    std::ofstream(file) << "x";
    return shared.store->pointerID(file);
}

void BM_MarkRead(benchmark::State& state)
{
    auto& shared = library();
    auto pointer = readDocument(shared);
    // Two contents take turns, so no call marks the same content as the call before it.
    std::string contents[] = { "first", "second" };
    int next = 0;
    for (auto _ : state) {
        const auto& content = contents[next];
        shared.store->markRead(pointer, { reinterpret_cast<const std::uint8_t*>(content.data()), content.size() });
        next = 1 - next;
    }
}
BENCHMARK(BM_MarkRead)->Unit(benchmark::kMillisecond);

// The same while another connection reads the whole library again and again, as reconcile
// passes do on a worker: with rollback journals a commit waits for the read under way.
void BM_MarkReadWhileAPassReads(benchmark::State& state)
{
    auto& shared = library();
    auto pointer = readDocument(shared);
    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 };
    // The connection is opened on this thread and then moved into the lambda, so the reader owns
    // it and shares no connection with the store being timed. The lambda is mutable because
    // reading goes through that captured object.
    std::thread reader([&, connection = shared.store->openBackgroundConnection()]() mutable {
        while (!stop) {
            // An exception that left the thread would end the whole process. A pass that fails is
            // not counted, and the loop tries again.
            try {
                benchmark::DoNotOptimize(
                    connection.readTransaction([&] { return reconcileInputs(std::nullopt, connection); }));
                ++reads;
            } catch (...) {
            }
        }
    });
    std::string contents[] = { "first", "second" };
    int next = 0;
    for (auto _ : state) {
        const auto& content = contents[next];
        shared.store->markRead(pointer, { reinterpret_cast<const std::uint8_t*>(content.data()), content.size() });
        next = 1 - next;
    }
    // The flag has to be set before the join, which would otherwise wait for ever. The reader
    // finishes the pass under way, and after the join the count no longer changes.
    stop = true;
    reader.join();
    state.counters["reads"] = reads.load();
}
// A commit that waits for a reader uses hardly any processor time, so only wall-clock time shows
// the delay.
BENCHMARK(BM_MarkReadWhileAPassReads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScanLocations(benchmark::State& state)
{
    auto& store = *library().store;
    for (auto _ : state)
        benchmark::DoNotOptimize(await(store.scanLocations()));
}
BENCHMARK(BM_ScanLocations)->Unit(benchmark::kMillisecond);

void BM_OpenAndLoad(benchmark::State& state)
{
    auto& shared = library();
    for (auto _ : state) {
        // A second store opens on the same folder while the shared one stays open. It is destroyed
        // at the end of each iteration, so closing it is part of the time.
        LocalProjectStore store(shared.directory, { shared.bookmarks.get(), &shared.pool });
        benchmark::DoNotOptimize(store.recents());
        benchmark::DoNotOptimize(store.projects());
        benchmark::DoNotOptimize(store.labels());
        benchmark::DoNotOptimize(store.labelsByPointer());
        benchmark::DoNotOptimize(store.states());
        benchmark::DoNotOptimize(store.paths());
    }
}
BENCHMARK(BM_OpenAndLoad)->Unit(benchmark::kMillisecond);

// 200,000 entries: 1,600 markdown files (below the listing's limit, so both walks see the
// whole tree) among other files, in 400 folders of 500.
std::filesystem::path bigTree()
{
    static std::filesystem::path root = [] {
        auto folder = scratchFolder("tree");
        for (int d = 0; d < 400; ++d) {
            auto sub = folder / ("d" + std::to_string(d));
            std::filesystem::create_directories(sub);
            for (int f = 0; f < 499; ++f) {
                // Four of the 499 files in a folder are markdown, 4 × 400 = 1,600 in all. The
                // folders count as entries too: 400 × (499 + 1) = 200,000.
                bool markdown = f < 4;
                auto name = "f" + std::to_string(f) + (markdown ? ".md" : ".dat");
                int descriptor = ::open((sub / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                if (descriptor >= 0)
                    ::close(descriptor);
            }
        }
        return folder;
    }();
    return root;
}

void BM_FolderListing200k(benchmark::State& state)
{
    auto root = bigTree();
    std::size_t found = 0;
    for (auto _ : state)
        found = FolderListing::markdownFiles(root, false).size();
    // A value of 1,600 shows that the listing saw the whole tree and was not cut short.
    state.counters["files"] = static_cast<double>(found);
}
BENCHMARK(BM_FolderListing200k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Find200k(benchmark::State& state)
{
    auto root = bigTree();
    std::string rootText = root.string();
    for (auto _ : state) {
        runCommand({ "find", rootText, "-name", "*.md" });
    }
}
// find runs as a child process, so wall-clock time is what counts, and it includes starting the
// process.
BENCHMARK(BM_Find200k)->Unit(benchmark::kMillisecond)->UseRealTime();

}
