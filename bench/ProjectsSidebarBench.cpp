// The Folders tab's tree at 50,000 documents (goal: under 50 ms), and the file-name search of
// the computer over 200,000 files against find -name over the same tree (goal: within 1.5x).
#include "BenchCommand.h"
#include "BenchScratch.h"

#include <MovedAndMissing/FileNameSearch.h>
#include <Projects/FolderTree.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

namespace ostrel::bench {
namespace {

// 50,000 documents below a home folder: 50 top folders, 20 subfolders each, 50 files per folder,
// with a few documents in deeper chains.
std::vector<LibraryDocument> library50k()
{
    std::vector<LibraryDocument> documents;
    documents.reserve(50000);
    for (int index = 0; index < 50000; ++index) {
        LibraryDocument document;
        document.target = LibraryDocument::Target::pointer(Uuid::random());
        int top = index % 50;
        int sub = (index / 50) % 20;
        std::string folder = "/home/me/Notes/Area " + std::to_string(top) + "/Topic " + std::to_string(sub);
        if (index % 97 == 0)
            folder += "/deep/er/still";
        document.name = "Note " + std::to_string(index) + ".md";
        document.path = folder + "/" + document.name;
        documents.push_back(std::move(document));
    }
    return documents;
}

void BM_FolderTree50k(benchmark::State& state)
{
    auto documents = library50k();
    std::size_t rows = 0;
    for (auto _ : state) {
        FolderTree tree(documents, "/home/me");
        rows = tree.paths.size();
        benchmark::DoNotOptimize(tree);
    }
    state.counters["folders"] = static_cast<double>(rows);
}
BENCHMARK(BM_FolderTree50k)->Unit(benchmark::kMillisecond)->UseRealTime();

// 200,000 files in 400 folders of 500; the name sought is one of them.
std::filesystem::path namedTree()
{
    static std::filesystem::path root = [] {
        auto folder = scratchFolder("names");
        for (int d = 0; d < 400; ++d) {
            auto sub = folder / ("d" + std::to_string(d));
            std::filesystem::create_directories(sub);
            for (int f = 0; f < 500; ++f) {
                auto name = "f" + std::to_string(d * 500 + f) + ".md";
                int descriptor = ::open((sub / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                if (descriptor < 0)
                    fail("cannot write " + (sub / name).string());
                ::close(descriptor);
            }
        }
        return folder;
    }();
    return root;
}

void BM_NameSearch200k(benchmark::State& state)
{
    auto root = namedTree();
    std::size_t found = 0;
    for (auto _ : state) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        found = FileNameSearch::find("f123456.md", { root }, deadline, {}).size();
    }
    if (found != 1)
        fail("the search did not find the one file");
}
BENCHMARK(BM_NameSearch200k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindName200k(benchmark::State& state)
{
    auto root = namedTree();
    for (auto _ : state)
        runCommand({ "find", root.string(), "-name", "f123456.md" });
}
BENCHMARK(BM_FindName200k)->Unit(benchmark::kMillisecond)->UseRealTime();

}
}
