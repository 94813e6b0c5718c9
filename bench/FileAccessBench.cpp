// Decoding file bytes to text, next to glibc's iconv on the same bytes. Target: within 1.5x of iconv.
// The folder watcher on a tree of 51,000 files: how long the main loop is held at start() and at
// its longest while the tree is looked through, and the same for a periodic comparison; and the
// longest turn of the main loop while such a tree moved into a watched folder is taken in and
// reported, watched and compared.
#include <FileAccessKit/DecodedText.h>
#include <FileAccessKit/FolderWatcher.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <benchmark/benchmark.h>

#include <iconv.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr size_t sampleSize = 100 * 1024 * 1024;

// Markdown-like prose; `accented` is how one accented letter is written in the target encoding.
std::string makeSample(const std::string& accented, const std::string& quote)
{
    std::string line = "# Caf" + accented + " notes\n\nThe " + quote + "r" + accented + "sum" + accented + quote
        + " of the meeting: *everything* went to plan, see [the list](https://example.com/list).\n- item one\n";
    std::string sample;
    sample.reserve(sampleSize + line.size());
    while (sample.size() < sampleSize)
        sample += line;
    sample.resize(sampleSize - sampleSize % 2);
    return sample;
}

const std::string& utf8Sample()
{
    static const std::string sample = makeSample("\xC3\xA9", "\xE2\x80\x9C");
    return sample;
}

const std::string& windows1252Sample()
{
    static const std::string sample = makeSample("\xE9", "\x93");
    return sample;
}

