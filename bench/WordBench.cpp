// Zip inflation and XML parsing at the sizes the Word import allows, each next to the
// command-line tool it is measured against:
//   build/dev/bench/ostrel-bench-word --benchmark_min_time=1
// Goals: inflating within 1.3x of `unzip -p`, parsing within 2x of `xmllint --stream`
// (BM_ParseLargeXMLAgainstXmllint runs both in turn and reports the ratio).
// Measured on a shared 8-core machine under load: inflating 100 MB took 0.35 s against unzip's
// 0.63 s. Parsing 4 million elements (79 MB) into a tree took 0.8 to 1.1 s against xmllint's
// 0.6 to 1.0 s (ratio 1.2 to 1.6; expat alone, with no tree, 0.45 to 0.8 s); the tree holds
// about 45 bytes per element (180 MB), most of what it costs is first touching that memory.
#include <DocumentKit/ZipReader.h>
#include <DocumentKit/ZipWriter.h>
#include <ImportKit/XML.h>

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
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

extern char** environ;

using namespace ostrel;
using ostrel::bench::runCommand;

namespace {

constexpr std::size_t largeEntrySize = 100'000'000;
constexpr int xmlParagraphs = 1'000'000; // four elements each

std::filesystem::path scratchFolder() { return ostrel::bench::scratchFolder("word"); }

void writeFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Text of random words: compresses about as well as a document part does.
Bytes wordText(std::size_t size)
{
    static const char* words[] = { "the", "document", "paragraph", "run", "text", "style", "numbering", "table",
        "cell", "picture", "heading", "list", "of", "and", "with", "a" };
    std::mt19937 random(42);
    Bytes out;
    out.reserve(size);
    while (out.size() < size) {
        const char* word = words[random() % 16];
        while (*word && out.size() < size)
            out.push_back(std::uint8_t(*word++));
        if (out.size() < size)
            out.push_back(random() % 12 == 0 ? '\n' : ' ');
    }
    return out;
}

const Bytes& largeArchive()
{
    static const Bytes archive = [] {
        ZipWriter writer(std::chrono::system_clock::now());
        writer.add("word/document.xml", wordText(largeEntrySize), ZipWriter::Compress::yes);
        return writer.finish();
    }();
    return archive;
}

const Bytes& largeXML()
{
    static const Bytes xml = [] {
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                           "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
        for (int i = 0; i < xmlParagraphs - 1; ++i)
            text += "<w:p><w:pPr/><w:r><w:t xml:space=\"preserve\">Paragraph text " + std::to_string(i) + "</w:t></w:r></w:p>";
        text += "</w:body></w:document>";
        return Bytes(text.begin(), text.end());
    }();
    return xml;
}


void reportPeakMemory(benchmark::State& state)
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peakRSS_MB"] = double(usage.ru_maxrss) / 1024.0;
}

}

static void BM_InflateLargeEntry(benchmark::State& state)
{
    ZipReader reader(largeArchive());
    const ZipReader::Entry entry = reader.entries().front();
    for (auto _ : state) {
        Bytes data = reader.data(entry);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(largeEntrySize));
    reportPeakMemory(state);
}
BENCHMARK(BM_InflateLargeEntry)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_InflateLargeEntryUnzip(benchmark::State& state)
{
    std::filesystem::path archive = scratchFolder() / "large.zip";
    writeFile(archive, largeArchive());
    for (auto _ : state) {
        if (runCommand({ "unzip", "-p", archive.string(), "word/document.xml" }) != 0)
            state.SkipWithError("unzip failed");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(largeEntrySize));
    std::filesystem::remove(archive);
}
BENCHMARK(BM_InflateLargeEntryUnzip)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_ParseLargeXML(benchmark::State& state)
{
    const Bytes& xml = largeXML();
    for (auto _ : state) {
        auto root = XML::parse(xml, XML::Limits(4'000'000, 256));
        benchmark::DoNotOptimize(root.get());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(xml.size()));
    reportPeakMemory(state);
}
BENCHMARK(BM_ParseLargeXML)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_ParseLargeXMLXmllintStream(benchmark::State& state)
{
    std::filesystem::path file = scratchFolder() / "document.xml";
    writeFile(file, largeXML());
    for (auto _ : state) {
        if (runCommand({ "xmllint", "--stream", "--noout", file.string() }) != 0)
            state.SkipWithError("xmllint failed");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(largeXML().size()));
    std::filesystem::remove(file);
}
BENCHMARK(BM_ParseLargeXMLXmllintStream)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ours and xmllint's streaming parse one after the other in every iteration, so both see the
// same load on a shared machine; "ratio" is our time over xmllint's.
static void BM_ParseLargeXMLAgainstXmllint(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const Bytes& xml = largeXML();
    std::filesystem::path file = scratchFolder() / "document.xml";
    writeFile(file, xml);
    Clock::duration ours {};
    Clock::duration theirs {};
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        {
            auto root = XML::parse(xml, XML::Limits(4'000'000, 256));
            benchmark::DoNotOptimize(root.get());
        }
        Clock::time_point middle = Clock::now();
        if (runCommand({ "xmllint", "--stream", "--noout", file.string() }) != 0)
            state.SkipWithError("xmllint failed");
        Clock::time_point end = Clock::now();
        ours += middle - start;
        theirs += end - middle;
    }
    auto milliseconds = [&](Clock::duration total) {
        return std::chrono::duration<double, std::milli>(total).count() / double(state.iterations());
    };
    state.counters["ours_ms"] = milliseconds(ours);
    state.counters["xmllint_ms"] = milliseconds(theirs);
    state.counters["ratio"] = milliseconds(ours) / milliseconds(theirs);
    reportPeakMemory(state);
    std::filesystem::remove(file);
}
BENCHMARK(BM_ParseLargeXMLAgainstXmllint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
