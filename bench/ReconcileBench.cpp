#include <ProjectKit/LocalProjectStore.h>

#include <PlatformKit/MainLoop.h>
#include <PlatformKit/Task.h>

#include "BenchCommand.h"
#include "BenchScratch.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// A reconcile pass over 10,000 unchanged documents in 20 folders, and one after a change to a
// record the pass does not read, against `find ROOTS -newer STAMP` (goal: within 1.5x each),
// and a pass after 100 MB of changed content against sha256sum of the same files (goal: within
// 1x). A pass keeps what it read and reads again only the rows edited since, so a change that
// touches none of them costs no read. The libraries use the application's own bookmarks.

using namespace ostrel;
using ostrel::bench::runCommand;

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kRoots = 20;
constexpr int kPerRoot = 500;
constexpr int kChangedFiles = 100;
constexpr std::size_t kChangedSize = 1024 * 1024;

using ostrel::bench::scratchFolder;


std::unordered_map<Uuid, PointerState> pass(LocalProjectStore& store)
{
    std::optional<Outcome<std::unordered_map<Uuid, PointerState>>> outcome;
    startDetached(store.reconcile(std::nullopt), [&](auto result) { outcome.emplace(std::move(result)); });
    MainLoop::runUntil([&] { return outcome.has_value(); }, 100000000, std::chrono::minutes(10));
    return std::move(*outcome).value();
}

struct Library {
    std::unique_ptr<LocalProjectStore> store;
    std::vector<fs::path> roots;
    std::vector<fs::path> files;
};

Library makeLibrary(const char* name, int roots, int perRoot, std::size_t size)
{
    Library library;
    // On disk, as the application keeps its library.
    library.store = LocalProjectStore::openCreatingDirectory(scratchFolder(name) / "store", {});
    auto base = scratchFolder(name);
    std::string content(size, 'x');
    for (int r = 0; r < roots; ++r) {
        auto root = base / ("root" + std::to_string(r));
        fs::create_directories(root);
        for (int i = 0; i < perRoot; ++i) {
            auto file = root / ("doc" + std::to_string(i) + ".md");
            std::ofstream(file) << "# " << i << "\n" << content;
            library.files.push_back(file);
        }
        library.store->addRoot(root);
        library.roots.push_back(root);
    }
    for (const auto& file : library.files)
        library.store->pointerID(file);
    pass(*library.store);
    return library;
}

Library& unchangedLibrary()
{
    static Library library = makeLibrary("unchanged", kRoots, kPerRoot, 64);
    return library;
}

void BM_PassOverUnchangedLibrary(benchmark::State& state)
{
    auto& library = unchangedLibrary();
    for (auto _ : state)
        benchmark::DoNotOptimize(pass(*library.store));
    state.counters["documents"] = static_cast<double>(library.files.size());
}
BENCHMARK(BM_PassOverUnchangedLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PassAfterARecordChange(benchmark::State& state)
{
    auto& library = unchangedLibrary();
    // A record the pass does not look at: the documents stay unchanged, the inputs are read again.
    auto touch = library.store->database().prepare("UPDATE main.PointerRecord SET lastReadAt = ?1 WHERE rowid = 1");
    double stamp = 0;
    for (auto _ : state) {
        state.PauseTiming();
        touch.reset();
        touch.bindDouble(1, ++stamp);
        touch.run();
        state.ResumeTiming();
        benchmark::DoNotOptimize(pass(*library.store));
    }
    state.counters["documents"] = static_cast<double>(library.files.size());
}
BENCHMARK(BM_PassAfterARecordChange)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindNewerOverSameFolders(benchmark::State& state)
{
    static Library library = makeLibrary("unchanged-find", kRoots, kPerRoot, 64);
    auto stamp = scratchFolder("stamp") / "stamp";
    std::ofstream(stamp) << "";
    for (auto _ : state) {
        std::vector<std::string> arguments { "find" };
        for (const auto& root : library.roots)
            arguments.push_back(root.string());
        arguments.insert(arguments.end(), { "-newer", stamp.string() });
        runCommand(arguments);
    }
}
BENCHMARK(BM_FindNewerOverSameFolders)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PassAfterChangedContent(benchmark::State& state)
{
    static Library library = makeLibrary("changed", 1, kChangedFiles, kChangedSize);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        for (const auto& file : library.files) {
            std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
            stream << round << '\n';
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(pass(*library.store));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kChangedFiles * kChangedSize);
}
BENCHMARK(BM_PassAfterChangedContent)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sha256sumOfSameContent(benchmark::State& state)
{
    static Library library = makeLibrary("changed-sum", 1, kChangedFiles, kChangedSize);
    for (auto _ : state) {
        std::vector<std::string> arguments { "sha256sum" };
        for (const auto& file : library.files)
            arguments.push_back(file.string());
        runCommand(arguments);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kChangedFiles * kChangedSize);
}
BENCHMARK(BM_Sha256sumOfSameContent)->Unit(benchmark::kMillisecond)->UseRealTime();

}
