// Exports of a 1 MB document through the off-screen renderer, against headless Chromium printing
// or loading our own HTML export, and pandoc writing Word. Needs a display:
//   xvfb-run -a build/dev/bench/ostrel-bench-export
#include "BenchCommand.h"

#include <FileCommands/WordExport.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKitTesting/TemporaryFolder.h>
#include <RenderKit/ExportRenderer.h>

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <fstream>
#include <optional>

namespace {

using namespace ostrel;

// About 1 MB of headings, inline markup, code and tables, with one diagram at the top (each
// diagram drawn in a page this size costs seconds of layout, which would swamp the rest).
std::string megabyteDocument()
{
    std::string text = "# Export\n\n```mermaid\ngraph TD; A-->B;\n```\n\n";
    for (int section = 0; text.size() < 1024 * 1024; ++section) {
        std::string number = std::to_string(section);
        text += "## Section " + number + "\n\nSome *emphasis*, `code` and a [link](https://example.com/" + number + ").\n\n";
        text += "```cpp\nint value = " + number + ";\n```\n\n| a | b |\n|---|---|\n| x | " + number + " |\n\n";
    }
    return text;
}

struct Fixture {
    Fixture()
    {
        gtk_init();
        markdown = megabyteDocument();
        std::ofstream(folder / "doc.md", std::ios::binary) << markdown;
        // Our HTML export is the page the peer prints and loads.
        auto renderer = loaded();
        std::ofstream(folder / "doc.html", std::ios::binary) << run(renderer->html("doc"));
        renderer->close();
    }

    template<class T>
    T run(Task<T> task)
    {
        std::optional<Outcome<T>> outcome;
        startDetached(std::move(task), [&](Outcome<T> result) { outcome.emplace(std::move(result)); });
        if (!MainLoop::runUntil([&] { return outcome.has_value(); }, SIZE_MAX, std::chrono::seconds(700)))
            bench::fail("the export did not finish");
        if constexpr (std::is_void_v<T>)
            std::move(*outcome).value();
        else
            return std::move(*outcome).value();
    }

    std::unique_ptr<ExportRenderer> loaded()
    {
        auto started = std::chrono::steady_clock::now();
        auto renderer = std::make_unique<ExportRenderer>(nullptr, false);
        run(renderer->load({ markdown, "doc", folder / "doc.md" }, std::chrono::seconds(600)));
        if (std::getenv("OSTREL_BENCH_VERBOSE"))
            std::fprintf(stderr, "loaded in %lld ms\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count()));
        return renderer;
    }

    int chromium(std::vector<std::string> arguments)
    {
        std::vector<std::string> command { "chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
            "--disable-extensions", "--user-data-dir=" + (folder / "profile").string() };
        command.insert(command.end(), arguments.begin(), arguments.end());
        command.push_back("file://" + (folder / "doc.html").string());
        return bench::runCommand(command, nullptr, bench::peerTimeout);
    }

    std::string markdown;
    testing::TemporaryFolder folder;
};

Fixture& fixture()
{
    static Fixture shared;
    return shared;
}

// Renderer made, document loaded, PDF printed: what the sheet does for a PDF.
void exportToPdf(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state) {
        auto renderer = f.loaded();
        benchmark::DoNotOptimize(f.run(renderer->pdf(PaperSize::a4)));
        renderer->close();
    }
}

void chromiumPrintToPdf(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state)
        if (f.chromium({ "--print-to-pdf=" + (f.folder / "peer.pdf").string(), "--no-pdf-header-footer" }) != 0)
            bench::fail("chromium --print-to-pdf");
}

void exportToHtml(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state) {
        auto renderer = f.loaded();
        benchmark::DoNotOptimize(f.run(renderer->html("doc")));
        renderer->close();
    }
}

void chromiumLoad(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state)
        if (f.chromium({ "--dump-dom" }) != 0)
            bench::fail("chromium --dump-dom");
}

void exportToWordThroughRenderer(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state) {
        auto renderer = f.loaded();
        benchmark::DoNotOptimize(f.run(Exporter::wordDocument({ f.markdown, "doc", f.folder / "doc.md" }, "doc", *renderer)));
        renderer->close();
    }
}

void pandocGfmToDocx(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state)
        if (bench::runCommand(bench::cappedPandoc({ "-f", "gfm", "-t", "docx", "-o", (f.folder / "peer.docx").string(),
                                  (f.folder / "doc.md").string() }),
                nullptr, bench::peerTimeout)
            != 0)
            bench::fail("pandoc");
}

}

BENCHMARK(exportToPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(chromiumPrintToPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(exportToHtml)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(chromiumLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(exportToWordThroughRenderer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(pandocGfmToDocx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
