#include <AppModel/BacklinkIndex.h>

#include <RenderKit/ScriptRenderer.h>

#include "BenchCommand.h"
#include "BenchScratch.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The backlink index over 5,000 documents in 50 folders: a first pass (every file read, its
// links extracted by the renderer) against `grep -o` extracting the same link patterns from the
// same files (goal: within 2x), and a pass over the unchanged files against
// `find -printf '%T@'` (goal: within 1.5x). The renderer's links of one note show what a first
// pass costs per file.

using namespace ostrel;
using ostrel::bench::fail;
using ostrel::bench::peerTimeout;
using ostrel::bench::runCommand;
using ostrel::bench::scratchFolder;

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 50;
constexpr int kPerFolder = 100;
// What `grep -E -o` finds: inline link destinations and reference definitions.
constexpr const char* kLinkPattern = R"(\]\([^)]*\)|^\[[^]]*\]:[[:space:]]*[^[:space:]]+)";

// A note of about 2 KB: front matter with tags, paragraphs, and links of every kind the index
// meets (relative, with anchors, percent-encoded, into folders, out of the library, web).
std::string note(int folder, int index)
{
    std::string text = "---\ntitle: Note " + std::to_string(index) + "\ntags: [project, folder" + std::to_string(folder)
        + ", \"#idea\"]\n---\n\n# Note " + std::to_string(index) + "\n\n";
    const std::string paragraph = "Some words of a paragraph that goes on for a while, as notes do, with *emphasis*, "
                                  "`code` and a list below.\n\n- one\n- two\n- three\n\n";
    for (int part = 0; part < 4; ++part)
        text += paragraph;
    const int next = (index + 1) % kPerFolder;
    const int other = (folder + 1) % kFolders;
    text += "See [the next note](doc" + std::to_string(next) + ".md), [a section](doc" + std::to_string(next)
        + ".md#note-" + std::to_string(next) + "), [the neighbour](../folder" + std::to_string(other) + "/doc"
        + std::to_string(index) + ".md), [spaced](my%20notes.md), [the folder](../folder" + std::to_string(other)
        + "/), [outside](../../outside.md) and [the web](https://example.com/notes).\n\n";
    text += "A [reference][r] too.\n\n[r]: doc" + std::to_string((index + 7) % kPerFolder) + ".md\n";
    return text;
}

struct Corpus {
    fs::path root;
    BacklinkIndex::ReadList files;
};

Corpus& corpus()
{
    static Corpus made = [] {
        Corpus corpus { scratchFolder("backlinks"), {} };
        for (int folder = 0; folder < kFolders; ++folder) {
            auto directory = corpus.root / ("folder" + std::to_string(folder));
            fs::create_directories(directory);
            for (int index = 0; index < kPerFolder; ++index) {
                auto file = directory / ("doc" + std::to_string(index) + ".md");
                if (!(std::ofstream(file) << note(folder, index)))
                    fail("cannot write " + file.string());
                corpus.files.emplace_back(file, corpus.root);
            }
        }
        return corpus;
    }();
    return made;
}

void BM_FirstPass(benchmark::State& state)
{
    auto& files = corpus().files;
    std::size_t targets = 0;
    if (files.size() != static_cast<std::size_t>(kFolders * kPerFolder))
        fail("the corpus is incomplete");
    for (auto _ : state) {
        auto read = BacklinkIndex::readEntries(files, {}, {});
        targets = 0;
        for (const auto& [key, entry] : read)
            targets += entry.targets.size();
        benchmark::DoNotOptimize(read);
    }
    state.counters["documents"] = static_cast<double>(files.size());
    state.counters["targets"] = static_cast<double>(targets);
}
BENCHMARK(BM_FirstPass)->Unit(benchmark::kMillisecond);

void BM_GrepLinksOverSameFiles(benchmark::State& state)
{
    auto root = corpus().root.string();
    for (auto _ : state) {
        // grep exits 0 when it found links.
        if (runCommand({ "grep", "-r", "-o", "-E", kLinkPattern, "--include=*.md", root }, nullptr, peerTimeout) != 0)
            state.SkipWithError("grep found no links");
    }
    state.counters["documents"] = static_cast<double>(corpus().files.size());
}
BENCHMARK(BM_GrepLinksOverSameFiles)->Unit(benchmark::kMillisecond);

void BM_UnchangedPass(benchmark::State& state)
{
    auto& files = corpus().files;
    static const BacklinkIndex::Cache cache = BacklinkIndex::readEntries(files, {}, {});
    for (auto _ : state) {
        auto read = BacklinkIndex::readEntries(files, cache, {});
        if (!read.empty())
            state.SkipWithError("an unchanged file was read again");
        benchmark::DoNotOptimize(read);
    }
    state.counters["documents"] = static_cast<double>(files.size());
}
BENCHMARK(BM_UnchangedPass)->Unit(benchmark::kMillisecond);

void BM_FindModificationTimesOfSameFiles(benchmark::State& state)
{
    auto root = corpus().root.string();
    for (auto _ : state) {
        if (runCommand({ "find", root, "-name", "*.md", "-printf", "%T@\\n" }, nullptr, peerTimeout) != 0)
            state.SkipWithError("find failed");
    }
    state.counters["documents"] = static_cast<double>(corpus().files.size());
}
BENCHMARK(BM_FindModificationTimesOfSameFiles)->Unit(benchmark::kMillisecond);

void BM_RendererLinksOfOneNote(benchmark::State& state)
{
    ScriptRenderer renderer;
    const auto text = note(1, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(renderer.links(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RendererLinksOfOneNote)->Unit(benchmark::kMicrosecond);

}
