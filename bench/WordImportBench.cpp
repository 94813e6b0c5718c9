// Importing a Word document made by pandoc from about 5 MB of markdown, next to
// `pandoc -f docx -t gfm` on the same file:
//   build/dev/bench/ostrel-bench-wordimport --benchmark_min_time=1
// Goal: at least 10x faster than pandoc, with less peak memory.
#include <ImportKit/DocxReader.h>
#include <ImportKit/MarkdownWriter.h>

#include "BenchCommand.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

extern char** environ;

using namespace ostrel;
using ostrel::bench::runCommand;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t markdownSize = 5'000'000;

fs::path scratchFolder()
{
    const char* base = std::getenv("TMPDIR");
    fs::path folder = fs::path(base && *base ? base : "/tmp") / "ostrel-wordimport-bench";
    fs::create_directories(folder);
    return folder;
}


std::string sampleMarkdown()
{
    std::string text;
    int section = 0;
    while (text.size() < markdownSize) {
        ++section;
        text += "# Section " + std::to_string(section) + "\n\nThe *quick* brown fox jumps over the **lazy** dog, see "
                "[the site](https://example.com/" + std::to_string(section) + ") and `inline code`.\n\n"
                "- first item\n- second item\n  - nested item\n\n1. one\n2. two\n\n"
                "| Name | Value |\n| --- | ---: |\n| alpha | 1 |\n| beta | 2 |\n\n"
                "> A quoted paragraph with a footnote.[^n" + std::to_string(section) + "]\n\n"
                "[^n" + std::to_string(section) + "]: The note text.\n\n```\ncode line one\ncode line two\n```\n\n";
    }
    return text;
}

// The pandoc-made document, or none when pandoc is missing.
const std::optional<fs::path>& sampleDocx()
{
    static const std::optional<fs::path> path = []() -> std::optional<fs::path> {
        fs::path folder = scratchFolder();
        fs::path markdown = folder / "sample.md";
        fs::path docx = folder / "sample.docx";
        // pandoc takes minutes to write the sample; a sample left by an earlier run is reused.
        if (fs::exists(docx) && fs::exists(markdown) && fs::file_size(markdown) == sampleMarkdown().size())
            return docx;
        std::ofstream(markdown) << sampleMarkdown();
        if (runCommand({ "pandoc", "-f", "gfm", "-t", "docx", "-o", docx.string(), markdown.string() }) != 0)
            return std::nullopt;
        return docx;
    }();
    return path;
}

Bytes readFile(const fs::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(stream), {});
}

}

static void BM_ImportDocx(benchmark::State& state)
{
    if (!sampleDocx()) {
        state.SkipWithError("pandoc is needed to make the sample");
        return;
    }
    Bytes bytes = readFile(*sampleDocx());
    for (auto _ : state) {
        DocxImport import = DocxReader::read(bytes, "pictures");
        std::string markdown = MarkdownWriter::markdown(import.document);
        benchmark::DoNotOptimize(markdown.data());
    }
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peakRSS_MB"] = double(usage.ru_maxrss) / 1024.0;
    state.counters["docx_MB"] = double(bytes.size()) / 1e6;
}
BENCHMARK(BM_ImportDocx)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_ImportDocxPandoc(benchmark::State& state)
{
    if (!sampleDocx()) {
        state.SkipWithError("pandoc is needed to make the sample");
        return;
    }
    long peak = 0;
    for (auto _ : state) {
        rusage usage {};
        if (runCommand({ "pandoc", "-f", "docx", "-t", "gfm", sampleDocx()->string() }, &usage) != 0)
            state.SkipWithError("pandoc failed");
        peak = std::max(peak, usage.ru_maxrss);
    }
    state.counters["peakRSS_MB"] = double(peak) / 1024.0;
}
BENCHMARK(BM_ImportDocxPandoc)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
