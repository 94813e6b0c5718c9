// Importing a Word document made by our own export from about 5 MB of markdown, next to
// `pandoc -f docx -t gfm` on the same file (pandoc's heap capped):
//   build/dev/bench/ostrel-bench-wordimport --benchmark_min_time=1
// Goal: at least 10x faster than pandoc, with less peak memory.
//
// BM_ImportManyRuns imports documents that stay within every import limit but hold one
// paragraph of about two million runs (the worst shape for memory), each in a child process of
// its own so that its peak resident size is its own:
//   build/dev/bench/ostrel-bench-wordimport --benchmark_filter=ManyRuns
// Goal: no such document needs more than 512 MB at its peak.
#include <ImportKit/DocxReader.h>
#include <ImportKit/MarkdownWriter.h>

#include <DocumentKit/ZipWriter.h>
#include <ExportKit/DocxWriter.h>
#include <RenderKit/ScriptRenderer.h>

#include "BenchCommand.h"
#include "BenchScratch.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

extern char** environ;

using namespace ostrel;
using ostrel::bench::runCommand;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t markdownSize = 5'000'000;

fs::path scratchFolder() { return bench::scratchFolder("wordimport"); }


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

// The sample as our Word export writes it; made once per run.
const fs::path& sampleDocx()
{
    static const fs::path path = [] {
        fs::path docx = scratchFolder() / "sample.docx";
        std::string tokens = ScriptRenderer().tokens(sampleMarkdown());
        Bytes archive = DocxWriter::write(std::span(reinterpret_cast<const std::uint8_t*>(tokens.data()), tokens.size()),
            "Sample", {}, {}, PageSize::a4(), std::chrono::system_clock::now());
        std::ofstream stream(docx, std::ios::binary);
        stream.write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
        if (!stream)
            bench::fail("could not write " + docx.string());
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
    Bytes bytes = readFile(sampleDocx());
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
    long peak = 0;
    for (auto _ : state) {
        rusage usage {};
        if (runCommand(bench::cappedPandoc({ "-f", "docx", "-t", "gfm", sampleDocx().string() }), &usage, bench::peerTimeout) != 0) {
            state.SkipWithError("pandoc failed, ran out of its capped heap or time, or is not installed");
            return;
        }
        peak = std::max(peak, usage.ru_maxrss);
    }
    state.counters["peakRSS_MB"] = double(peak) / 1024.0;
}
BENCHMARK(BM_ImportDocxPandoc)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

namespace {

// One paragraph of runs, as many as the element limit allows: each run's text is a few random
// letters, so the part compresses about as well as real text does and passes the ratio check.
enum class RunShape {
    plain, // every run formatted alike
    alternatingBold, // every other run bold, so no two neighbours share a format
};

constexpr std::int64_t elementLimit = 4'000'000;

std::string manyRunsDocument(RunShape shape)
{
    std::string body;
    std::mt19937 random(17);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::uniform_int_distribution<int> length(1, 4);
    const int elementsPerRun = shape == RunShape::plain ? 2 : 3; // w:r, w:t, and half a w:rPr/w:b pair
    const std::int64_t runs = (elementLimit - 16) / elementsPerRun;
    body.reserve(std::size_t(runs) * 40);
    for (std::int64_t run = 0; run < runs; ++run) {
        body += "<w:r>";
        if (shape == RunShape::alternatingBold && run % 2 == 0)
            body += "<w:rPr><w:b/></w:rPr>";
        body += "<w:t xml:space=\"preserve\">";
        for (int i = length(random); i > 0; --i)
            body += char(letter(random));
        body += " </w:t></w:r>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
           "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:p>"
        + body + "</w:p></w:body></w:document>";
}

Bytes bytesOf(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

void writeManyRunsDocx(RunShape shape, const fs::path& path)
{
    ZipWriter zip(std::chrono::system_clock::time_point {});
    zip.add("[Content_Types].xml",
        bytesOf(R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
                R"(<Default Extension="xml" ContentType="application/xml"/>)"
                R"(<Override PartName="/word/document.xml" )"
                R"(ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)"),
        ZipWriter::Compress::yes);
    zip.add("_rels/.rels",
        bytesOf(R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" )"
                R"(Target="word/document.xml"/></Relationships>)"),
        ZipWriter::Compress::yes);
    zip.add("word/document.xml", bytesOf(manyRunsDocument(shape)), ZipWriter::Compress::yes);
    Bytes archive = zip.finish();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
}

struct ChildRun {
    bool succeeded = false;
    double seconds = 0;
    double peakMB = 0;
};

// Runs `work` in a forked child and reports its time and peak resident size. The parent holds
// nothing large when it forks, so the child's peak is the work's.
template<typename Work>
ChildRun inChild(Work work)
{
    int channel[2];
    if (pipe(channel) != 0)
        return {};
    pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        auto start = std::chrono::steady_clock::now();
        bool succeeded = work();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!succeeded)
            seconds = -1;
        [[maybe_unused]] auto written = write(channel[1], &seconds, sizeof seconds);
        _exit(0);
    }
    close(channel[1]);
    ChildRun result;
    double seconds = -1;
    bool received = child > 0 && read(channel[0], &seconds, sizeof seconds) == sizeof seconds;
    close(channel[0]);
    rusage usage {};
    int status = 0;
    if (child > 0)
        wait4(child, &status, 0, &usage);
    result.succeeded = received && seconds >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.seconds = seconds;
    result.peakMB = double(usage.ru_maxrss) / 1024.0;
    return result;
}

void importManyRuns(benchmark::State& state, RunShape shape)
{
    fs::path docx = scratchFolder() / (shape == RunShape::plain ? "many-runs.docx" : "many-runs-bold.docx");
    ChildRun made = inChild([&] {
        writeManyRunsDocx(shape, docx);
        return true;
    });
    if (!made.succeeded) {
        state.SkipWithError("could not write the document");
        return;
    }
    double peak = 0;
    for (auto _ : state) {
        ChildRun imported = inChild([&] {
            Bytes bytes = readFile(docx);
            DocxImport import = DocxReader::read(std::move(bytes), "pictures");
            std::string markdown = MarkdownWriter::markdown(import.document);
            benchmark::DoNotOptimize(markdown.data());
            return !markdown.empty();
        });
        if (!imported.succeeded) {
            state.SkipWithError("the import failed");
            return;
        }
        state.SetIterationTime(imported.seconds);
        peak = std::max(peak, imported.peakMB);
    }
    state.counters["peakRSS_MB"] = peak;
    state.counters["docx_MB"] = double(fs::file_size(docx)) / 1e6;
}

}

static void BM_ImportManyRuns(benchmark::State& state)
{
    importManyRuns(state, RunShape::plain);
}
BENCHMARK(BM_ImportManyRuns)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

static void BM_ImportManyRunsAlternatingBold(benchmark::State& state)
{
    importManyRuns(state, RunShape::alternatingBold);
}
BENCHMARK(BM_ImportManyRunsAlternatingBold)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
