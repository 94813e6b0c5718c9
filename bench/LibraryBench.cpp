#include <LibraryBrowser/LibraryListPipeline.h>
#include <LibraryBrowser/LibraryQueries.h>

#include "../OstrelMD/LibraryBrowser/tests/FakeLibrarySource.h"
#include "../OstrelMD/LibraryBrowser/tests/GeneratedLibrary.h"

#include "BenchCommand.h"
#include "BenchScratch.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

// The document list over 20,000 rows: a label filter, a search and a name sort in one evaluation
// (goal: one frame, 16 ms, and within 1x of node's Intl.Collator({numeric: true}) sorting the
// same names, reported as the counter node_ms), and Home's document list built from a library of
// 20,000 documents in 40 projects (goal: 10 ms).

using namespace ostrel;

namespace {

constexpr std::size_t kRows = 20'000;

struct Library {
    testing::FakeLibrarySource source;
    std::vector<LibraryDocument> documents = testing::generatedDocuments(kRows);
    Uuid label;

    Library()
    {
        label = source.addLabel("Urgent").id;
        for (std::size_t row = 0; row < documents.size(); row += 3)
            source.labelsByPointer[documents[row].target.id] = { label };
    }
};

// node's own time for sorting the names with the collator, in ms, best of 20.
double nodeSortMilliseconds(const std::vector<LibraryDocument>& documents)
{
    auto folder = bench::scratchFolder("library");
    auto input = folder / "names.txt";
    {
        std::ofstream stream(input, std::ios::binary);
        for (const auto& document : documents)
            stream << document.name << '\n';
    }
    auto output = folder / "best.txt";
    // No shell: node gets its arguments as they are and writes its figure to a file.
    std::string script = "const n=require('fs').readFileSync(process.argv[1],'utf8').split('\\n');n.pop();"
                         "const c=new Intl.Collator('en',{numeric:true});let best=1e9;"
                         "for(let i=0;i<20;i++){const a=n.slice();const t=process.hrtime.bigint();a.sort(c.compare);"
                         "best=Math.min(best,Number(process.hrtime.bigint()-t)/1e6);}"
                         "require('fs').writeFileSync(process.argv[2],String(best));";
    std::filesystem::remove(output);
    if (bench::runCommand({ "node", "-e", script, input.string(), output.string() }, nullptr, bench::peerTimeout) != 0)
        bench::fail("node did not sort the names");
    double milliseconds = 0;
    std::ifstream result(output);
    if (!(result >> milliseconds))
        bench::fail("node did not report a time");
    return milliseconds;
}

void BM_FilterSearchSort20k(benchmark::State& state)
{
    Library library;
    LibraryListPipeline pipeline(library.source);
    pipeline.setLabelFilter({ library.label });
    pipeline.query = "e";
    std::size_t shown = 0;
    for (auto _ : state) {
        auto rows = pipeline.shown(library.documents);
        shown = rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(shown);
    state.counters["node_ms"] = nodeSortMilliseconds(library.documents);
}
BENCHMARK(BM_FilterSearchSort20k)->Unit(benchmark::kMillisecond);

// The first evaluation after the list appears, before any text was prepared.
void BM_FilterSearchSort20kCold(benchmark::State& state)
{
    Library library;
    for (auto _ : state) {
        LibraryListPipeline pipeline(library.source);
        pipeline.setLabelFilter({ library.label });
        pipeline.query = "e";
        benchmark::DoNotOptimize(pipeline.shown(library.documents));
    }
}
BENCHMARK(BM_FilterSearchSort20kCold)->Unit(benchmark::kMillisecond);

void BM_DocumentsInHome20k(benchmark::State& state)
{
    testing::FakeLibrarySource source;
    auto documents = testing::generatedDocuments(kRows);
    std::vector<Uuid> projects;
    for (int project = 0; project < 40; ++project)
        projects.push_back(source.addProject("Project " + std::to_string(project)));
    for (std::size_t row = 0; row < documents.size(); ++row) {
        const Uuid& project = projects[row % projects.size()];
        source.addFile(project, std::nullopt, documents[row].target.id, *documents[row].path);
        if (row % 4 == 0)
            source.addRecent(documents[row].target.id, documents[row].name, *documents[row].path, libraryNow());
    }
    LibraryQueries queries(source);
    for (auto _ : state)
        benchmark::DoNotOptimize(queries.documents(LibraryScope::home()));
}
BENCHMARK(BM_DocumentsInHome20k)->Unit(benchmark::kMillisecond);

}
