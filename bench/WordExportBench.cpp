// Word export of about 5 MB of markdown next to `pandoc -f gfm -t docx` on the same text, both
// timed from the markdown to the written package:
//   build/dev/bench/ostrel-bench-wordexport
// Goal: at least 20x faster than pandoc, with at most half its peak memory.
#include <DocumentKit/MarkdownDocument.h>
#include <ExportKit/DocxWriter.h>
#include <FileCommands/WordExport.h>
#include <RenderKit/ScriptRenderer.h>

#include "BenchCommand.h"
#include "BenchScratch.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <fstream>
#include <span>
#include <string>

using namespace ostrel;

namespace {

constexpr std::size_t markdownSize = 5'000'000;

// The engine as the application sets it up before its first renderer.
[[maybe_unused]] const bool topTierSkipped = ScriptRenderer::skipTopTierCompiler();

// About 5 MB of headings, paragraphs with inline markup and links, lists, tables and code.
const std::string& sampleMarkdown()
{
    static const std::string markdown = [] {
        std::string text;
        const std::string words = "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
                                  "incididunt ut labore et dolore magna aliqua.";
        for (int n = 1; text.size() < markdownSize; ++n) {
            const std::string number = std::to_string(n);
            text += "## Section " + number + "\n\n" + words + " **Strong words** and `code` with [a link](https://example.com/"
                + number + ") and [back](#section-1).\n\n";
            for (int item = 1; item <= 3; ++item)
                text += "- Item " + std::to_string(item) + " of section " + number + "\n";
            text += "\n| Name | Value |\n|:-----|------:|\n| alpha | 1 |\n| beta | 2 |\n\n";
            text += "```cpp\nint main()\n{\n\treturn " + number + ";\n}\n```\n\n";
        }
        return text;
    }();
    return markdown;
}

ScriptRenderer& renderer()
{
    static ScriptRenderer shared;
    return shared;
}

const std::string& sampleTokens()
{
    static const std::string tokens = renderer().tokens(sampleMarkdown());
    return tokens;
}

std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// What a person waits for: the markdown listed as tokens by the renderer (already running, as in
// the application), then the package written.
void exportToWord(benchmark::State& state)
{
    sampleTokens(); // the renderer's first call, untimed
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string tokens = renderer().tokens(sampleMarkdown());
        const Bytes archive = DocxWriter::write(bytesOf(tokens), "Benchmark", {}, {}, PageSize::a4(), std::chrono::system_clock::now());
        size = archive.size();
        benchmark::DoNotOptimize(archive.data());
    }
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["markdown_bytes"] = double(sampleMarkdown().size());
    state.counters["docx_bytes"] = double(size);
    state.counters["peakRSS_MB"] = double(usage.ru_maxrss) / 1024.0;
}

// The export as the application runs it: a script engine of its own for the tokens, each run of
// them read into the model as it comes; the engine gone before the package is written.
void exportToWordAsTheApplication(benchmark::State& state)
{
    sampleMarkdown(); // made untimed
    std::size_t size = 0;
    for (auto _ : state) {
        MarkdownDocument document = Exporter::documentModel(sampleMarkdown());
        const Bytes archive = DocxWriter::write(std::move(document), "Benchmark", {}, {}, PageSize::a4(),
            std::chrono::system_clock::now());
        size = archive.size();
        benchmark::DoNotOptimize(archive.data());
    }
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["docx_bytes"] = double(size);
    state.counters["peakRSS_MB"] = double(usage.ru_maxrss) / 1024.0;
}

// The parts of the export: listing the tokens, reading them, and writing the package from the model.
void listTokens(benchmark::State& state)
{
    sampleTokens();
    for (auto _ : state)
        benchmark::DoNotOptimize(renderer().tokens(sampleMarkdown()));
}

// The same text with one link reference definition at its end, which applies to the whole text.
void listTokensWithDefinition(benchmark::State& state)
{
    const std::string markdown = sampleMarkdown() + "\n[sample]: https://example.com/sample\n";
    sampleTokens();
    for (auto _ : state)
        benchmark::DoNotOptimize(renderer().tokens(markdown));
}

// As the application lists them: a new script engine for each export, made and gone in the time.
void listTokensInNewEngine(benchmark::State& state)
{
    sampleMarkdown();
    for (auto _ : state)
        benchmark::DoNotOptimize(ScriptRenderer().tokens(sampleMarkdown()));
}

// A new script engine alone: its scripts read and evaluated.
void makeEngine(benchmark::State& state)
{
    for (auto _ : state)
        ScriptRenderer renderer;
}

void parseTokens(benchmark::State& state)
{
    const std::string& tokens = sampleTokens();
    for (auto _ : state) {
        const MarkdownDocument document = MarkdownDocument::fromTokenJSON(std::string_view(tokens));
        benchmark::DoNotOptimize(document.blocks.data());
    }
}

// As the application writes it: the body from a document of its own, the parts deflated as they
// are made.
void writePackage(benchmark::State& state)
{
    const MarkdownDocument document = MarkdownDocument::fromTokenJSON(std::string_view(sampleTokens()));
    const auto date = std::chrono::system_clock::now();
    for (auto _ : state) {
        state.PauseTiming();
        MarkdownDocument copy = document;
        state.ResumeTiming();
        const Bytes archive = DocxWriter::write(std::move(copy), "Benchmark", {}, {}, PageSize::a4(), date);
        benchmark::DoNotOptimize(archive.data());
    }
}

// pandoc from the same markdown file to a package, its heap capped; wall time and peak memory.
void pandocToWord(benchmark::State& state)
{
    const auto folder = bench::scratchFolder("wordexport");
    const auto input = folder / "input.md";
    const auto output = folder / "output.docx";
    std::ofstream(input, std::ios::binary) << sampleMarkdown();
    long peak = 0;
    for (auto _ : state) {
        rusage usage {};
        if (bench::runCommand(bench::cappedPandoc({ "-f", "gfm", "-t", "docx", "-o", output.string(), input.string() }), &usage,
                bench::peerTimeout)
            != 0) {
            state.SkipWithError("pandoc failed, ran out of its capped heap or time, or is not installed");
            return;
        }
        peak = std::max(peak, usage.ru_maxrss);
    }
    state.counters["peakRSS_MB"] = double(peak) / 1024.0;
}

}

BENCHMARK(exportToWordAsTheApplication)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(exportToWord)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(listTokens)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(listTokensWithDefinition)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(listTokensInNewEngine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(makeEngine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(parseTokens)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(writePackage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(pandocToWord)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
