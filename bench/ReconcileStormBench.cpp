#include <AppModel/AppModel.h>

#include <PlatformKit/HttpClient.h>
#include <PlatformKit/InMemorySecretStore.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/WorkerPool.h>
#include <ProjectKit/LocalProjectStore.h>

#include <benchmark/benchmark.h>

#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

// A storm of reconcile requests: 1,000 requests within one second, each for one document of a
// library of 2,000 documents on disk, made once while the start-up pass over the whole library
// runs and once while the library is idle. Goal: the storm ends in at most 2 passes (the
// "passes" counter; the start-up pass is counted in the first case).

using namespace ostrel;

namespace {

namespace fs = std::filesystem;

constexpr int kRoots = 4;
constexpr int kPerRoot = 500;
constexpr int kRequests = 1000;

struct ScratchCleanup {
    ~ScratchCleanup()
    {
        std::error_code error;
        fs::remove_all(base(), error);
    }
    static fs::path base()
    {
        const char* tmp = std::getenv("TMPDIR");
        return fs::path(tmp && *tmp ? tmp : "/tmp") / ("ostrel-bench-storm-" + std::to_string(::getpid()));
    }
} scratchCleanup;

struct Library {
    std::shared_ptr<LocalProjectStore> store;
    std::vector<Uuid> documents;
};

Library makeLibrary()
{
    Library library;
    auto base = ScratchCleanup::base();
    fs::create_directories(base / "store");
    library.store = LocalProjectStore::openCreatingDirectory(base / "store");
    for (int r = 0; r < kRoots; ++r) {
        auto root = base / ("root" + std::to_string(r));
        fs::create_directories(root);
        for (int i = 0; i < kPerRoot; ++i)
            std::ofstream(root / ("doc" + std::to_string(i) + ".md")) << "# " << i << "\n";
        library.store->addRoot(root);
        for (int i = 0; i < kPerRoot; ++i)
            library.documents.push_back(library.store->pointerID(root / ("doc" + std::to_string(i) + ".md")));
    }
    library.store->createProject("Notes");
    return library;
}

struct StormTimes {
    double requesting = 0;
    double settling = 0;
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Makes `kRequests` requests, one a millisecond of real time, then waits until the model is idle:
// no pass has ended for a second, four times the model's settling time for bursts (the quiet
// second is not counted).
StormTimes storm(AppModel& model, const std::vector<Uuid>& documents)
{
    StormTimes times;
    const auto start = std::chrono::steady_clock::now();
    std::mt19937 random(7);
    // Between two requests the main loop does whatever is ready, as it would between events.
    for (int made = 0; made < kRequests; ++made) {
        model.reconcile(std::set<Uuid> { documents[random() % documents.size()] });
        const auto due = start + std::chrono::milliseconds(made + 1);
        do
            MainLoop::runPending();
        while (std::chrono::steady_clock::now() < due);
    }
    times.requesting = secondsSince(start);
    auto lastPass = std::chrono::steady_clock::now();
    auto passes = model.completedReconcilePasses();
    for (;;) {
        bool quiet = false;
        g_timeout_add(
            1000, [](gpointer flag) -> gboolean { *static_cast<bool*>(flag) = true; return G_SOURCE_REMOVE; }, &quiet);
        MainLoop::runUntil([&] { return quiet; }, 100000000, std::chrono::minutes(1));
        if (model.completedReconcilePasses() == passes)
            break;
        passes = model.completedReconcilePasses();
        lastPass = std::chrono::steady_clock::now();
    }
    times.settling = std::chrono::duration<double>(lastPass - start).count() - times.requesting;
    return times;
}

struct Services {
    fs::path folder = ScratchCleanup::base() / "services";
    Settings settings { Clock::system(), folder / "settings.ini" };
    InMemorySecretStore secrets;
    WorkerPool pool { 2 };
    HttpClient session;
    AppServices services() { return { Clock::system(), settings, secrets, pool, session }; }
};

void runStorm(benchmark::State& state, bool duringStartUp)
{
    static Library library = makeLibrary();
    Services services;
    double passes = 0;
    StormTimes times;
    for (auto _ : state) {
        AppModel model(services.services(), { .store = library.store, .history = {}, .github = {}, .makeStore = {} });
        if (!duringStartUp) {
            MainLoop::runUntil([&] { return model.completedReconcilePasses() >= 1; }, 100000000, std::chrono::minutes(1));
        }
        const auto before = duringStartUp ? 0 : model.completedReconcilePasses();
        times = storm(model, library.documents);
        passes = static_cast<double>(model.completedReconcilePasses() - before);
    }
    state.counters["passes"] = passes;
    state.counters["requests"] = kRequests;
    state.counters["requesting_s"] = times.requesting;
    state.counters["settled_after_s"] = times.settling;
}

void BM_ReconcileStormDuringStartUpPass(benchmark::State& state)
{
    runStorm(state, true);
}
BENCHMARK(BM_ReconcileStormDuringStartUpPass)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReconcileStormOnIdleLibrary(benchmark::State& state)
{
    runStorm(state, false);
}
BENCHMARK(BM_ReconcileStormOnIdleLibrary)->Unit(benchmark::kMillisecond)->Iterations(1);

}