// Like a decoder, iconv writes into fresh memory each time: the text it makes is a new value.
void iconvConvert(benchmark::State& state, const char* from, const std::string& input)
{
    iconv_t converter = iconv_open("UTF-8", from);
    for (auto _ : state) {
        size_t capacity = input.size() * 3;
        std::unique_ptr<char[]> output(new char[capacity]);
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(input.data());
        size_t inLeft = input.size();
        char* out = output.get();
        size_t outLeft = capacity;
        if (iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1))
            state.SkipWithError("iconv failed");
        benchmark::DoNotOptimize(output.get());
    }
    iconv_close(converter);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void decode(benchmark::State& state, const std::string& input, ostrel::DecodedText::Encoding expected)
{
    for (auto _ : state) {
        auto decoded = ostrel::DecodedText::decode(input);
        if (decoded.encoding() != expected)
            state.SkipWithError("unexpected encoding");
        benchmark::DoNotOptimize(decoded.text().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void BM_DecodeUtf8(benchmark::State& state)
{
    decode(state, utf8Sample(), ostrel::DecodedText::Encoding::utf8);
}

void BM_IconvUtf8(benchmark::State& state)
{
    iconvConvert(state, "UTF-8", utf8Sample());
}

void BM_DecodeWindows1252(benchmark::State& state)
{
    decode(state, windows1252Sample(), ostrel::DecodedText::Encoding::windows1252);
}

void BM_IconvWindows1252(benchmark::State& state)
{
    iconvConvert(state, "CP1252", windows1252Sample());
}

// 510 folders of 100 files each, in three levels, and 100 files in each of the ten at the top.
void fillTree(const std::filesystem::path& root)
{
    for (int top = 0; top < 10; ++top) {
        for (int middle = 0; middle < 50; ++middle) {
            auto path = root / ("top" + std::to_string(top)) / ("folder" + std::to_string(middle));
            std::filesystem::create_directories(path);
            for (int file = 0; file < 100; ++file)
                std::ofstream(path / ("note" + std::to_string(file) + ".md")) << "x";
        }
        for (int file = 0; file < 100; ++file)
            std::ofstream(root / ("top" + std::to_string(top)) / ("note" + std::to_string(file) + ".md")) << "x";
    }
}

// 51,000 files and 510 folders.
constexpr size_t largeTreeEntries = 51510;

const ostrel::testing::TemporaryFolder& largeTree()
{
    static const auto tree = [] {
        auto folder = std::make_unique<ostrel::testing::TemporaryFolder>();
        fillTree(folder->path());
        return folder;
    }();
    return *tree;
}

using BenchClock = std::chrono::steady_clock;

// The main thread's own processor time: on a busy machine, wall time would also count the moments
// the thread waits for a processor.
double threadMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The longest dispatch of the main loop seen by a Turns, in processor time of the main thread and
// in wall time.
struct Turns {
    double longestProcessor = 0;
    double longestWall = 0;

    // Dispatches what is ready, one at a time; false when nothing was.
    bool runOne()
    {
        return time([] { return ostrel::MainLoop::runPending(1) > 0; });
    }
    // Times `turn` as one dispatch; returns what it returns.
    template<class Turn>
    bool time(Turn turn)
    {
        auto processorStart = threadMilliseconds();
        auto wallStart = BenchClock::now();
        bool dispatched = turn();
        if (dispatched) {
            longestProcessor = std::max(longestProcessor, threadMilliseconds() - processorStart);
            longestWall = std::max(longestWall,
                std::chrono::duration<double, std::milli>(BenchClock::now() - wallStart).count());
        }
        return dispatched;
    }
    // Dispatches until `done`; false when it did not come within a minute.
    template<class Done>
    bool runUntil(Done done)
    {
        auto giveUp = BenchClock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (BenchClock::now() > giveUp)
                return false;
            runOne();
        }
        return true;
    }
};

// Runs the main loop one dispatch at a time until the watcher has looked through the tree, and
// returns the longest dispatch in processor time of the main thread.
double longestSliceWhileWalking(const ostrel::FolderWatcher& watcher)
{
    Turns turns;
    turns.runUntil([&] { return !watcher.isWalking(); });
    return turns.longestProcessor;
}

void BM_FolderWatcherStart(benchmark::State& state)
{
    const auto& tree = largeTree();
    ostrel::VirtualClock clock;
    double startTotal = 0;
    double longestSlice = 0;
    for (auto _ : state) {
        ostrel::FolderWatcher watcher(tree.path(), tree.path(), std::chrono::milliseconds(150),
            [](const ostrel::FolderChange&) {}, clock);
        auto start = threadMilliseconds();
        watcher.start();
        startTotal += threadMilliseconds() - start;
        longestSlice = std::max(longestSlice, longestSliceWhileWalking(watcher));
        if (!watcher.isWatching() || watcher.isPolling())
            state.SkipWithError("the tree is not watched");
    }
    state.counters["start_ms"] = benchmark::Counter(startTotal, benchmark::Counter::kAvgIterations);
    state.counters["longest_slice_ms"] = longestSlice;
}

void BM_FolderWatcherPoll(benchmark::State& state)
{
    const auto& tree = largeTree();
    ostrel::VirtualClock clock;
    ostrel::FolderWatcher watcher(tree.path(), tree.path(), std::chrono::milliseconds(150),
        [](const ostrel::FolderChange&) {}, clock);
    watcher.limitWatchesForTesting(1);
    watcher.start();
    longestSliceWhileWalking(watcher);
    if (!watcher.isPolling())
        state.SkipWithError("the watcher does not compare the tree");
    double pollTotal = 0;
    double longestSlice = 0;
    for (auto _ : state) {
        auto start = threadMilliseconds();
        clock.advance(ostrel::FolderWatcher::pollInterval);
        pollTotal += threadMilliseconds() - start;
        longestSlice = std::max(longestSlice, longestSliceWhileWalking(watcher));
    }
    state.counters["poll_ms"] = benchmark::Counter(pollTotal, benchmark::Counter::kAvgIterations);
    state.counters["longest_slice_ms"] = longestSlice;
}

// A large tree moves into a watched folder, is taken in and reported once the quiet period is over,
// then moves out again (outside the benchmark's time, with its own longest turn). `compared` makes the
// watcher compare the tree instead of watching it.
void treeArrives(benchmark::State& state, bool compared)
{
    ostrel::testing::TemporaryFolder outside;
    fillTree(outside.path() / "tree");
    ostrel::testing::TemporaryFolder watched;
    std::filesystem::create_directories(watched.path() / "already");
    ostrel::VirtualClock clock;
    constexpr auto debounce = std::chrono::milliseconds(150);
    size_t reported = 0;
    size_t reports = 0;
    ostrel::FolderWatcher watcher(watched.path(), watched.path(), debounce,
        [&](const ostrel::FolderChange& change) {
            reported = change.paths.size();
            ++reports;
        },
        clock);
    if (compared)
        watcher.limitWatchesForTesting(1);
    watcher.start();
    longestSliceWhileWalking(watcher);
    if (compared != watcher.isPolling()) {
        state.SkipWithError("the watcher does not follow the folder as asked");
        return;
    }
    Turns turns;
    Turns leaving;
    for (auto _ : state) {
        reported = 0;
        std::filesystem::rename(outside.path() / "tree", watched.path() / "tree");
        if (compared) {
            turns.time([&] {
                clock.advance(ostrel::FolderWatcher::pollInterval);
                return true;
            });
            turns.runUntil([&] { return !watcher.isWalking(); });
        } else {
            // Until the notice of the move has started a look into the tree, and that has come back.
            bool noticed = turns.runUntil([&] { return watcher.isWalking(); });
            if (!noticed || !turns.runUntil([&] { return !watcher.isWalking(); })) {
                state.SkipWithError("the move was not noticed");
                break;
            }
        }
        turns.time([&] {
            clock.advance(debounce);
            return true;
        });
        if (reported < largeTreeEntries) {
            auto error = "the report misses some of the tree (" + std::to_string(reported) + " paths)";
            state.SkipWithError(error.c_str());
            break;
        }
        state.PauseTiming();
        std::filesystem::rename(watched.path() / "tree", outside.path() / "tree");
        // Until the tree's going is reported, and a comparison the clock started meanwhile is in.
        auto before = reports;
        leaving.runUntil([&] {
            if (reports == before && !watcher.isWalking())
                clock.advance(compared ? ostrel::FolderWatcher::pollInterval : debounce);
            return reports > before && !watcher.isWalking();
        });
        state.ResumeTiming();
    }
    state.counters["longest_turn_ms"] = turns.longestProcessor;
    state.counters["longest_turn_wall_ms"] = turns.longestWall;
    state.counters["longest_turn_leaving_ms"] = leaving.longestProcessor;
    state.counters["longest_turn_leaving_wall_ms"] = leaving.longestWall;
}

void BM_FolderWatcherTreeArrives(benchmark::State& state)
{
    treeArrives(state, false);
}

void BM_FolderWatcherTreeArrivesCompared(benchmark::State& state)
{
    treeArrives(state, true);
}

}

BENCHMARK(BM_FolderWatcherStart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FolderWatcherPoll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FolderWatcherTreeArrives)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FolderWatcherTreeArrivesCompared)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecodeUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconvUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeWindows1252)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconvWindows1252)->Unit(benchmark::kMillisecond);
