#include <DocumentView/DocumentDetail.h>
#include <DocumentView/DocumentLibrary.h>
#include <DocumentView/DocumentReader.h>
#include <DocumentView/ReaderSession.h>

#include <PlatformKit/MainLoop.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKit/WorkerPool.h>
#include <ProjectKit/LocalProjectStore.h>

#include "BenchNoReader.h"
#include "BenchDocumentLibrary.h"
#include "BenchScratch.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <sys/resource.h>

// Selection to the loaded state of the document pane for a 5 MB document: locating it in the
// library, reading and decoding it under its scope and the bookkeeping of a read (goal: under
// 50 ms; the rendering is the reader's and is not part of it). Two documents take turns, so every
// selection is a new document.

using namespace ostrel;

namespace {

namespace fs = std::filesystem;

using bench::NoReader;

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

double processCpuMilliseconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    auto milliseconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) * 1000 + static_cast<double>(time.tv_usec) / 1000; };
    return milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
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
    bench::BenchLibrary library(*store);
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
    const double cpuBefore = processCpuMilliseconds();
    for (auto _ : state) {
        const auto& pointer = documents[turn++ % 2];
        pane.select(pointer);
        MainLoop::runUntil([&] { return pane.state.get().isLoaded() && pane.state.get().location.pointerID == pointer; },
            100000000, std::chrono::seconds(60));
    }
    // The work of a selection on every thread, which waiting on a loaded machine does not inflate.
    state.counters["process_cpu_ms"] = (processCpuMilliseconds() - cpuBefore) / static_cast<double>(state.iterations());
}
BENCHMARK(SelectionToLoaded5MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}
