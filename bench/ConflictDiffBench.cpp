#include <DocumentView/ConflictDiff.h>

#include "BenchCommand.h"
#include "BenchScratch.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <random>
#include <string>

// The conflict review's line comparison of two 50,000-line texts, one an edit of the other (about
// one line in twenty changed, removed or added), against GNU `diff --minimal` on the same texts
// as files (goal: within 1x). diff also reads and writes; the comparison dominates both.

using namespace ostrel;
using ostrel::bench::fail;
using ostrel::bench::peerTimeout;
using ostrel::bench::runCommand;
using ostrel::bench::scratchFolder;

namespace {

constexpr int kLines = 50000;

struct Pair {
    std::string mine;
    std::string theirs;
    std::filesystem::path mineFile;
    std::filesystem::path theirsFile;
};

const Pair& pair()
{
    static Pair made = [] {
        std::mt19937 random(50000);
        Pair pair;
        for (int index = 0; index < kLines; ++index) {
            std::string line = "Line " + std::to_string(index) + " of the notes, with some words after it.\n";
            pair.mine += line;
            switch (random() % 60) {
            case 0:
                pair.theirs += "An edited line " + std::to_string(random()) + "\n";
                break;
            case 1:
                break;
            case 2:
                pair.theirs += line + "A new line " + std::to_string(random()) + "\n";
                break;
            default:
                pair.theirs += line;
            }
        }
        auto folder = scratchFolder("conflict-diff");
        pair.mineFile = folder / "mine.md";
        pair.theirsFile = folder / "theirs.md";
        if (!(std::ofstream(pair.mineFile) << pair.mine) || !(std::ofstream(pair.theirsFile) << pair.theirs))
            fail("cannot write the texts");
        return pair;
    }();
    return made;
}

void BM_ConflictDiff(benchmark::State& state)
{
    const auto& texts = pair();
    int changed = 0;
    for (auto _ : state) {
        ConflictDiff diff(texts.mine, texts.theirs);
        changed = 0;
        for (const auto& line : diff.mine)
            changed += line.changed;
        for (const auto& line : diff.theirs)
            changed += line.changed;
        benchmark::DoNotOptimize(diff);
    }
    state.counters["changed"] = changed;
}
BENCHMARK(BM_ConflictDiff)->Unit(benchmark::kMillisecond);

void BM_DiffMinimalOfSameTexts(benchmark::State& state)
{
    const auto& texts = pair();
    for (auto _ : state) {
        // diff exits 1 when the files differ.
        if (runCommand({ "diff", "--minimal", texts.mineFile.string(), texts.theirsFile.string() }, nullptr, peerTimeout) != 1)
            state.SkipWithError("diff did not compare the texts");
    }
}
BENCHMARK(BM_DiffMinimalOfSameTexts)->Unit(benchmark::kMillisecond);

}
