#include <Projects/LabelOperations.h>
#include <Projects/LargeLibrary.h>

#include <AppModel/AppModel.h>
#include <PlatformKit/HttpClient.h>
#include <PlatformKit/InMemorySecretStore.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/WorkerPool.h>
#include <ProjectKit/LocalProjectStore.h>

#include "BenchScratch.h"

#include <benchmark/benchmark.h>

// The Labels section asks for the document count of every label on each redraw: a full count
// over 50,000 Home documents carrying 50 labels (assigned, and named by front-matter tags) must
// stay under 20 ms; the cached answer is what every further row reads.

using namespace ostrel;

namespace {

namespace fs = std::filesystem;

struct Services {
    fs::path folder = ostrel::bench::scratchFolder("labels");
    Settings settings { Clock::system(), folder / "settings.ini" };
    InMemorySecretStore secrets;
    WorkerPool pool { 2 };
    HttpClient session;
    AppServices services() { return { Clock::system(), settings, secrets, pool, session }; }
};

void BM_LabelCounts50k(benchmark::State& state)
{
    Services services;
    auto store = std::make_shared<LocalProjectStore>(std::nullopt);
    AppModel model(services.services(), { .store = store, .history = {}, .github = {}, .makeStore = {} });
    fillLargeLibrary(model, 50000, 50);
    std::size_t labels = 0;
    for (auto _ : state) {
        // A new revision each time, so the count is made afresh.
        ++model.labelsRevision;
        labels = LabelOperations(model).labelCounts().size();
        benchmark::DoNotOptimize(labels);
    }
    state.counters["labels"] = static_cast<double>(labels);
}
BENCHMARK(BM_LabelCounts50k)->Unit(benchmark::kMillisecond);

void BM_LabelCountsCached(benchmark::State& state)
{
    Services services;
    auto store = std::make_shared<LocalProjectStore>(std::nullopt);
    AppModel model(services.services(), { .store = store, .history = {}, .github = {}, .makeStore = {} });
    fillLargeLibrary(model, 50000, 50);
    (void)LabelOperations(model).labelCounts();
    for (auto _ : state)
        benchmark::DoNotOptimize(LabelOperations(model).labelCounts().size());
}
BENCHMARK(BM_LabelCountsCached)->Unit(benchmark::kMicrosecond);

}
